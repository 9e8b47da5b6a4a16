#pragma once

#include "inspector/Slider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

namespace deduvave
{

/** A two-thumb horizontal slider bound to two block parameters, a lower and an upper
    bound. Dragging between the thumbs moves both together; the thumbs never cross.
    Each parameter holds its thumb's proportion of the slider range.

    Message thread only, except parameterValueChanged, which may come from any thread
    (the audio thread included): there it only marks the thumb as stale, and a timer of the
    slider updates it on the message thread, so the caller never allocates, locks or waits.
    The parameters must outlive the slider. */
class RangeSlider : public Slider,
                    public juce::AudioProcessorParameter::Listener,
                    private juce::Timer
{
public:
    /** The third argument is kept for callers that pass it; it has no effect. */
    RangeSlider (juce::AudioProcessorParameter& minParameter,
                 juce::AudioProcessorParameter& maxParameter,
                 bool unused = false);
    ~RangeSlider() override;

    /** Moves the thumbs to the parameters' current values without notifying, unless the
        user holds the slider. Owners may call it from their refresh timers. */
    void updateSlider();

    /** The slider value that a parameter's normalised value stands for, and back. */
    double normalisedToValue (float normalised) const noexcept;
    float valueToNormalised (double value) const noexcept;

    bool isDraggingRange() const noexcept { return draggingRange; }

    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void valueChanged() override;
    void startedDragging() override;
    void stoppedDragging() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

private:
    enum class Thumb { lower, upper };
    enum Pending : int { pendingMin = 1, pendingMax = 2 };

    bool isHeldByMouse() const;
    void showParameter (Thumb);
    void showParameters (int pendingBits);
    void timerCallback() override;

    static constexpr int pendingPollIntervalMs = 30;

    juce::AudioProcessorParameter& minParameter;
    juce::AudioProcessorParameter& maxParameter;
    bool keepOrdered = true;
    bool draggingRange = false;
    bool mouseHeld = false;
    float rangeStartX = 0.0f, rangeEndX = 0.0f;
    int trackWidth = 0;
    std::atomic<int> pendingUpdates { 0 };   // Pending bits set off the message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeSlider)
};

} // namespace deduvave

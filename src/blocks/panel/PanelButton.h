#pragma once

#include "blocks/panel/PanelBlock.h"

#include <atomic>

namespace deduvave
{

/** "Button": a two-state push button of the user panels. Its output carries "Low" or "High"
    whenever the user (editor, canvas Alt-click) or its input works it; "Mode" decides what a
    press does: "Momentary" (High, then Low about 100 ms later while an editor is open), "Latch"
    (High while pressed) or "Toggle" (flips on every press). The value is not clamped.

    Threads. setValue() runs on both threads: the value is an atomic, and each send is a count
    (pendingOutputs) that the next audio block turns into that many events of the latest value.
    A change made on the audio thread reaches the "Value" property, the editor and the label
    through the property set's preallocated queue; when it arrives, the value it carries is
    already in force (or replaced), so it is shown and never sent again. */
class PanelButton final : public BlockType<PanelButton, PanelBlock>
{
public:
    static constexpr const char* typeName = "Button";
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 940;

    enum Mode { momentary = 0, latch = 1, toggle = 2 };

    struct Names
    {
        static const juce::String value, low, high, mode, touchable, faceStyle, colour, showLabel, showValue, displayName;
    };

    PanelButton();
    ~PanelButton() override;

    /** Stores the value (no clamping) and, when it changed or `send` asks, queues one event of
        the value for the next audio block. Any thread. */
    void setValue (double value, bool send) noexcept;

    /** Asks the next audio block to return the button to Low after its sends. Any thread. */
    void requestRelease() noexcept   { releaseRequests.fetch_add (1, std::memory_order_acq_rel); }

    /** The canvas Alt-press: High in the next block, Low in the one after, whatever the mode. */
    void altPress() noexcept;

    double getCurrentValue() const noexcept   { return currentValue.load (std::memory_order_acquire); }
    double getLow() const noexcept            { return low.load (std::memory_order_relaxed); }
    double getHigh() const noexcept           { return high.load (std::memory_order_relaxed); }
    int getMode() const noexcept              { return modeCache.load (std::memory_order_relaxed); }

    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&) override;
    void onPortConnected (int index, bool isInput, SignalType type) override;

    void setProperty (const juce::String& name, const juce::var& value, bool notify = true) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    /** "Value", "Low", "High", "Mode", then the look rows (face, colour, label, value, whether
        touchable): the same rows whether the editor or the Properties page shows them. */
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    /** Restores a saved Low/High pair as it was, whatever order the replay would take. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorEditor* createEditor() override;

    /** The decoded "Colour" (message thread). */
    juce::Colour blockColour;

    juce::Value mode, showLabel, showValue, touchable, faceStyle;

private:
    template <typename FloatType>
    void process (juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers&);

    void writeBack (const juce::String& name, double value);

    std::atomic<double> currentValue { 0.0 };
    std::atomic<int> pendingOutputs { 0 }, releaseRequests { 0 };
    std::atomic<double> low { 0.0 }, high { 127.0 };
    std::atomic<int> modeCache { momentary };   // what the audio thread reads of "Mode"

    bool directSet = false;        // message thread: inside a set made on this thread
    bool restoringRange = false;   // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelButton)
};

} // namespace deduvave

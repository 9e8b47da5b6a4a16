#include "inspector/RangeSlider.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

RangeSlider::RangeSlider (juce::AudioProcessorParameter& minParam,
                          juce::AudioProcessorParameter& maxParam,
                          bool)
    : minParameter (minParam), maxParameter (maxParam)
{
    setSliderStyle (juce::Slider::TwoValueHorizontal);
    setTextBoxStyle (juce::Slider::TextBoxRight, false, 0, 0);
    setWantsKeyboardFocus (true);
    keepOrdered = true;

    minParameter.addListener (this);
    maxParameter.addListener (this);
    startTimer (pendingPollIntervalMs);
}

RangeSlider::~RangeSlider()
{
    // The parameters lock their listener list, so after this no thread can call us.
    minParameter.removeListener (this);
    maxParameter.removeListener (this);
    stopTimer();
}

double RangeSlider::normalisedToValue (float normalised) const noexcept
{
    const auto start = getMinimum();
    return start + (double) normalised * (juce::jmax (getMaximum(), start) - start);
}

float RangeSlider::valueToNormalised (double value) const noexcept
{
    const auto start = getMinimum();
    const auto length = juce::jmax (getMaximum(), start) - start;

    // An empty range has no proportions; never hand a parameter NaN.
    if (length <= 0.0)
        return 0.0f;

    return (float) ((value - start) / length);
}

bool RangeSlider::isHeldByMouse() const
{
    return mouseHeld || isMouseButtonDown();
}

void RangeSlider::showParameter (Thumb thumb)
{
    const auto& parameter = thumb == Thumb::lower ? minParameter : maxParameter;
    const auto value = normalisedToValue (parameter.getValue());

    // Nudging lets a thumb follow its parameter past the other thumb, which then moves along.
    if (thumb == Thumb::lower)
    {
        if (value != getMinValue())
            setMinValue (value, juce::dontSendNotification, true);
    }
    else if (value != getMaxValue())
    {
        setMaxValue (value, juce::dontSendNotification, true);
    }
}

void RangeSlider::updateSlider()
{
    if (isHeldByMouse())
        return;

    showParameter (Thumb::upper);
    showParameter (Thumb::lower);
}

void RangeSlider::resized()
{
    trackWidth = getWidth() - getTextBoxWidth();
    Slider::resized();
}

void RangeSlider::mouseDown (const juce::MouseEvent& e)
{
    mouseHeld = true;

    const auto thumbRadius = (float) getLookAndFeel().getSliderThumbRadius (*this);
    rangeStartX = (float) valueToProportionOfLength (getMinValue()) * (float) trackWidth;
    rangeEndX   = (float) valueToProportionOfLength (getMaxValue()) * (float) trackWidth;

    if (e.position.x > rangeStartX + thumbRadius && e.position.x < rangeEndX - thumbRadius)
    {
        draggingRange = true;
        return;
    }

    draggingRange = false;
    Slider::mouseDown (e);
}

void RangeSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggingRange)
    {
        Slider::mouseDrag (e);   // checks that we and our parents are enabled
        return;
    }

    // The library never saw this press, so its drag state is stale: a range drag that
    // would leave the track stays where it is instead of falling through to it.
    if (trackWidth <= 0)
        return;

    const auto distance = (float) e.getDistanceFromDragStartX();   // rounded, ties to even
    const auto lo = (rangeStartX + distance) / (float) trackWidth;
    const auto hi = (rangeEndX   + distance) / (float) trackWidth;

    if (lo > 0.0f && hi < 1.0f)
    {
        // Both at once: setting one thumb at a time would clamp it at the other one
        // whenever a single step moves the range further than its own width.
        setMinAndMaxValues (proportionOfLengthToValue ((double) lo),
                            proportionOfLengthToValue ((double) hi),
                            juce::sendNotificationAsync);
    }
}

void RangeSlider::mouseUp (const juce::MouseEvent& e)
{
    mouseHeld = false;

    if (draggingRange)
        draggingRange = false;
    else
        Slider::mouseUp (e);
}

void RangeSlider::valueChanged()
{
    if (keepOrdered && getMinValue() > getMaxValue())
    {
        if (getThumbBeingDragged() == 1)
            setMaxValue (getMinValue(), juce::sendNotificationAsync, false);
        else
            setMinValue (getMaxValue(), juce::sendNotificationAsync, false);
    }

    maxParameter.setValueNotifyingHost (valueToNormalised (getMaxValue()));
    minParameter.setValueNotifyingHost (valueToNormalised (getMinValue()));
}

void RangeSlider::startedDragging()
{
    minParameter.beginChangeGesture();
    maxParameter.beginChangeGesture();
}

void RangeSlider::stoppedDragging()
{
    minParameter.endChangeGesture();
    maxParameter.endChangeGesture();
}

void RangeSlider::parameterValueChanged (int parameterIndex, float)
{
    int which = 0;

    if (parameterIndex == minParameter.getParameterIndex())
        which |= pendingMin;

    if (parameterIndex == maxParameter.getParameterIndex())
        which |= pendingMax;

    if (which == 0)
        return;

    if (ThreadChecks::isMessageThread())
    {
        showParameters (which);
        return;
    }

    // Any other thread, the audio thread above all: only record which thumb is stale; the
    // timer reads the parameter on the message thread. Posting a message instead could
    // allocate in the message queue.
    pendingUpdates.fetch_or (which, std::memory_order_release);
}

void RangeSlider::parameterGestureChanged (int, bool) {}

void RangeSlider::timerCallback()
{
    if (pendingUpdates.load (std::memory_order_relaxed) != 0)
        showParameters (pendingUpdates.exchange (0, std::memory_order_acquire));
}

void RangeSlider::showParameters (int which)
{
    // A change that arrives while the user holds the slider is ignored: the user wins.
    if (isHeldByMouse())
        return;

    if ((which & pendingMin) != 0)  showParameter (Thumb::lower);
    if ((which & pendingMax) != 0)  showParameter (Thumb::upper);
}

} // namespace deduvave

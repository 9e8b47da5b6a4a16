/*
 * Scales its audio by the control value times the level, with one factor per block. The level is
 * an atomic that the message thread writes, from the property or a drag, and the audio thread
 * reads. The control value belongs to the audio thread, so a removed control wire is passed on as
 * a flag that process picks up.
 */
#include "blocks/audio/Gain.h"

#include "inspector/NumericalPropertyComponent.h"
#include "inspector/PropertyListBuilder.h"

#include <cmath>

namespace deduvave
{

Gain::Gain()
    : BlockType (typeName, { 1, 1, 1, 0 },
                  { "Audio Input", "Gain" }, { "Audio Output" }, { "AudioIn", "Gain" }, { "AudioOut" },
                  BusesProperties().withInput ("Input", juce::AudioChannelSet::mono(), true)
                                   .withOutput ("Output 1", juce::AudioChannelSet::mono(), true))
{
    installActions ([this] { return juce::String (getLevel()); }, true,
                    [this] (const BlockGesture&) { dragStartLevel = getLevel(); },
                    [this] (const BlockGesture& g)
                    {
                        // The axis with the larger movement wins, and right or up is positive,
                        // since y grows downwards. Dragging 30 pixels right and 10 up adds 0.3 to
                        // the level held at the press; counting from the press keeps steps from
                        // adding up.
                        const int dx = g.position.x - g.pressPosition.x;
                        const int dy = g.pressPosition.y - g.position.y;
                        const int d = std::abs (dx) > std::abs (dy) ? dx : dy;
                        setLevel (dragStartLevel + 0.01 * d);
                    });

    setProperty ("Level", 1.0, true);
    setLastValue (0, 1.0);
}

bool Gain::refreshActive()
{
    return setActiveFlag (isWired (0, true) && isWired (0, false));
}

void Gain::onPortDisconnected (int index, bool isInput, SignalType type)
{
    AudioBlock::onPortDisconnected (index, isInput, type);
    // The last value is the audio thread's, so it is not reset here; the flag leaves that to the
    // next process call.
    if (isInput && type == valueSignal && index == 0)
        controlReset.store (true, std::memory_order_release);
}

void Gain::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name != "Level")
        return;

    const double x = value;
    if (! std::isfinite (x))
        setProperty ("Level", getLevel(), true);   // text that is no number: keep the level
    else if (x > maxLevel)
        setProperty ("Level", maxLevel, true);
    else if (x < 0.0)
        setProperty ("Level", 0.0, true);
    else
        setLevel (x);
}

void Gain::setLevel (double newLevel)
{
    if (newLevel == getLevel())
        return;

    // Stored before the property is set, so that if the change comes back through onPropertySet,
    // setLevel finds the level equal and stops.
    level.store (newLevel, std::memory_order_relaxed);
    setProperty ("Level", newLevel, true);
    raiseLabelRefresh();
}

void Gain::process (juce::AudioBuffer<float>& audio, ValueBuffers&)
{
    // The engine's 0 for a removed last wire does not apply here: the control is 1 again,
    // unless a new wire already brought a value of its own.
    if (controlReset.load (std::memory_order_relaxed) && controlReset.exchange (false, std::memory_order_acquire))
    {
        const auto& control = staged (0);
        // With events 0 and 0.5 the control becomes 0.5; with the 0 alone it becomes 1.
        setLastValue (0, control.getNumEvents() > 1 ? control.getValue (control.getNumEvents() - 1) : 1.0);
    }

    if (audio.getNumChannels() < 1)
        return;

    // A control that is no number would poison everything downstream: the last finite one holds.
    if (! std::isfinite (lastValue (0)))
        setLastValue (0, lastFiniteControl);
    // Remembered on each pass that has a channel, so a later NaN or infinity falls back to the
    // newest usable control.
    lastFiniteControl = lastValue (0);

    const auto f = (float) lastValue (0);
    const auto g = (float) ((double) f * getLevel());

    // A control of 0.5 at level 2 gives exactly 1, and the samples stay as they are.
    if (g == 1.0f)
        return;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        audio.applyGain (c, 0, audio.getNumSamples(), g);   // clears when g is 0
}

void Gain::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    builder.add (new NumericalPropertyComponent (target != nullptr ? target : this, "Level", "Level", true));
    init (builder.getMonitors());
}

} // namespace deduvave

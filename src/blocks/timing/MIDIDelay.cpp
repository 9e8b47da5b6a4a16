/*
 * Sends each incoming MIDI message out twice: at once on the second output and, shifted by the
 * delay, through a store of waiting messages on the first. A block opens the store, adds the new
 * copies and then releases. The editor learns of refused copies by polling their count with a
 * timer.
 */
#include "blocks/timing/MIDIDelay.h"

#include "engine/events/MidiBufferWriter.h"
#include "blocks/timing/ParameterControls.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

MIDIDelay::MIDIDelay()
    : BlockType (typeName, { 1, 2, 0, { "Input signal" }, { "Delayed signal", "Thru" }, { "Input" }, { "Delayed", "Thru" } })
{
    delay = addBlockParameter (std::make_unique<juce::AudioParameterInt> ("delay", "Delay", 1, 2000, 100,
                                                                          juce::AudioParameterIntAttributes().withLabel (" ms")));
}

void MIDIDelay::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    TimingBlock::prepareToPlay (sampleRate, maximumBlockSize);
    waiting.reserve();
}

void MIDIDelay::process (int numSamples, MidiBuffers& ports)
{
    auto& delayed = *ports.getUnchecked (0);
    auto& thru = *ports.getUnchecked (1);
    waiting.beginBlock (delayed);

    MidiBufferWriter thruWriter (thru);
    for (const auto m : captured (0))
    {
        thruWriter.add (m);
        // At 100 ms and a rate of 48000 the shift is 4800 samples, so a message at position 10 is
        // held for position 4810, counted from this block's start.
        const double shift = delay->get() / 1000.0 * rate();
        waiting.add (m, (int) ((double) m.samplePosition + shift));
    }

    // Must follow the loop: a 1 ms delay is 48 samples at 48000, so a copy added above can fall
    // due within this same block.
    waiting.releaseBlock (delayed, numSamples);
}

/** The delay in milliseconds, skewed so that 200 ms sits in the middle. */
class MIDIDelay::MIDIDelayEditor final : public InternalPluginEditor, private juce::Timer
{
public:
    explicit MIDIDelayEditor (MIDIDelay& b)
        : InternalPluginEditor (b), block (b)
    {
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
        slider.setTextValueSuffix (" ms");
        // The slider raises a value's proportion of the range to this power: 199 / 1999 to the
        // power of about 0.30 gives 0.5.
        slider.setSkewFactor (std::log (0.5) / std::log ((200.0 - 1.0) / (2000.0 - 1.0)));
        addAndMakeVisible (slider);
        addChildComponent (dropped);
        setSize (400, 50);
        startTimer (200);
    }

    void resized() override
    {
        slider.setBounds (80, 20, getWidth() - 90, 20);
        dropped.setBounds (80, 0, getWidth() - 90, 20);
    }

private:
    void timerCallback() override
    {
        slider.refresh();
        if (const int n = block.getNumDropped(); n > 0)
        {
            dropped.setText (juce::String (n) + " messages dropped: too many were waiting", juce::dontSendNotification);
            dropped.setVisible (true);
        }
    }

    MIDIDelay& block;
    ParameterSlider slider { *block.delay, "Delay time", 1, 2000, 1 };
    juce::Label dropped;
};

juce::AudioProcessorEditor* MIDIDelay::createEditor()
{
    return new MIDIDelayEditor (*this);
}

} // namespace deduvave

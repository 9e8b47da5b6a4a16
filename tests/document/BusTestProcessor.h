#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace deduvave::test
{

/** A processor whose buses can be added and removed freely (as internal blocks'
    can), counting the bus changes asked of it. */
class BusTestProcessor : public juce::AudioProcessor
{
public:
    explicit BusTestProcessor (const BusesProperties& buses, bool canChangeBusCount = true)
        : juce::AudioProcessor (buses), changeable (canChangeBusCount) {}

    using BusesProperties = juce::AudioProcessor::BusesProperties;

    static BusesProperties outputOnly()
    {
        return BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo());
    }

    static BusesProperties stereoInOut()
    {
        return BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                .withOutput ("Out", juce::AudioChannelSet::stereo());
    }

    int busesAdded = 0, busesRemoved = 0;

    bool canAddBus (bool) const override    { return changeable; }
    bool canRemoveBus (bool) const override { return changeable; }

    bool canApplyBusCountChange (bool isInput, bool isAdding, BusProperties& properties) override
    {
        if (! changeable)
            return false;

        if (isAdding)
        {
            ++busesAdded;
            properties.busName = (isInput ? "Input " : "Output ") + juce::String (getBusCount (isInput) + 1);
            properties.defaultLayout = juce::AudioChannelSet::mono();
            properties.isActivatedByDefault = true;
        }
        else
        {
            ++busesRemoved;
        }

        return true;
    }

    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    const juce::String getName() const override { return "Bus Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    bool changeable;
};

} // namespace deduvave::test

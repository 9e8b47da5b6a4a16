/*
 * A juce::AudioProcessor for bus layout tests that supports whatever layout it is given and,
 * unless built as fixed, lets buses be added and removed. The base class's addBus and removeBus
 * ask canAddBus or canRemoveBus first and then canApplyBusCountChange, which counts the change and
 * describes a new bus. The buses passed to the constructor are not counted.
 */
#pragma once

#include "support/ProcessorDefaults.h"

namespace deduvave::test
{

/** A processor whose buses can be added and removed freely (as internal blocks'
    can), counting the bus changes asked of it. */
class BusTestProcessor : public ProcessorDefaults<juce::AudioProcessor>
{
public:
    explicit BusTestProcessor (const BusesProperties& buses, bool canChangeBusCount = true)
        : ProcessorDefaults (buses), changeable (canChangeBusCount) {}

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
            // The new bus is not in the count yet: with one output present, the name becomes
            // "Output 2".
            properties.busName = (isInput ? "Input " : "Output ") + juce::String (getBusCount (isInput) + 1);
            // Mono, unlike the stereo buses of the two ready-made layouts, so a test can tell an
            // added bus by its channel set.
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

private:
    bool changeable;
};

} // namespace deduvave::test

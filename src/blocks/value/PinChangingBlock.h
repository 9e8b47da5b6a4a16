#pragma once

#include "blocks/value/ValueBlock.h"
#include "blocks/value/ValueBlockActions.h"

namespace deduvave
{

/** Base of the blocks whose pins change kind (and, for some, number). Their pin-change
    action rebuilds counts, buses and staging buffers on the message thread while the
    graph's processing is suspended (see PinKindChange), so the audio thread never sees
    them change under it. */
class PinChangingBlock : public ValueBlock
{
public:
    struct PinCounts
    {
        int midiIns = 0, midiOuts = 0, audioIns = 0, audioOuts = 0, valueIns = 0, valueOuts = 0;
    };

    /** Blocks whose pins change kind file themselves under "Universal". */
    static constexpr const char* typeCategory = universalCategory;

    /** The most value inputs a block of this kind can have (room for their owed zeros). */
    static constexpr int maxValueInputs = 17;

    PinChangingBlock (const juce::String& typeName,
                      juce::StringArray inputNames, juce::StringArray outputNames,
                      juce::StringArray inputLabels, juce::StringArray outputLabels);

    /** The pin-change action: rebuilds the pins for the current kind (and count)
        properties and sends "postRefreshPorts". Message thread, processing suspended
        (or the block not yet in a graph). Returns the empty string. */
    virtual juce::String refreshPorts (const juce::String& removedPinKey) = 0;

    /** Reads a kind property: 8192 value, 4096 MIDI, anything else audio. */
    static SignalType kindOf (const juce::var& value) noexcept;

    PinCounts getCounts() const noexcept;

protected:
    /** Installs custom actions whose pin-change action is refreshPorts. */
    void installPinChangeActions (ValueBlockActions::Hooks hooks);

    /** The first half of a pin change, sent from onPropertySet. */
    void requestPinChange()   { ValueBlockActions::requestPinChange (*this); }

    /** Ends an action: "postRefreshPorts". */
    void pinChangeDone()      { ValueBlockActions::pinChangeDone (*this); }

    /** Sets the counts, rebuilds the buses (mono, one per audio pin) and gives the MIDI and
        value inputs empty staging buffers. */
    void rebuildPins (const PinCounts& newCounts);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PinChangingBlock)
};

} // namespace deduvave

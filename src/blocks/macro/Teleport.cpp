#include "blocks/macro/Teleport.h"

#include "engine/threads/ThreadChecks.h"
#include "engine/properties/NodeProperties.h"

namespace deduvave
{

TeleportBlock::ThisCustomActions::ThisCustomActions (TeleportBlock& block)
    : CustomActions (block)
{
    portsHook = [&block] (const juce::String&) { return block.rebuildPins(); };
}

TeleportBlock::TeleportBlock (const char* typeName)
    // One staging buffer of each kind, and the owed-zero slot of a value input, whatever kind
    // the pins take later: the frame's bookkeeping finds them in every kind.
    : InternalPlugin (typeName, 1, 1, 1, 0, { "In Port" }, { "Out Port" }, { "In" }, { "Out" }, BusesProperties())
{
    replaceCustomActions (std::make_unique<ThisCustomActions> (*this));
    setProperty (NodeProperties::signalType, (int) midiSignal, false);
    numMidiIns = numMidiOuts = 1;
}

SignalType TeleportBlock::getKind()
{
    const auto kind = (int) getProperty (NodeProperties::signalType, (int) midiSignal);
    return kind == valueSignal ? valueSignal : kind == midiSignal ? midiSignal : audioSignal;
}

void TeleportBlock::onPortConnected (int index, bool isInput, SignalType type)
{
    InternalPlugin::onPortConnected (index, isInput, type);
    setProperty (NodeProperties::signalType, (int) type, true);   // the change, if any, asks for new pins
}

void TeleportBlock::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name != NodeProperties::signalType)
        return;

    // Any value that is no kind is audio, and is stored as audio: blocks pair by the stored
    // value, so an audio Send at 0 and a Receive set to 12 are then joined too.
    const auto kind = juce::String ((int) getKind());
    if (value.toString() != kind)
    {
        setProperty (NodeProperties::signalType, (int) getKind(), true);
        return;
    }

    auto& actions = getCustomActions();
    actions.portsArgument = {};
    actions.portsRequest = true;
    actions.sendActionNow ("refreshPorts");
}

juce::String TeleportBlock::rebuildPins()
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    const auto kind = getKind();

    numMidiIns = numMidiOuts = numAudioIns = numAudioOuts = numValueIns = numValueOuts = 0;
    while (getBusCount (false) > 0)
        removeBus (false);
    while (getBusCount (true) > 0)
        removeBus (true);

    if (kind == valueSignal)
    {
        numValueIns = numValueOuts = 1;
    }
    else if (kind == midiSignal)
    {
        numMidiIns = numMidiOuts = 1;
    }
    else
    {
        numAudioIns = numAudioOuts = 1;
        addBus (true);
        addBus (false);
        BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        setBusesLayout (layout);
    }

    // What was staged for the old kind belongs to no pin any more.
    internalMidiBuffers.getUnchecked (0)->clear();
    internalValueBuffers.getUnchecked (0)->clearQuick();
    refreshPinLayout();

    getCustomActions().sendActionNow ("postRefreshPorts");
    return {};
}

} // namespace deduvave

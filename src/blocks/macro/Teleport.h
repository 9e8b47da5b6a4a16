#pragma once

#include "engine/types/BlockType.h"
#include "engine/block/CustomActions.h"
#include "engine/block/InternalPlugin.h"
#include "engine/block/PassesDataThrough.h"

namespace deduvave
{

/** "Send" and "Receive": one input and one output of one kind (MIDI, audio or value, the
    property "SignalType": 4096, 0, 8192; any other value is audio and becomes 0) that pass their data
    unchanged, input and output sharing one buffer. The graph joins every Send to every Receive
    of the same "displayName" and kind with hidden wires (TeleportLinks).

    The pins are universal: a wire of another kind made to them switches both pins to its kind
    (onPortConnected sets "SignalType"; the change asks for a pin change with "refreshPorts",
    and the pin-change action rebuilds the pins, then sends "postRefreshPorts"). Pin changes run
    on the message thread with processing suspended (PinKindChange), or on a restore. */
class TeleportBlock : public InternalPlugin,
                      public PassesDataThrough
{
public:
    static constexpr const char* typeCategory = "Teleport";

    /** The custom actions with the pin-change action filled. */
    class ThisCustomActions final : public CustomActions
    {
    public:
        explicit ThisCustomActions (TeleportBlock& block);
    };

    bool isUniversal (int, bool) override   { return true; }
    bool isCompactViewDefault() override    { return true; }

    void onPortConnected (int index, bool isInput, SignalType type) override;
    /** Counted only: the saved "SignalType" holds, whatever kind a restored wire has here. */
    void onPortRestored (int index, bool isInput, SignalType type) override   { InternalPlugin::onPortConnected (index, isInput, type); }
    void onPropertySet (const juce::String& name, const juce::var& value) override;

    /** The kind that "SignalType" names. */
    SignalType getKind();

    /** The pin-change action: pins and buses for the kind in "SignalType", then
        "postRefreshPorts". Returns "" (no pin was removed). Message thread. */
    juce::String rebuildPins();

protected:
    explicit TeleportBlock (const char* typeName);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeleportBlock)
};

template <bool IsSend>
class Teleport final : public BlockType<Teleport<IsSend>, TeleportBlock>
{
public:
    static constexpr const char* typeName = IsSend ? "Send" : "Receive";
    static constexpr GraphRole typeRole = IsSend ? GraphRole::send : GraphRole::receive;
    static constexpr const char* typeHelp = IsSend ? "It sends data to receiver(s) having same name as this block"
                                                   : "Receives data from sender(s) having same name as this block";
    static constexpr const char* typeIcon = IsSend ? "send" : "receive";
    static constexpr int typeListOrder = IsSend ? 440 : 450;

    Teleport() : BlockType<Teleport, TeleportBlock> (typeName) {}
};

using Send = Teleport<true>;
using Receive = Teleport<false>;

} // namespace deduvave

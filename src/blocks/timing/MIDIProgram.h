/*
 * Declares a sender whose trigger handling comes from TriggeredSender, leaving this class the
 * parameters and the bytes to send.
 */
#pragma once

#include "blocks/timing/TriggeredSender.h"
#include "engine/types/BlockType.h"

namespace deduvave
{

/** "MIDI Program": a program change on one channel, optionally preceded by bank selects
    (controller 0, then controller 32). */
class MIDIProgram final : public BlockType<MIDIProgram, TriggeredSender>
{
public:
    static constexpr const char* typeName = "MIDI Program";
    static constexpr const char* typeHelp = "Sends defined Bank/Program change messages when the 'Send' button is pressed or any message appears on the trigger input";
    static constexpr const char* typeIcon = "program";
    static constexpr int typeListOrder = 270;
    MIDIProgram();

    juce::AudioProcessorEditor* createEditor() override;

    // Set in the constructor, which hands ownership to addBlockParameter(); these pointers are for
    // access and must not be deleted.
    juce::AudioParameterInt* program = nullptr;
    juce::AudioParameterInt* channel = nullptr;
    juce::AudioParameterInt* bankLSB = nullptr;
    juce::AudioParameterInt* bankMSB = nullptr;
    juce::AudioParameterBool* sendBankMSB = nullptr;
    juce::AudioParameterBool* sendBankLSB = nullptr;

    class MIDIProgramEditor;

private:
    // The caller is unnamed because the bytes are built the same way for whichever thread asks.
    void makeMessages (MessageSink& sink, Caller) override;
};

} // namespace deduvave

#pragma once

#include "blocks/timing/TriggeredSender.h"
#include "engine/types/BlockType.h"

namespace deduvave
{

/** "MIDI (N)RPN": a registered or non-registered parameter change, four control changes
    (parameter MSB and LSB, data entry MSB and LSB) on one channel. */
class MIDINRPN final : public BlockType<MIDINRPN, TriggeredSender>
{
public:
    static constexpr const char* typeName = "MIDI (N)RPN";
    static constexpr const char* typeHelp = "Sends defined MIDI message when the 'Send' button is pressed or any message appears on the trigger input";
    static constexpr int typeListOrder = 330;
    MIDINRPN();

    juce::AudioProcessorEditor* createEditor() override;

    /** A number field's text read as the editor reads it: leading white space, an optional
        sign, then digits up to the first other character; no digits read 0, and numbers beyond
        the 32-bit range read as its limit. */
    static int readFieldNumber (const juce::String& text);

    juce::AudioParameterInt* channel = nullptr;
    juce::AudioParameterInt* paramMSB = nullptr;
    juce::AudioParameterInt* paramLSB = nullptr;
    juce::AudioParameterInt* valueMSB = nullptr;
    juce::AudioParameterInt* valueLSB = nullptr;
    juce::AudioParameterBool* isNRPN = nullptr;

    class MIDINRPNEditor;

private:
    void makeMessages (MessageSink& sink, Caller) override;
};

} // namespace deduvave

/*
 * Declares the block's parameters and turns their current values into up to three MIDI messages
 * for the sink whenever the base class asks for them.
 */
#include "blocks/timing/MIDIProgram.h"

namespace deduvave
{

MIDIProgram::MIDIProgram()
    : BlockType (typeName)
{
    using Int = juce::AudioParameterInt;
    using Bool = juce::AudioParameterBool;
    program     = addBlockParameter (std::make_unique<Int> ("Program", "Program", 0, 127, 0));
    channel     = addBlockParameter (std::make_unique<Int> ("Channel", "Channel", 1, 16, 1));
    bankLSB     = addBlockParameter (std::make_unique<Int> ("BankLSB", "Bank LSB", 0, 127, 0));
    bankMSB     = addBlockParameter (std::make_unique<Int> ("BankMSB", "Bank MSB", 0, 127, 0));
    sendBankMSB = addBlockParameter (std::make_unique<Bool> ("SendBankMSB", "Send Bank MSB", false));
    sendBankLSB = addBlockParameter (std::make_unique<Bool> ("SendBankLSB", "Send Bank LSB", false));
}

void MIDIProgram::makeMessages (MessageSink& sink, Caller)
{
    // Channels are 1 to 16 in the parameter but 0 to 15 in the status byte: 0xb0 on channel 10
    // gives 0xb9.
    const auto status = [this] (int kind) { return (juce::uint8) (kind | (channel->get() - 1)); };

    // Bank selects go before the program change, since a receiver applies the bank with the next
    // program change it gets.
    if (sendBankMSB->get())
    {
        const juce::uint8 cc[] { status (0xb0), 0, (juce::uint8) bankMSB->get() };
        sink.add (cc, 3);
    }
    if (sendBankLSB->get())
    {
        const juce::uint8 cc[] { status (0xb0), 32, (juce::uint8) bankLSB->get() };
        sink.add (cc, 3);
    }
    const juce::uint8 pc[] { status (0xc0), (juce::uint8) program->get() };
    sink.add (pc, 2);
}

} // namespace deduvave

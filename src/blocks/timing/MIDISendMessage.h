#pragma once

#include "blocks/timing/TriggeredSender.h"
#include "engine/types/BlockType.h"
#include "engine/threads/TripleBuffer.h"

namespace deduvave
{

/** "MIDI Send Message": one channel message of a chosen kind, or a custom message typed as
    hexadecimal bytes ("Status" 15). */
class MIDISendMessage final : public BlockType<MIDISendMessage, TriggeredSender>
{
public:
    static constexpr const char* typeName = "MIDI Send Message";
    static constexpr const char* typeHelp = "Sends predefined MIDI message when the 'Send' button is pressed or any message appears on the trigger input or when the project/preset is loaded";
    static constexpr const char* typeIcon = "send message";
    static constexpr int typeListOrder = 290;
    MIDISendMessage();

    /** A custom message as bytes; size 0 when the text makes no valid message. */
    struct CustomMessage
    {
        static constexpr int maxBytes = 2048;
        int size = 0;
        std::array<juce::uint8, (size_t) maxBytes> bytes {};
    };

    /** Turns a custom text into bytes: tokens at spaces (double quotes group), each read as
        hexadecimal with its low eight bits kept. Invalid: no tokens, one to three bytes that
        start with a data byte, a channel message of the wrong length, or more than maxBytes. */
    static CustomMessage parseCustomMessage (const juce::String& text);

    /** The editor's formatting of typed text into pairs ("90 40 "): the new text, and whether
        the caret (at `caret` before) moves one character on. */
    static std::pair<juce::String, bool> formatHexText (const juce::String& text, int caret);

    /** Message thread: the custom text (saved as "customMessage"). */
    void setCustomText (const juce::String& text);
    juce::String getCustomText() const;

    void addStateAttributes (const StateAttributeAdder& add) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    juce::AudioProcessorEditor* createEditor() override;

    juce::AudioParameterInt* status = nullptr;
    juce::AudioParameterInt* channel = nullptr;
    juce::AudioParameterInt* data1 = nullptr;
    juce::AudioParameterInt* data2 = nullptr;

    class MIDISendMessageEditor;

private:
    void makeMessages (MessageSink& sink, Caller caller) override;

    // The text and its bytes for threads other than the audio thread, under the lock; the
    // audio thread reads its own published copy of the bytes.
    mutable juce::CriticalSection textLock;
    juce::String customText;
    CustomMessage parsed;
    TripleBuffer<CustomMessage> forAudio;
};

} // namespace deduvave

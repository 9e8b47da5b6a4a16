/*
 * Builds the bytes of one MIDI message, either from the parameters or from a hexadecimal text. The
 * text is parsed when it is set, not when it is sent, and the result is stored twice: under a lock
 * for other threads, and in a triple buffer for the audio thread. Restoring a state goes through
 * the same setter, so both copies follow.
 */
#include "blocks/timing/MIDISendMessage.h"

#include "formats/HexText.h"

namespace deduvave
{

namespace
{
    // Meant for channel messages, 0x80 to 0xef; the caller deals with higher status bytes first.
    int standardLength (int statusByte)
    {
        return (statusByte >= 0xc0 && statusByte <= 0xdf) ? 2 : 3;
    }
}

MIDISendMessage::MIDISendMessage()
    : BlockType (typeName)
{
    using Int = juce::AudioParameterInt;
    status     = addBlockParameter (std::make_unique<Int> ("Status", "Status", 8, 15, 11));
    channel    = addBlockParameter (std::make_unique<Int> ("Channel", "Channel", 1, 16, 1));
    data1      = addBlockParameter (std::make_unique<Int> ("Data1", "Data1", 0, 127, 0));
    data2      = addBlockParameter (std::make_unique<Int> ("Data2", "Data2", 0, 127, 0));
    sendOnLoad = addBlockParameter (std::make_unique<juce::AudioParameterBool> ("SendOnLoad", "SendOnLoad", false));
}

MIDISendMessage::CustomMessage MIDISendMessage::parseCustomMessage (const juce::String& text)
{
    const auto cleaned = text.trim().removeCharacters ("\n\r\t");
    CustomMessage m;
    if (cleaned.isEmpty())
        return m;

    juce::StringArray tokens;
    tokens.addTokens (cleaned, " ", "\"");
    // The limit is checked before the loop because bytes is a fixed array. Returning here leaves
    // size at 0, which means invalid.
    if (tokens.isEmpty() || tokens.size() > CustomMessage::maxBytes)
        return m;

    for (int i = 0; i < tokens.size(); ++i)
        m.bytes[(size_t) i] = HexText::readByte (tokens[i]);

    const int n = tokens.size();
    const int first = m.bytes[0];
    // "90 40 7f" passes, "c0 05 00" fails because a program change has two bytes, and four or more
    // bytes pass whatever they start with.
    const bool valid = n > 3 || first >= 0xf0 || (first >= 0x80 && n == standardLength (first));
    m.size = valid ? n : 0;
    return m;
}

std::pair<juce::String, bool> MIDISendMessage::formatHexText (const juce::String& text, int caret)
{
    return HexText::format (text, caret);
}

void MIDISendMessage::setCustomText (const juce::String& text)
{
    // Held over the publish too, so concurrent setters cannot both write the back buffer, and
    // text, bytes and audio copy stay in step.
    const juce::ScopedLock sl (textLock);
    customText = text;
    parsed = parseCustomMessage (text);
    forAudio.back() = parsed;
    forAudio.publish();
}

juce::String MIDISendMessage::getCustomText() const
{
    const juce::ScopedLock sl (textLock);
    return customText;
}

void MIDISendMessage::makeMessages (MessageSink& sink, Caller caller)
{
    const int kind = status->get();

    if (kind == 15)
    {
        // The audio thread must not wait for textLock, so it reads the latest published copy.
        if (caller == Caller::audioThread)
        {
            const auto& m = forAudio.latest();
            if (m.size > 0)
                sink.add (m.bytes.data(), m.size);
        }
        else
        {
            const juce::ScopedLock sl (textLock);
            if (parsed.size > 0)
                sink.add (parsed.bytes.data(), parsed.size);
        }
        return;
    }

    // Kind 11 on channel 1 gives 11 * 16 + 1 - 1 = 0xb0.
    const juce::uint8 bytes[] { (juce::uint8) (kind * 16 + channel->get() - 1), (juce::uint8) data1->get(), (juce::uint8) data2->get() };
    sink.add (bytes, (kind == 12 || kind == 13) ? 2 : 3);
}

void MIDISendMessage::addStateAttributes (const StateAttributeAdder& add)
{
    add ("customMessage", getCustomText());
}

void MIDISendMessage::setStateInformation (const void* data, int sizeInBytes)
{
    InternalPlugin::setStateInformation (data, sizeInBytes);

    // A state without the attribute leaves the current text as it is.
    if (auto xml = BlockStateFormat::parse (data, sizeInBytes))
        if (xml->getTagName().equalsIgnoreCase (getStateTag()) && xml->hasAttribute ("customMessage"))
            setCustomText (xml->getStringAttribute ("customMessage"));
}

} // namespace deduvave

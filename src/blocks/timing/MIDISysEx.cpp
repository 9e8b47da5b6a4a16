/*
 * Turns lines of hexadecimal text into a bounded list of MIDI messages and sends that list, while
 * collecting incoming SysEx for display. Text from the editor, an import or a stored state becomes
 * bytes in setSysEx(), which keeps one copy for send() and publishes another for process().
 * Captured messages travel the other way: process() writes each into a ring as a length followed
 * by its bytes, and takeCaptured() turns them back into text. The library functions keep named
 * texts in the user settings and leave the current list alone.
 */
#include "blocks/timing/MIDISysEx.h"

#include "engine/events/MidiBufferWriter.h"
#include "formats/FileLimits.h"
#include "formats/HexText.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

namespace
{
    const char* const libraryKey = "SysEx";

    // Pads each byte to two digits and adds a space, so 0x0a becomes "0A " and a non-empty line
    // ends in a space.
    juce::String textOf (const juce::uint8* bytes, int size)
    {
        juce::String line;
        for (int i = 0; i < size; ++i)
            line << juce::String::toHexString (bytes[i]).paddedLeft ('0', 2).toUpperCase() << ' ';
        return line;
    }
}

// captureRing takes its size from captureFifo, which is constructed first because the header
// declares it first. Swapping the two declarations would read the fifo before it exists.
MIDISysEx::MIDISysEx()
    : BlockType (typeName, { 2, 2, 0, { "SysEx In", "Trigger In" }, { "Generated SyxEx", "Thru" },
                             { "SysExIn", "TriggIn" }, { "SysExOut", "Thru" } }),
      captureRing ((size_t) captureFifo.getTotalSize())
{
}

juce::Result MIDISysEx::setSysEx (const juce::String& text)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    // Stored before parsing, so a list that is refused below can still be shown, saved and
    // exported.
    sysExText = text;
    List list;
    juce::StringArray lines;
    lines.addTokens (text.removeCharacters ("\t"), "\n", "\"");
    int used = 0;
    problem.clear();
    for (auto& line : lines)
    {
        const auto bytes = HexText::bytesOf (line);
        if (bytes.empty())
            continue;
        // Checked before the copy, so the fixed arrays cannot overrun. With 16380 bytes used, a
        // 4-byte line still fits exactly and a 5-byte line is refused.
        if (list.numMessages == maxMessages || used + (int) bytes.size() > maxBytes)
        {
            problem = "The SysEx list is too long to send: at most " + juce::String (maxMessages) + " messages and "
                    + juce::String (maxBytes) + " bytes in all.";
            // Drops the lines already accepted too. The empty list is still published below, so
            // triggers stop sending the previous one.
            list.numMessages = 0;
            break;
        }
        std::copy (bytes.begin(), bytes.end(), list.bytes.begin() + used);
        list.sizes[(size_t) list.numMessages++] = (int) bytes.size();
        used += (int) bytes.size();
    }
    // send() and the triggers read separate copies of the same list, so neither thread touches the
    // other's.
    parsed = list;
    forAudio.back() = list;
    forAudio.publish();
    return problem.isEmpty() ? juce::Result::ok() : juce::Result::fail (problem);
}

bool MIDISysEx::send()
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    // An empty list returns false, as does a list with a message that the hand-over refused.
    bool all = parsed.numMessages > 0;
    // The offset grows by each message's size: sizes 3 and 5 put the second message at 3 and a
    // third at 8. post() stands before "&& all" so that one refusal does not keep the later
    // messages from being tried.
    for (int i = 0, at = 0; i < parsed.numMessages; at += parsed.sizes[(size_t) i++])
        all = handOver.post (parsed.bytes.data() + at, parsed.sizes[(size_t) i]) && all;
    return all;
}

juce::String MIDISysEx::takeCaptured()
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    juce::String text;
    std::vector<juce::uint8> message;
    // Copies two blocks because the data may wrap at the end of the ring. The space is given back
    // to the writer when scope is destroyed, which is after both copies.
    const auto read = [this] (void* into, int n)
    {
        const auto scope = captureFifo.read (n);
        auto* out = static_cast<juce::uint8*> (into);
        std::copy_n (captureRing.data() + scope.startIndex1, scope.blockSize1, out);
        std::copy_n (captureRing.data() + scope.startIndex2, scope.blockSize2, out + scope.blockSize1);
    };
    while (captureFifo.getNumReady() >= (int) sizeof (int))
    {
        int size = 0;
        read (&size, (int) sizeof (int));
        message.resize ((size_t) size);
        read (message.data(), size);
        text << textOf (message.data(), size) << '\n';
    }
    return text;
}

void MIDISysEx::process (int, MidiBuffers& ports)
{
    auto& out = *ports.getUnchecked (0);
    auto& thru = *ports.getUnchecked (1);
    // Messages queued by send() go in first, at sample 0, ahead of the triggered ones.
    handOver.moveInto (out, 0);

    // Each trigger sends the list at its own position.
    const auto& list = forAudio.latest();
    MidiBufferWriter outWriter (out);
    for (const auto trigger : captured (1))
        for (int i = 0, at = 0; i < list.numMessages; at += list.sizes[(size_t) i++])
            outWriter.add (list.bytes.data() + at, list.sizes[(size_t) i], trigger.samplePosition);

    // Read once, so an editor that opens or closes during the block does not change what this
    // block captures.
    const bool capturing = openEditors.load() > 0;
    MidiBufferWriter thruWriter (thru);
    for (const auto m : captured (0))
    {
        thruWriter.add (m);
        if (! capturing || m.data[0] != 0xf0)
            continue;

        // One message whole, or none: a full ring refuses it and counts.
        const int size = m.numBytes;
        // Four bytes go to the length, so a 6-byte message needs 10 free. The message has already
        // gone to Thru, so only the display misses it.
        if (captureFifo.getFreeSpace() < size + (int) sizeof (int))
        {
            capturedDropped.fetch_add (1);
            continue;
        }
        // Length and bytes in one write: the reader sees the whole message or none of it.
        const auto scope = captureFifo.write (size + (int) sizeof (int));
        // Runs on across both put() calls, so the message follows its length without a gap. If the
        // first block is 3 bytes starting at 65533, byte 2 lands at 65535 and byte 3 at
        // startIndex2. The write is committed when scope ends, after both calls.
        int written = 0;
        const auto put = [&] (const juce::uint8* from, int n)
        {
            for (int i = 0; i < n; ++i, ++written)
                captureRing[(size_t) (written < scope.blockSize1 ? scope.startIndex1 + written
                                                                 : scope.startIndex2 + written - scope.blockSize1)] = from[i];
        };
        put (reinterpret_cast<const juce::uint8*> (&size), (int) sizeof (int));
        put (m.data, size);
    }
}

juce::Result MIDISysEx::importFrom (const juce::File& file)
{
    // Read as a MIDI file is: a regular file of bounded size, never a pipe or a device.
    juce::MemoryBlock data;
    if (file.isDirectory() || FileLimits::read (file, FileLimits::Kind::midiFile, data).failed())
        return juce::Result::fail ("The SysEx file " + file.getFullPathName() + " cannot be read.");
    // Exactly maxBytes passes. The check comes before the conversion, so the size fits an int. On
    // either failure the current text and list stay as they are.
    if (data.getSize() > (size_t) maxBytes)
        return juce::Result::fail ("The SysEx file " + file.getFileName() + " is larger than " + juce::String (maxBytes) + " bytes.");
    return setSysEx (textOf (static_cast<const juce::uint8*> (data.getData()), (int) data.getSize()));
}

juce::Result MIDISysEx::exportTo (const juce::File& file) const
{
    juce::MemoryBlock data;
    juce::StringArray lines;
    // Works from the text rather than the parsed list, so a text too long to send is still
    // exported in full.
    lines.addTokens (sysExText.removeCharacters ("\r\t"), "\n", "\"");
    for (auto& line : lines)
        for (auto b : HexText::bytesOf (line))
            data.append (&b, 1);
    if (! file.replaceWithData (data.getData(), data.getSize()))
        return juce::Result::fail ("The SysEx file " + file.getFullPathName() + " cannot be written.");
    return juce::Result::ok();
}

juce::StringPairArray MIDISysEx::readLibrary() const
{
    juce::StringPairArray library (true);
    auto* settings = getAppProperties();
    if (settings == nullptr || settings->getUserSettings() == nullptr)
        return library;
    // A missing entry leaves the library empty. Pairs without a name are skipped, and of two names
    // that differ only in case the later text wins.
    if (auto xml = settings->getUserSettings()->getXmlValue (libraryKey))
        for (int i = 0; i < xml->getIntAttribute ("SysExCount"); ++i)
            if (const auto name = xml->getStringAttribute ("key_" + juce::String (i)); name.isNotEmpty())
                library.set (name, xml->getStringAttribute ("val_" + juce::String (i)));
    return library;
}

void MIDISysEx::writeLibrary (const juce::StringPairArray& library)
{
    auto* settings = getAppProperties();
    if (settings == nullptr || settings->getUserSettings() == nullptr)
        return;
    juce::XmlElement xml ("SavedSysEx");
    xml.setAttribute ("SysExCount", library.size());
    for (int i = 0; i < library.size(); ++i)
    {
        xml.setAttribute ("key_" + juce::String (i), library.getAllKeys()[i]);
        xml.setAttribute ("val_" + juce::String (i), library.getAllValues()[i]);
    }
    settings->getUserSettings()->setValue (libraryKey, &xml);
    settings->saveIfNeeded();
}

void MIDISysEx::saveToLibrary (const juce::String& name, const juce::String& text)
{
    if (name.isEmpty())
        return;
    auto library = readLibrary();
    // An existing name gets the new text but keeps its stored spelling: saving "init" over "Init"
    // leaves "Init".
    library.set (name, text);
    writeLibrary (library);
}

void MIDISysEx::deleteFromLibrary (const juce::String& name)
{
    auto library = readLibrary();
    // An unknown name returns here, so the settings are not rewritten for nothing.
    if (! library.containsKey (name))
        return;
    library.remove (juce::StringRef (name));
    writeLibrary (library);
}

void MIDISysEx::addStateAttributes (const StateAttributeAdder& add)
{
    add ("sysExText", sysExText);
}

void MIDISysEx::setStateInformation (const void* data, int sizeInBytes)
{
    InternalPlugin::setStateInformation (data, sizeInBytes);
    // A state with another tag changes nothing here. If the attribute is missing, the current text
    // is the default and is simply parsed again.
    if (auto xml = BlockStateFormat::parse (data, sizeInBytes))
        if (xml->getTagName().equalsIgnoreCase (getStateTag()))
            setSysEx (xml->getStringAttribute ("sysExText", sysExText));
}

} // namespace deduvave

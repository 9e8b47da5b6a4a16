/*
 * Turns captured MIDI or text into bytes in memory and puts them on disk in one step. storable()
 * checks a message's bytes and swaps what a MIDI file can't hold for a text event; writeMidi()
 * does not call it, so the caller applies it while building the track. Both writers end in
 * writeWhole(), which replaces the target only after the temporary file proves complete.
 */
#include "blocks/curve_monitor/CaptureFile.h"

namespace deduvave
{

namespace
{
    bool dataBytesOnly (const juce::uint8* b, int from, int to) noexcept
    {
        for (int i = from; i < to; ++i)
            if (b[i] >= 0x80)
                return false;
        return true;
    }

    /** The length a status byte's message has, 0 when it varies or is not defined. */
    int lengthOf (int status) noexcept
    {
        // Below 0xf0 the status alone fixes the length; above, the system messages are listed by
        // hand.
        if (status < 0xf0)
            return juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) status);
        switch (status)
        {
            case 0xf1: case 0xf3:                         return 2;
            case 0xf2:                                    return 3;
            case 0xf6: case 0xf8: case 0xfa: case 0xfb:
            case 0xfc: case 0xfe:                         return 1;
            default:                                      return 0;
        }
    }

    bool isWellFormedMeta (const juce::uint8* b, int n) noexcept
    {
        if (n < 3 || b[0] != 0xff || b[1] >= 0x80 || b[1] == 0x2f)   // an end of track would end it early
            return false;
        int length = 0, i = 2;
        for (; i < n && i < 6; ++i)
        {
            // The length comes in groups of seven bits, high bit set on all but the last: 81 00
            // means 1 * 128 + 0, so such a message has 4 + 128 bytes.
            length = (length << 7) | (b[i] & 0x7f);
            if ((b[i] & 0x80) == 0)
                break;
        }
        return i < n && (b[i] & 0x80) == 0 && n == i + 1 + length;
    }

    juce::Result moveIntoPlace (juce::TemporaryFile& temp, const juce::File& file)
    {
        if (temp.overwriteTargetFileWithTemporary())
            return juce::Result::ok();
        return juce::Result::fail ("The file \"" + file.getFullPathName() + "\" could not be replaced; the one there before is unchanged.");
    }

    juce::Result cannotWrite (const juce::File& file)
    {
        return juce::Result::fail ("The file \"" + file.getFullPathName() + "\" could not be written; nothing was saved.");
    }
}

juce::MidiMessage CaptureFile::storable (const juce::MidiMessage& message)
{
    const auto* b = message.getRawData();
    const int n = message.getRawDataSize();
    const int status = n > 0 ? b[0] : 0;

    bool ok = false;
    // The last byte may be the closing F7 or plain data, so an unclosed dump passes too.
    if (status == 0xf0)
        ok = n >= 2 && dataBytesOnly (b, 1, n - 1) && (b[n - 1] == 0xf7 || b[n - 1] < 0x80);
    else if (status == 0xff)
        ok = isWellFormedMeta (b, n);
    else if (status >= 0x80)
        ok = lengthOf (status) == n && dataBytesOnly (b, 1, n);

    if (ok)
        return message;

    // An empty message also ends up here, with status 0. A note-on cut to 90 40 becomes "Not
    // storable: 90 40".
    const auto hex = juce::String::toHexString (b, n, 1).toUpperCase();
    return juce::MidiMessage::textMetaEvent (1, status == 0xff && n == 1 ? "MIDI Reset" : "Not storable: " + hex);
}

juce::Result CaptureFile::writeMidi (const juce::MidiMessageSequence& track, const juce::File& file)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarterNote);
    midi.addTrack (track);

    juce::MemoryOutputStream bytes;
    midi.writeTo (bytes, 1);
    return writeWhole (bytes.getMemoryBlock(), file);
}

juce::Result CaptureFile::writeText (const juce::String& text, const juce::File& file)
{
    // Reducing to LF first keeps an existing CR LF from turning into CR CR LF.
    const auto crlf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    const auto utf8 = crlf.toUTF8();
    // sizeInBytes() counts the closing null, which must not reach the file.
    return writeWhole (juce::MemoryBlock (utf8.getAddress(), utf8.sizeInBytes() - 1), file);
}

juce::Result CaptureFile::writeWhole (const juce::MemoryBlock& bytes, const juce::File& file)
{
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the size is checked and the file is moved.
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return cannotWrite (file);
        out.flush();
        if (out.getStatus().failed())
            return cannotWrite (file);
    }

    // A write the system cut short (a full disk, a size limit) is not always an error of the
    // stream: the size on disk tells.
    if (temp.getFile().getSize() != (juce::int64) bytes.getSize())
        return cannotWrite (file);
    return moveIntoPlace (temp, file);
}

} // namespace deduvave

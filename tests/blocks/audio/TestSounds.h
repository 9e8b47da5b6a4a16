#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>

namespace deduvave::test
{

/** Sound files of known content made by independent tools (sox, lame) in a temporary folder of
    this run: sines of a known frequency, level and length. */
class TestSounds
{
public:
    TestSounds()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-sounds-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TestSounds() { folder.deleteRecursively(); }

    /** Runs a command in the folder; fails the test when it does not end well. */
    bool run (const juce::String& command)
    {
        juce::ChildProcess process;
        const auto line = "cd '" + folder.getFullPathName() + "' && " + command;
        if (! process.start (juce::StringArray { "/bin/sh", "-c", line }))
        {
            ADD_FAILURE() << "could not start: " << command;
            return false;
        }
        const auto output = process.readAllProcessOutput();
        if (process.getExitCode() != 0)
        {
            ADD_FAILURE() << command << "\n" << output;
            return false;
        }
        return true;
    }

    /** A sine of `hz` at `level` for `seconds`, in the format the file name's extension says. */
    juce::File sine (const juce::String& name, double hz, double seconds, int rate, const juce::String& extra = {},
                     double level = 0.5)
    {
        auto f = folder.getChildFile (name);
        if (! f.existsAsFile())
        {
            if (name.endsWith (".mp3"))
                run ("sox -n -r " + juce::String (rate) + " -b 16 " + name + ".wav synth " + juce::String (seconds)
                     + " sine " + juce::String (hz) + " vol " + juce::String (level) + " " + extra
                     + " && lame --quiet -b 192 " + name + ".wav " + name);
            else
                run ("sox -n -r " + juce::String (rate) + " " + extra + " " + name + " synth " + juce::String (seconds)
                     + " sine " + juce::String (hz) + " vol " + juce::String (level));
        }
        return f;
    }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** A copy of a FLAC, Ogg Vorbis or MP3 file (by its extension) named `name`, whose header
        claims the sound is `frames` long (an MP3's frame count rounds it down to 1,152). The
        sound itself is left as it is, every checksum kept right. */
    juce::File claiming (const juce::File& source, const juce::String& name, juce::int64 frames)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (source.loadFileAsData (bytes)) << source.getFullPathName();
        auto* d = static_cast<juce::uint8*> (bytes.getData());
        const auto size = bytes.getSize();
        const auto putBig = [] (juce::uint8* at, juce::uint64 v, int n) { for (int i = n; --i >= 0; v >>= 8) at[i] = (juce::uint8) v; };
        const auto putLittle = [] (juce::uint8* at, juce::uint64 v, int n) { for (int i = 0; i < n; ++i, v >>= 8) at[i] = (juce::uint8) v; };
        const auto ext = source.getFileExtension();

        if (ext == ".flac")
        {
            // The stream information comes first: 36 bits of frames at byte 21 (low half) to 25.
            EXPECT_TRUE (size > 42 && std::memcmp (d, "fLaC", 4) == 0 && (d[4] & 0x7f) == 0);
            d[21] = (juce::uint8) ((d[21] & 0xf0) | ((juce::uint64) frames >> 32 & 0x0f));
            putBig (d + 22, (juce::uint64) frames, 4);
        }
        else if (ext == ".ogg")
        {
            // The last page's granule position is the length; its checksum covers the page.
            size_t page = size - 4;
            while (page > 0 && std::memcmp (d + page, "OggS", 4) != 0)
                --page;
            EXPECT_GT (page, 0u);
            putLittle (d + page + 6, (juce::uint64) frames, 8);
            putLittle (d + page + 22, 0, 4);
            juce::uint32 crc = 0;
            for (auto* p = d + page; p < d + size; ++p)
            {
                crc ^= (juce::uint32) *p << 24;
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
            }
            putLittle (d + page + 22, crc, 4);
        }
        else
        {
            // The first frame's "Info" (or "Xing") tag counts the frames when its flags say so.
            size_t tag = 0;
            while (tag + 12 < juce::jmin (size, (size_t) 4096) && std::memcmp (d + tag, "Info", 4) != 0 && std::memcmp (d + tag, "Xing", 4) != 0)
                ++tag;
            EXPECT_TRUE (tag + 12 < size && (d[tag + 7] & 1) != 0) << "no frame count in " << source.getFileName();
            putBig (d + tag + 8, (juce::uint64) (frames / 1152), 4);
        }

        auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    }

    juce::File folder;
};

/** The frequency of a signal by its upward zero crossings. */
inline double frequencyOf (const std::vector<float>& x, size_t from, size_t to, double rate)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < std::min (to, x.size()); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (double) (last - first) : 0.0;
}

} // namespace deduvave::test

#pragma once

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "support/BuildFolders.h"

namespace deduvave::test
{

/** Standard MIDI files made for this run by tests/blocks/timing/make_midi_files.py with
    python3-mido, an independent writer, in a temporary folder of their own: "type0", "type1",
    "truncated" and "tempo0". For the first two, the channel and SysEx events the file holds,
    with the seconds mido gives them. */
class MidiTestFiles
{
public:
    MidiTestFiles()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-midi-" + juce::Uuid().toString()))
    {
        juce::ChildProcess process;
        const auto script = test::sourceFolder().getChildFile ("tests/blocks/timing/make_midi_files.py");
        if (! process.start (juce::StringArray { "/usr/bin/python3", script.getFullPathName(), folder.getFullPathName() }))
        {
            ADD_FAILURE() << "cannot start python3";
            return;
        }
        const auto output = process.readAllProcessOutput();
        EXPECT_EQ (process.getExitCode(), 0u) << output;
    }

    ~MidiTestFiles() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name + ".mid"); }

    struct Expected
    {
        double seconds;
        std::vector<juce::uint8> bytes;
    };

    std::vector<Expected> events (const juce::String& name) const
    {
        std::vector<Expected> list;
        juce::StringArray lines;
        lines.addLines (folder.getChildFile (name + ".txt").loadFileAsString());
        for (auto& line : lines)
        {
            juce::StringArray tokens;
            tokens.addTokens (line, " ", {});
            if (tokens.size() < 2)
                continue;
            Expected e { tokens[0].getDoubleValue(), {} };
            for (int i = 1; i < tokens.size(); ++i)
                e.bytes.push_back ((juce::uint8) tokens[i].getHexValue32());
            list.push_back (e);
        }
        return list;
    }

private:
    juce::File folder;
};

} // namespace deduvave::test

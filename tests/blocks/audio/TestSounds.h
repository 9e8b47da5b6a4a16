#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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

#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace deduvave::test
{

/** A named pipe at `file`; nothing ever writes to it, so a plain open or read of it waits for ever. */
inline juce::File makeFifo (const juce::File& file)
{
    EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    return file;
}

/** A symbolic link at `file` to `target`, written as given (relative targets stay relative). */
inline juce::File makeLink (const juce::File& file, const juce::String& target)
{
    EXPECT_EQ (::symlink (target.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    return file;
}

} // namespace deduvave::test

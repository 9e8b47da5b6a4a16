/*
 * Checks how a folder or a web address is handed to the desktop's opener program. The tests put a
 * small script in the opener's place, which writes down the arguments it receives, and compare
 * that record with what was passed in. One argument in must give one line out, unchanged.
 */
#include "app/SystemOpener.h"

#include <gtest/gtest.h>

using namespace deduvave;

namespace system_opener_test
{

namespace
{
    /** A stand-in for the opener that writes the arguments it got, one a line, and ends. */
    struct RecordingOpener
    {
        RecordingOpener()
        {
            folder.createDirectory();
            // Written aside and renamed: the record appears whole or not at all.
            script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.getFullPathName() + ".part\"\n"
                                    "mv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n", false, false, "\n");
            script.setExecutePermission (true);
            // The program name is static and so shared by the whole process. While this object
            // lives each opening goes to the script; the destructor puts the usual name back for
            // later tests.
            SystemOpener::program = script.getFullPathName();
        }
        ~RecordingOpener()
        {
            SystemOpener::program = "xdg-open";
            folder.deleteRecursively();
        }
        juce::StringArray argumentsSeen()
        {
            // The opener runs as a process of its own, so the record may come after the call has
            // returned. This waits up to 1000 * 10 ms, 10 seconds; without a record the text is
            // empty and the comparison in the test fails.
            for (int i = 0; i < 1000 && ! record.existsAsFile(); ++i)
                juce::Thread::sleep (10);
            return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
        }
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-opener-" + juce::Uuid().toString());
        // Built from the folder, like the record below, so both must stay declared after it.
        juce::File script = folder.getChildFile ("opener.sh");
        juce::File record = folder.getChildFile ("arguments.txt");
    };
}

TEST (SystemOpener, APathReachesTheOpenerAsOneArgumentAndNoShellRunsIt)
{
    RecordingOpener opener;
    const auto trap = opener.folder.getChildFile ("ran");
    // A folder name a shell would run: quotes, $(...), backticks, a semicolon.
    const auto hostile = opener.folder.getChildFile ("My \"Plugins\" $(touch " + trap.getFullPathName() + ") `id`; x");
    // The folder has to exist, since openPath() turns down a path that does not, as the end of
    // this test shows.
    ASSERT_TRUE (hostile.createDirectory());

    ASSERT_TRUE (SystemOpener::openPath (hostile));
    // A path split at its spaces would give several lines, and one that a shell had expanded would
    // give other text; a single equal line rules out both.
    EXPECT_EQ (opener.argumentsSeen(), juce::StringArray { hostile.getFullPathName() });
    EXPECT_FALSE (trap.exists()) << "a shell ran the path";

    EXPECT_FALSE (SystemOpener::openPath (opener.folder.getChildFile ("missing")));
}

TEST (SystemOpener, OnlyPlainWebAddressesAreOpened)
{
    struct Case { const char* address; bool safe; };
    // An escaped space, %20, passes while a plain one does not. The scheme is matched without
    // regard to case, and a host is required: three slashes in a row leave it empty.
    const Case cases[] {
        { "https://example.org/downloads", true },
        { "http://example.org/a?b=c&d=e#f", true },
        { "HTTPS://example.org/%20x", true },
        { "ftp://example.org/", false },
        { "file:///etc/passwd", false },
        { "https://example.org/$(touch x)", false },
        { "https://example.org/`id`", false },
        { "https://example.org/a\"b", false },
        { "https://example.org/a b", false },
        { "https://example.org/\nrm", false },
        { "https:///nohost", false },
        { "javascript:alert(1)", false },
        { "", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (SystemOpener::isSafeWebAddress (c.address), c.safe) << c.address;

    RecordingOpener opener;
    // The refused address goes first. The record read afterwards must hold the second address and
    // nothing else.
    EXPECT_FALSE (SystemOpener::openWebAddress ("https://example.org/$(id)"));
    ASSERT_TRUE (SystemOpener::openWebAddress ("https://example.org/downloads?v=1.10.0"));
    EXPECT_EQ (opener.argumentsSeen(), juce::StringArray { "https://example.org/downloads?v=1.10.0" });
}

} // namespace system_opener_test

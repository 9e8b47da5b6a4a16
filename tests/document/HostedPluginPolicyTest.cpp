/*
 * Checks which hosted plug-ins HostedPluginPolicy lets the program create. Each test fills in
 * plug-in descriptions by hand and passes them, with a format, to mayCreate for a yes or no, or to
 * decide for the reason behind it; describe then turns such a decision into the user's message.
 * The answers draw on the format's own folders, a known-plug-in list and that list's blacklist.
 * The policy works on the caller's list itself, so an edit made after setKnownPluginList counts at
 * the next question.
 */
#include "document/HostedPluginPolicy.h"
#include "document/FakeHostedFormat.h"

#include <gtest/gtest.h>

using namespace deduvave;

TEST (HostedPluginPolicy, HostedPluginsOnlyFromTheFormatsStandardFoldersOrTheKnownList)
{
    juce::VST3PluginFormat vst3;
    HostedPluginPolicy policy;

    struct Case { const char* path; bool allowed; };
    // Three ".." climb from /usr/lib/vst3 to the root, so the fourth path really is /tmp/evil.vst3
    // although its text starts with a standard folder. "vst3x" shares only leading letters with
    // that folder, and the folder itself is not a plug-in inside it.
    const Case cases[] = {
        { "/usr/lib/vst3/ZamComp.vst3", true },
        { "/usr/local/lib/vst3/Some.vst3", true },
        { "/tmp/evil.vst3", false },
        { "/usr/lib/vst3/../../../tmp/evil.vst3", false },
        { "/usr/lib/vst3", false },
        { "/usr/lib/vst3x/Other.vst3", false },
        { "relative/ZamComp.vst3", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        juce::PluginDescription d;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = c.path;
        EXPECT_EQ (policy.mayCreate (d, vst3), c.allowed) << c.path;
    }

    juce::PluginDescription scanned;
    scanned.pluginFormatName = "VST3";
    scanned.fileOrIdentifier = "/opt/studio/Scanned.vst3";
    // No list is set yet and /opt/studio is no standard folder. The same description passes below,
    // so the list alone makes the difference.
    EXPECT_FALSE (policy.mayCreate (scanned, vst3));

    juce::KnownPluginList known;
    known.addType (scanned);
    policy.setKnownPluginList (&known);
    EXPECT_TRUE (policy.mayCreate (scanned, vst3));
}

TEST (HostedPluginPolicy, OurOwnFormatsAreAlwaysAllowed)
{
    EXPECT_TRUE (HostedPluginPolicy::isBuiltInFormat ("Internal"));
    EXPECT_TRUE (HostedPluginPolicy::isBuiltInFormat ("I/O"));
    // The match is case-sensitive.
    EXPECT_FALSE (HostedPluginPolicy::isBuiltInFormat ("internal"));
    EXPECT_FALSE (HostedPluginPolicy::isBuiltInFormat ("VST3"));

    test::FakeHostedFormat fake (juce::File ("/opt/fake-plugins"));
    HostedPluginPolicy policy;
    EXPECT_TRUE (policy.mayCreate (fake.describe ("Gain"), fake));

    // Only the path changes, so the refusal cannot come from the name or the format.
    auto elsewhere = fake.describe ("Gain");
    elsewhere.fileOrIdentifier = "/home/someone/Downloads/Gain.fake";
    EXPECT_FALSE (policy.mayCreate (elsewhere, fake));
}

TEST (HostedPluginPolicy, TheBlacklistRefusesAPluginHoweverAFileNamesIt)
{
    // A bundle the scan reached through a link, as a folder of links to installed plug-ins gives.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-policy-" + juce::Uuid().toString());
    const auto real = folder.getChildFile ("real/Linked.vst3"), link = folder.getChildFile ("links/Linked.vst3");
    // The link's parent folder must exist before the link can be made, and the rows below mean
    // nothing without the link, hence the asserts.
    ASSERT_TRUE (real.createDirectory() && link.getParentDirectory().createDirectory());
    ASSERT_TRUE (real.createSymbolicLink (link, true));

    juce::KnownPluginList known;
    known.addToBlacklist ("/usr/lib/vst3/Crashing.vst3");
    known.addToBlacklist ("urn:example:crashing");
    known.addToBlacklist (link.getFullPathName());

    // Declared before the policy, as is the list, so both outlive it: the callback holds this
    // array by reference.
    juce::StringArray asked;
    HostedPluginPolicy policy;
    policy.setKnownPluginList (&known, [&asked] (const juce::String& blacklisted)
    {
        asked.add (blacklisted);
        return blacklisted == "/usr/lib/vst3/Crashing.vst3" ? juce::String ("crashed (SIGSEGV) while processing audio and MIDI") : juce::String();
    });

    using Decision = HostedPluginPolicy::Decision;
    struct Case { const char* format; juce::String file; Decision expected; };
    // A path matches an entry after "..", "." and a trailing slash are resolved, through a link,
    // or from inside the bundle. Text that merely begins with an entry, such as "Crashing.vst3x"
    // or "crashing2", does not match.
    const Case cases[] = {
        { "VST3", "/usr/lib/vst3/Crashing.vst3", Decision::blacklisted },
        { "VST3", "/usr/lib/vst3/../vst3/./Crashing.vst3", Decision::blacklisted },
        { "VST3", "/usr/lib/vst3/Crashing.vst3/", Decision::blacklisted },
        { "VST3", "/usr/lib/vst3/Crashing.vst3/Contents/x86_64-linux/Crashing.so", Decision::blacklisted },
        { "VST3", real.getFullPathName(), Decision::blacklisted },
        { "VST3", "/usr/lib/vst3/Crashing.vst3x", Decision::allowed },
        { "VST3", "/usr/lib/vst3/Other.vst3", Decision::allowed },
        { "VST3", "/tmp/Crashing.vst3", Decision::missing },
        { "FakeHosted", "urn:example:crashing", Decision::blacklisted },
        { "FakeHosted", "urn:example:crashing2", Decision::missing },
    };

    juce::VST3PluginFormat vst3;
    test::FakeHostedFormat fake (folder);
    for (const auto& c : cases)
    {
        juce::PluginDescription d;
        d.name = "Crashing";
        d.pluginFormatName = c.format;
        d.fileOrIdentifier = c.file;
        // The two format classes are siblings, so one arm needs the cast to give the conditional a
        // common type.
        juce::AudioPluginFormat* format = juce::String (c.format) == "VST3" ? static_cast<juce::AudioPluginFormat*> (&vst3) : &fake;
        EXPECT_EQ (policy.decide (d, format), c.expected) << c.format << " " << c.file;
    }

    // Known to the list does not outweigh blacklisted: a known plug-in may be blacklisted later.
    juce::PluginDescription crashing;
    crashing.name = "Crashing";
    crashing.pluginFormatName = "VST3";
    crashing.fileOrIdentifier = "/usr/lib/vst3/../vst3/Crashing.vst3";
    known.addType (crashing);
    EXPECT_FALSE (policy.mayCreate (crashing, vst3));

    // The refusal names the plug-in and gives the reason kept for the entry as the blacklist holds it.
    asked.clear();
    EXPECT_EQ (policy.describe (Decision::blacklisted, crashing),
               "Refused plug-in: Crashing (/usr/lib/vst3/../vst3/Crashing.vst3): blacklisted by the plug-in scan, crashed (SIGSEGV)"
               " while processing audio and MIDI; clear it from the blacklist in \"Available Plugins\" to try it again");
    // The log was cleared just before, so a second lookup would show here as another line.
    EXPECT_EQ (asked.joinIntoString ("\n"), "/usr/lib/vst3/Crashing.vst3");

    juce::PluginDescription linked = crashing;
    linked.name = "Linked";
    linked.fileOrIdentifier = real.getFullPathName();
    // The callback returns an empty reason for this entry, so the comma and reason drop out of the
    // message.
    EXPECT_EQ (policy.describe (Decision::blacklisted, linked),
               "Refused plug-in: Linked (" + real.getFullPathName() + "): blacklisted by the plug-in scan;"
               " clear it from the blacklist in \"Available Plugins\" to try it again");
    // The text follows the decision passed in; describe does not decide again, as this plug-in is
    // still blacklisted.
    EXPECT_EQ (policy.describe (Decision::missing, linked), "Missing plug-in: Linked (" + real.getFullPathName() + ")");
    EXPECT_EQ (policy.describe (Decision::allowed, linked), "");

    // Taken off the blacklist, it is allowed again at once.
    known.removeFromBlacklist ("/usr/lib/vst3/Crashing.vst3");
    EXPECT_TRUE (policy.mayCreate (crashing, vst3));

    folder.deleteRecursively();
}

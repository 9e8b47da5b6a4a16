#include "document/HostedPluginPolicy.h"
#include "document/FakeHostedFormat.h"

#include <gtest/gtest.h>

using namespace deduvave;

TEST (HostedPluginPolicy, HostedPluginsOnlyFromTheFormatsStandardFoldersOrTheKnownList)
{
    juce::VST3PluginFormat vst3;
    HostedPluginPolicy policy;

    struct Case { const char* path; bool allowed; };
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
    EXPECT_FALSE (HostedPluginPolicy::isBuiltInFormat ("internal"));
    EXPECT_FALSE (HostedPluginPolicy::isBuiltInFormat ("VST3"));

    test::FakeHostedFormat fake (juce::File ("/opt/fake-plugins"));
    HostedPluginPolicy policy;
    EXPECT_TRUE (policy.mayCreate (fake.describe ("Gain"), fake));

    auto elsewhere = fake.describe ("Gain");
    elsewhere.fileOrIdentifier = "/home/someone/Downloads/Gain.fake";
    EXPECT_FALSE (policy.mayCreate (elsewhere, fake));
}

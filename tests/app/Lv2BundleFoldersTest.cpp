/*
 * Checks how plug-in URIs are read out of LV2 manifests, first from Turtle text held in memory and
 * then from manifest files below a search path. The first test feeds the parser different
 * spellings of the same statement; the second builds a temporary folder tree and looks at which
 * folders are taken as bundles.
 */
#include "app/Lv2BundleFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace deduvave;

namespace lv2_bundle_folders_test
{

TEST (Lv2BundleFolders, ManifestsNameTheirPluginsHoweverTheyWriteThem)
{
    struct Case { const char* name; const char* turtle; std::vector<std::string> uris; };
    const Case cases[] = {
        { "full URI, prefixed type", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:a:b> a lv2:Plugin ; lv2:binary <b.so> .", { "urn:a:b" } },
        { "type in full, subject on its own line", "<http://x.org/p>\n    a <http://lv2plug.in/ns/lv2core#Plugin> .", { "http://x.org/p" } },
        { "prefixed subject, Plugin second of two types",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix my: <http://my.org/plugins#> .\nmy:eq a lv2:EQPlugin , lv2:Plugin .", { "http://my.org/plugins#eq" } },
        { "relative subject", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<amp> a lv2:Plugin .", { "file:///b.lv2/amp" } },
        { "a UI and a preset are no plug-ins",
          "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
          "<urn:z#ui> a ui:X11UI .\n<urn:z> a lv2:Plugin .\n# <urn:commented> a lv2:Plugin .", { "urn:z" } },
    };

    for (const auto& c : cases)
    {
        const auto found = Lv2BundleFolders::pluginUrisInManifest (c.turtle, "file:///b.lv2/");
        std::vector<std::string> got;
        for (auto& uri : found)
            got.push_back (uri.toStdString());
        EXPECT_EQ (got, c.uris) << c.name;
    }
}

TEST (Lv2BundleFolders, OnlyTheBundlesOfTheFoldersCount)
{
    // The random part of the name keeps runs at the same time out of each other's folders.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-lv2-folders-" + juce::Uuid().toString());
    const auto write = [&folder] (const juce::String& bundle, const juce::String& uri)
    {
        const auto dir = folder.getChildFile (bundle);
        dir.createDirectory();
        dir.getChildFile ("manifest.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<" + uri + "> a lv2:Plugin .\n");
    };
    write ("a.lv2", "urn:test:a");
    write ("deeper/b.lv2", "urn:test:b");
    // This folder holds a valid manifest too, but its name does not end in .lv2, so urn:test:c
    // must not be found, while deeper/b.lv2 must be.
    write ("not-a-bundle", "urn:test:c");

    auto found = Lv2BundleFolders::pluginUris (juce::FileSearchPath (folder.getFullPathName()));
    // Sorted because the order in which folders are visited is not part of what is tested.
    found.sort (false);
    EXPECT_EQ (found.joinIntoString (" "), "urn:test:a urn:test:b");
    folder.deleteRecursively();
}

} // namespace lv2_bundle_folders_test

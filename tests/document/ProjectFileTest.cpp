#include "document/ProjectFile.h"
#include "document/RecentProjects.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

using namespace deduvave;

namespace
{
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-projectfile-" + juce::Uuid().toString());
};

std::unique_ptr<juce::XmlElement> bigProject (int filters)
{
    auto root = std::make_unique<juce::XmlElement> ("FILTERGRAPH");
    for (int i = 0; i < filters; ++i)
        root->createNewChildElement ("FILTER")->setAttribute ("uid", i);
    return root;
}
}

TEST (ProjectFile, ParsesOnlyFiltergraphRootsIgnoringCase)
{
    TempFolder tmp;
    struct Case { const char* text; bool accepted; };
    const Case cases[] = {
        { "<FILTERGRAPH/>", true },
        { "<filterGraph BPM=\"90\"/>", true },
        { "<FilterGraph><FILTER/></FilterGraph>", true },
        { "<FILTERGRAPHX/>", false },
        { "<OTHER/>", false },
        { "", false },
        { "just some text", false },
        { "<FILTERGRAPH><FILTER>", false },
    };

    for (const auto& c : cases)
    {
        auto f = tmp.folder.getChildFile ("p.ndg");
        ASSERT_TRUE (f.replaceWithText (c.text));
        EXPECT_EQ (ProjectFile::parseProject (f) != nullptr, c.accepted) << c.text;
    }
}

TEST (ProjectFile, WritesDeclarationCrlfAndReplacesTheOldFile)
{
    TempFolder tmp;
    auto f = tmp.folder.getChildFile ("song.ndg");
    ASSERT_TRUE (f.replaceWithText ("old"));

    EXPECT_TRUE (ProjectFile::writeXml (*bigProject (3), f).wasOk());
    const auto text = f.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<FILTER uid=\"2\"/>\r\n"));
    EXPECT_EQ (tmp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (tmp.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1); // no temporary left
}

TEST (ProjectFile, FailedWriteKeepsTheOldProjectIntact)
{
    TempFolder tmp;
    EXPECT_EQ (ProjectFile::writeXml (*bigProject (1), tmp.folder.getChildFile ("missing/song.ndg")).getErrorMessage(),
               "Couldn't write to the file");
    EXPECT_TRUE (ProjectFile::writeXml (*bigProject (1), tmp.folder).failed());

    // A file size limit makes the write fail part-way, as a full disk would (works as root too).
    auto f = tmp.folder.getChildFile ("song.ndg");
    ASSERT_TRUE (f.replaceWithText ("<FILTERGRAPH/>"));

    rlimit old {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
    auto* previousHandler = signal (SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 2000;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    const auto result = ProjectFile::writeXml (*bigProject (500), f);

    setrlimit (RLIMIT_FSIZE, &old);
    signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (result.getErrorMessage(), "Couldn't write to the file");
    EXPECT_EQ (f.loadFileAsString(), "<FILTERGRAPH/>");
    EXPECT_EQ (tmp.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

TEST (RecentProjects, FrontInsertionNoDuplicatesAtMostTen)
{
    juce::PropertySet settings;
    RecentProjects::addToFront (settings, "/p/a.ndg");
    RecentProjects::addToFront (settings, "/p/b.ndg");
    RecentProjects::addToFront (settings, "/p/a.ndg");
    EXPECT_EQ (settings.getValue ("recentFilterGraphFiles"), "/p/a.ndg\n/p/b.ndg");

    RecentProjects::addToFront (settings, "/p/A.ndg");
    EXPECT_EQ (RecentProjects::read (settings), juce::StringArray ({ "/p/A.ndg", "/p/a.ndg", "/p/b.ndg" }));

    for (int i = 0; i < 11; ++i)
        RecentProjects::addToFront (settings, "/p/" + juce::String (i) + ".ndg");

    const auto list = RecentProjects::read (settings);
    ASSERT_EQ (list.size(), 10);
    EXPECT_EQ (list[0], "/p/10.ndg");
    EXPECT_EQ (list[9], "/p/1.ndg");

    settings.setValue ("recentFilterGraphFiles", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
    EXPECT_EQ (RecentProjects::read (settings).size(), 10);
}

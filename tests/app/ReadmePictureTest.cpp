#include "MainWindowRig.h"
#include "support/BuildFolders.h"

namespace deduvave::test::readme_picture_test
{

/** The README's picture of the main window is the program's own drawing of the example project:
    DEDUVAVE_WRITE_DOCS=1 draws it anew into docs/images; otherwise the picture kept there must
    still be one of the window as it is drawn now (same size, and the README shows it). */
TEST (ReadmePicture, IsTheMainWindowWithTheExampleProject)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    const auto source = test::sourceFolder();
    const auto kept = source.getChildFile ("docs/images/main-window.png");
    EXPECT_TRUE (source.getChildFile ("README.md").loadFileAsString().contains ("(docs/images/main-window.png)"));

    TempSettings settings;
    auto window = showExampleProject (settings, { 1200, 720 });
    ASSERT_NE (window, nullptr);
    ASSERT_GE (window->getCanvas()->getBlocks().size(), 9);

    const auto shot = window->createComponentSnapshot (window->getLocalBounds());
    EXPECT_TRUE (writePng (shot, getPictureFolder().getChildFile ("readme-main-window.png")));

    if (juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_WRITE_DOCS", {}) == "1")
    {
        ASSERT_TRUE (writePng (shot, kept));
    }

    const auto picture = juce::ImageFileFormat::loadFrom (kept);
    ASSERT_TRUE (picture.isValid()) << "docs/images/main-window.png is missing or no picture";
    EXPECT_EQ (picture.getBounds(), shot.getBounds());

    window.reset();
    deliverPendingMessages();
}

} // namespace deduvave::test::readme_picture_test

// Folders and web pages handed to the desktop's opener as one argument each, never to a shell.
#include "app/DesktopLauncher.h"
#include "app/OpenerRecorder.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

TEST (DesktopLauncher, AFolderReachesTheOpenerAsOneArgumentAndNoShellRunsIt)
{
    OpenerRecorder opener;
    const auto trap = opener.folder.getChildFile ("ran");
    // A folder name a shell would run: quotes, $(...), backticks, a semicolon.
    const auto hostile = opener.folder.getChildFile ("My \"Plugins\" $(touch " + trap.getFullPathName() + ") `id`; x");
    ASSERT_TRUE (hostile.createDirectory());

    ASSERT_TRUE (DesktopLauncher::openFolder (hostile));
    EXPECT_EQ (opener.opened (10000), juce::StringArray { hostile.getFullPathName() });
    EXPECT_FALSE (trap.exists()) << "a shell ran the path";

    opener.forget();
    EXPECT_FALSE (DesktopLauncher::openFolder (opener.folder.getChildFile ("missing")));
    EXPECT_FALSE (DesktopLauncher::openWebAddress ("https://example.org/$(id)"));
    ASSERT_TRUE (DesktopLauncher::openWebAddress ("https://example.org/downloads?v=1.10.0"));
    EXPECT_EQ (opener.opened (10000), juce::StringArray { "https://example.org/downloads?v=1.10.0" })
        << "only the plain address started the opener";
}

} // namespace deduvave::test

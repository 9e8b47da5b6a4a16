#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/PluginHostApp.h"
#include "app/PluginScanChild.h"
#include "support/ThreadCheckFailures.h"

// One JUCE GUI context for the whole test process: the main thread is the
// message thread, and tests pump it with pumpMessages(). A failed thread check
// fails the test that caused it.
int main (int argc, char** argv)
{
    // Started as the program starts: a reader that went away gives a write an error, not a kill.
    deduvave::PluginHostApp::ignoreBrokenPipes();

    // The plug-in scans of the tests run their child processes through this executable.
    if (const auto exitCode = deduvave::PluginScanChild::runIfAsked (argc, argv))
        return *exitCode;

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::UnitTest::GetInstance()->listeners().Append (new deduvave::test::ThreadCheckFailures());
    return RUN_ALL_TESTS();
}

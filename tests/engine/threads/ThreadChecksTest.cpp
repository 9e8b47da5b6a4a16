#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/block/InternalPlugin.h"
#include "engine/threads/ThreadChecks.h"
#include "support/GraphHarness.h"
#include "support/TestBlock.h"
#include "support/ThreadCheckFailures.h"

using namespace deduvave;

TEST (ThreadChecks, AudioThreadMarkIsPerThreadAndScoped)
{
    EXPECT_FALSE (ScopedAudioThread::isAudioThread());
    {
        ScopedAudioThread mark;
        EXPECT_TRUE (ScopedAudioThread::isAudioThread());
        {
            ScopedAudioThread nested;
        }
        EXPECT_TRUE (ScopedAudioThread::isAudioThread());
        bool seenElsewhere = true;
        std::thread ([&] { seenElsewhere = ScopedAudioThread::isAudioThread(); }).join();
        EXPECT_FALSE (seenElsewhere);
    }
    EXPECT_FALSE (ScopedAudioThread::isAudioThread());
}

namespace
{
    // Every macro, each in the situation that breaks it. Tests run on the message thread.
    void audioHookUnmarked()       { DEDUVAVE_ASSERT_AUDIO_THREAD; }
    void messageApiInRender()      { const ScopedAudioThread mark; DEDUVAVE_ASSERT_NOT_AUDIO_THREAD; }
    void messageApiMarkedIsFine()  { const ScopedAudioThread mark; DEDUVAVE_ASSERT_MESSAGE_THREAD; DEDUVAVE_ASSERT_AUDIO_THREAD; }
    void unmarkedMessageIsFine()   { DEDUVAVE_ASSERT_MESSAGE_THREAD; DEDUVAVE_ASSERT_NOT_AUDIO_THREAD; }
}

TEST (ThreadChecks, AViolationOnTheTestThreadFailsTheTestAtItsSite)
{
    EXPECT_NONFATAL_FAILURE (audioHookUnmarked(), "must run on the audio thread, ran on the message thread");
    EXPECT_NONFATAL_FAILURE (messageApiInRender(), "must not run on the audio thread, ran on the message thread marked as audio thread");
    EXPECT_NONFATAL_FAILURE (audioHookUnmarked(), "ThreadChecksTest.cpp:");

    // The message thread marked as the audio thread passes both kinds of check.
    messageApiMarkedIsFine();
    unmarkedMessageIsFine();
}

namespace
{
    /** The failures that fn causes on this thread, each as its message. */
    template <typename Fn>
    juce::StringArray failuresOf (Fn&& fn)
    {
        ::testing::TestPartResultArray results;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter (::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            fn();
        }

        juce::StringArray messages;
        for (int i = 0; i < results.size(); ++i)
            messages.add (results.GetTestPartResult (i).message());
        return messages;
    }
}

TEST (ThreadChecks, AViolationOnAnotherThreadFailsTheTestThatCausedItWhenItEnds)
{
    auto* failures = test::ThreadCheckFailures::getInstance();
    ASSERT_NE (failures, nullptr);
    ASSERT_EQ (failures->getNumPending(), 0);

    // A block's frame run on a worker that never marked itself, and a device thread calling a
    // message-thread API: neither fails the test at once, as neither is on the test's thread.
    test::TestBlock block;
    std::thread ([&]
    {
        test::TestBlockIO io;
        block.processBlock (io.audio, io.midi, io.values);
    }).join();
    EXPECT_EQ (failures->getNumPending(), 1);

    // What the end of the test does; caught here so that this test itself passes.
    EXPECT_NONFATAL_FAILURE (failures->failPending(), "InternalPluginFrame.cpp:");
    EXPECT_EQ (failures->getNumPending(), 0);

    std::thread ([] { DEDUVAVE_ASSERT_MESSAGE_THREAD; }).join();
    EXPECT_NONFATAL_FAILURE (failures->failPending(), "must run on the message thread, ran on another thread");
}

TEST (ThreadChecks, TheFrameAndTheGraphCheckTheirCaller)
{
    test::GraphHarness h;
    auto& block = h.add<test::TestBlock>();
    h.prepare();

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto unmarked = failuresOf ([&] { h.graph.processBlock (buffer, midi); });
    ASSERT_EQ (unmarked.size(), 3) << unmarked.joinIntoString ("\n");
    EXPECT_TRUE (unmarked[0].contains ("AudioProcessorGraph.cpp"));
    EXPECT_TRUE (unmarked[1].contains ("GraphRenderSequence.cpp"));
    EXPECT_TRUE (unmarked[2].contains ("InternalPlugin.h"));   // the frame's graph path, inline in the render

    test::TestBlockIO io;
    EXPECT_NONFATAL_FAILURE (block.processBlock (io.audio, io.midi, io.values), "InternalPluginFrame.cpp");

    // Marked, they run without a word; and a message-thread API called from inside the render fails.
    EXPECT_TRUE (failuresOf ([&] { test::onAudioThread ([&] { h.graph.processBlock (buffer, midi); }); }).isEmpty());
    const auto inRender = failuresOf ([&] { test::onAudioThread ([&] { juce::MemoryBlock state; block.getStateInformation (state); }); });
    ASSERT_FALSE (inRender.isEmpty());
    EXPECT_TRUE (inRender[0].contains ("must not run on the audio thread"));
}

TEST (ThreadChecks, TheDefaultHandlerRecordsWithoutStoppingAndTheHandlerCanBeReplaced)
{
    const auto installed = ThreadChecks::getHandler();
    static std::atomic<int> calls { 0 };
    static ThreadChecks::Violation last;

    ThreadChecks::setHandler ([] (const ThreadChecks::Violation& v) { last = v; ++calls; });
    audioHookUnmarked();
    ThreadChecks::setHandler (installed);

    EXPECT_EQ (calls.load(), 1);
    EXPECT_EQ (last.rule, ThreadChecks::Rule::audioThread);
    EXPECT_TRUE (last.onMessageThread);
    EXPECT_FALSE (last.onAudioThread);
    EXPECT_TRUE (juce::String (last.file).endsWith ("ThreadChecksTest.cpp"));

    // Null brings back the application's handler: it returns at once, whatever the thread, and
    // logs each site once, from the message thread.
    struct Capture : juce::Logger
    {
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    } capture;

    juce::Logger::setCurrentLogger (&capture);
    ThreadChecks::setHandler (nullptr);
    EXPECT_EQ (ThreadChecks::getHandler(), &ThreadChecks::logOncePerSite);

    auto offThread = [] { const ScopedAudioThread mark; DEDUVAVE_ASSERT_NOT_AUDIO_THREAD; };
    std::thread (offThread).join();
    std::thread (offThread).join();
    EXPECT_TRUE (capture.lines.isEmpty());   // not written from the audio thread

    for (int i = 0; i < 3; ++i)
        audioHookUnmarked();

    ThreadChecks::flushLog();
    ThreadChecks::setHandler (installed);
    juce::Logger::setCurrentLogger (nullptr);

    auto linesWith = [&] (const char* text)
    {
        return std::count_if (capture.lines.begin(), capture.lines.end(), [&] (auto& line) { return line.contains (text); });
    };

    EXPECT_EQ (capture.lines.size(), 2) << capture.lines.joinIntoString ("\n");
    EXPECT_EQ (linesWith ("must not run on the audio thread, ran on the audio thread"), 1);
    EXPECT_EQ (linesWith ("must run on the audio thread, ran on the message thread"), 1);
}

#include "ui/windows/LoadingSplashScreen.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "look/LookTestSupport.h"

#include <thread>

namespace deduvave::test::loading_splash_screen_test
{

TEST (DesktopSplash, AWorkersLineWaitsForItsPaintAndOnlyTheTwelveNewestShow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    juce::WaitableEvent event;
    juce::Component::SafePointer<LoadingSplashScreen> splash (new LoadingSplashScreen ("Loading Deduvave Veduroz", event));
    EXPECT_EQ (splash->getWidth(), LoadingSplashScreen::pictureWidth);
    EXPECT_EQ (splash->getHeight(), LoadingSplashScreen::pictureHeight);
    EXPECT_TRUE (splash->isAlwaysOnTop());
    pumpMessages (50);   // the window maps: nothing in the program says it has

    // From a worker: the call returns only once the message thread has painted the line.
    std::atomic<bool> returned { false };
    std::thread worker ([&] { splash->reportProgress ("Initialising Deduvave Veduroz v1.5.3"); returned = true; });
    EXPECT_TRUE (pumpUntil ([&] { return returned.load(); }, 3000));
    worker.join();

    // On the message thread it runs the loop for a moment.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    splash->reportProgress ("Configuring audio/MIDI engine...");
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - before, 20.0);

    for (int i = 3; i <= 14; ++i)
        splash->reportProgress ("Line " + juce::String (i));
    EXPECT_EQ (splash->getLines().size(), 14);
    EXPECT_EQ (splash->getLines()[0], "Initialising Deduvave Veduroz v1.5.3");

    const auto shot = splash->createComponentSnapshot (splash->getLocalBounds());
    EXPECT_TRUE (writePng (shot, getPictureFolder().getChildFile ("splash.png")));

    // The text column starts at x = 264; the two oldest lines are gone, the newest is last.
    auto whiteIn = [&shot] (juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (shot.getPixelAt (x, y).getBrightness() > 0.9f)
                    return true;
        return false;
    };
    EXPECT_TRUE (whiteIn ({ 264, 22, 60, 13 })) << "the first line drawn, baseline 33";
    EXPECT_TRUE (whiteIn ({ 264, 22 + 11 * 15, 60, 13 })) << "the twelfth line drawn";
    EXPECT_FALSE (whiteIn ({ 264, 36 + 12 * 15, 60, 10 })) << "nothing below the twelfth";

    // A splash that can no longer paint (hidden) holds a worker only for the wait limit.
    splash->setVisible (false);
    pumpMessages (50);   // the hide reaches the screen: nothing in the program says it has
    event.reset();
    std::atomic<bool> lateReturned { false };
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::thread late ([&] { splash->reportProgress ("Loading plugins..."); lateReturned = true; });
    EXPECT_TRUE (pumpUntil ([&] { return lateReturned.load(); }, 5000));
    late.join();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3.0 * LoadingSplashScreen::waitLimitMs);
    delete splash.getComponent();
}

} // namespace deduvave::test

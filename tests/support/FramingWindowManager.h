#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "MessagePump.h"

namespace deduvave::test
{

/** A window manager with title bars (openbox) on the test display while it lives (the test
    display has none of its own), stopped by its process id at the end. Not running when the
    machine has none installed. Once built it manages the display: the windows shown after
    are framed. */
struct FramingWindowManager
{
    FramingWindowManager()
    {
        const juce::File openbox ("/usr/bin/openbox");
        if (! openbox.existsAsFile())
            return;

        // Openbox runs its start-up command once it manages the display.
        const auto ready = juce::File::createTempFile (".openbox-ready");
        running = process.start (juce::StringArray { openbox.getFullPathName(), "--sm-disable",
                                                     "--startup", "touch " + ready.getFullPathName().quoted ('\'') }, 0)
                  && pumpUntil ([&] { return ready.existsAsFile() || ! process.isRunning(); }, 10000)
                  && process.isRunning();
        ready.deleteFile();
    }

    ~FramingWindowManager()
    {
        if (process.isRunning())
            process.kill();
    }

    /** Whether it frames the window: the frame is known once it manages the window. */
    static bool frames (juce::Component& window)
    {
        return pumpUntil ([&]
        {
            auto* peer = window.getPeer();
            const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize {};
            return frame && frame->getTop() > 0;
        }, 10000);
    }

    /** Waits until the window stops moving (the manager answers each change in its own time). */
    static void settle (juce::Component& window)
    {
        auto last = window.getScreenBounds();
        int still = 0;
        pumpUntil ([&]
        {
            const auto now = window.getScreenBounds();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 20;
        }, 5000, 10);
    }

    juce::ChildProcess process;
    bool running = false;
};

} // namespace deduvave::test

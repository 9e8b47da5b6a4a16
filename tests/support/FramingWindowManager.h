#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "MessagePump.h"
#include "ServerInput.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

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
        if (resumer.joinable())
            resumer.join();
        if (process.isRunning())
            process.kill();
    }

    /** From now until the time has passed the manager answers nothing, as on a busy machine:
        a window shown meanwhile is framed and placed only after. */
    void answerLateFor (int ms)
    {
        if (resumer.joinable())
            resumer.join();
        const auto pid = ours (ServerInput::managerProcessId());
        if (! running || pid <= 0 || ::kill (pid, SIGSTOP) != 0)
            return;
        resumer = std::thread ([pid, ms]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
            ::kill (pid, SIGCONT);
        });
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

    /** Waits until the window is shown where the program believes it is, and stays there (the
        manager answers each change in its own time). On a busy machine the manager can take
        longer to frame and place a window than any stillness asked for, and a point aimed from
        the program's belief before then lands off by the frame, or beside the window. */
    static void settle (juce::Component& window)
    {
        const bool serverTells = ServerInput::isAvailable();
        juce::Rectangle<int> last;
        int still = 0;
        pumpUntil ([&]
        {
            const auto now = window.getScreenBounds();
            const bool shownThere = ! serverTells || ServerInput::placeOnScreen (window) == now;
            still = now == last && shownThere ? still + 1 : 0;
            last = now;
            return still >= 20;
        }, 5000, 10);
    }

    juce::ChildProcess process;
    bool running = false;

private:
    /** The process id when that process is the manager this one started, else 0. */
    static int ours (int pid)
    {
        std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
        std::string line;
        std::getline (stat, line);
        // After the name in brackets: the state, then the parent's id.
        const auto close = line.rfind (')');
        if (pid <= 0 || close == std::string::npos)
            return 0;
        std::istringstream rest (line.substr (close + 1));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        return parent == (int) ::getpid() ? pid : 0;
    }

    std::thread resumer;
};

} // namespace deduvave::test

#pragma once

#include "support/Installed.h"

#include "devices/JackCallThread.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace deduvave::test
{

/** A JACK server of the test's own (dummy driver, no real-time, 2 channels each way), which the
    test can freeze as a hung server would be, let go on, stop, and start again under the same
    name. Killed at the end. */
class TestJackServer
{
public:
    explicit TestJackServer (const juce::String& prefix = "deduvave-stuck-")
        : name (prefix + juce::String (getpid()))
    {
        start();
    }

    ~TestJackServer()
    {
        if (pid == 0)
            return;

        resume();
        // The helper's overdue calls finish once the server answers; then the server goes.
        JackCallThread::waitUntilIdle (10000);
        stop();
    }

    /** Starts the server (again); whyItCannotRun() says whether it came up. */
    void start()
    {
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init (&quiet);
        posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        const std::string server = name.toStdString();
        const char* args[] = { "jackd", "--no-realtime", "-n", server.c_str(), "-d", "dummy", "-r", "48000", "-p", "256", nullptr };
        whyNot.clear();

        if (posix_spawnp (&pid, "jackd", &quiet, nullptr, const_cast<char* const*> (args), environ) != 0)
        {
            pid = 0;
            whyNot = "jackd cannot be started (is it installed?)";
        }
        else if (std::system (("jack_wait -s '" + server + "' -w -t 10 >/dev/null 2>&1").c_str()) != 0)
        {
            whyNot = "jackd did not come up within 10 s";
        }

        posix_spawn_file_actions_destroy (&quiet);
    }

    /** Ends the server as its user would (a signal to quit), and waits until it is gone. */
    void stop()
    {
        if (pid == 0)
            return;

        kill (pid, SIGTERM);

        for (int i = 0; i < 100 && waitpid (pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));

        if (kill (pid, SIGKILL) == 0)
            waitpid (pid, nullptr, 0);

        pid = 0;
    }

    /** Empty when the server runs; else why the test cannot run. */
    const juce::String& whyItCannotRun() const { return whyNot; }

    void freeze()  { kill (pid, SIGSTOP); }
    void quit()    { kill (pid, SIGTERM); }
    void resume()  { kill (pid, SIGCONT); }

    const juce::String name;

private:
    pid_t pid = 0;
    juce::String whyNot;
};

#define SKIP_WITHOUT_SERVER(server) \
    DEDUVAVE_SKIP_UNLESS_INSTALLED ((server).whyItCannotRun().isEmpty(), (server).whyItCannotRun())

} // namespace deduvave::test

#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <functional>

namespace deduvave
{

/** A child program started from an argument vector: no shell ever reads the arguments, so
    text from outside (a URL, a folder name) cannot become a command. Unlike juce::ChildProcess
    it tells a crash (a signal) from an exit, and it reaps what it kills. The child's output
    goes to a file, or nowhere.

    One thread at a time per object. */
class SpawnedProcess
{
public:
    SpawnedProcess() = default;
    /** Kills a child that still runs, and reaps it. */
    ~SpawnedProcess();

    /** Starts arguments[0] (looked up on PATH when it has no slash) with the arguments. */
    bool start (const juce::StringArray& arguments, const juce::File& outputFile = {});

    enum class State { notStarted, running, exited, crashed };

    /** Looks without waiting. */
    State poll();

    /** Waits up to the time (-1: for ever), looking every few ms and giving up early when the
        predicate says so; returns the state at the end. */
    State waitFor (int timeoutMs, const std::function<bool()>& giveUp = {});

    /** SIGKILL, then reaps. */
    void kill();

    int getExitCode() const noexcept  { return exitCode; }
    int getSignal() const noexcept    { return signalNumber; }
    pid_t getPid() const noexcept     { return pid; }

    /** Starts a program whose end nobody waits for (a browser or file manager opener); a
        thread reaps it. False when it could not be started. */
    static bool launchDetached (const juce::StringArray& arguments);

private:
    pid_t pid = -1;
    State state = State::notStarted;
    int exitCode = -1, signalNumber = 0;

    JUCE_DECLARE_NON_COPYABLE (SpawnedProcess)
};

} // namespace deduvave

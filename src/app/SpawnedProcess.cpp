/*
 * Starts a child with posix_spawnp and follows it through waitpid. start() stores the pid and sets
 * the state to running; poll() moves on to exited or crashed once the child can be reaped, and
 * waitFor() repeats poll(). Once a child is reaped its pid may be reused by the system, so signals
 * and waits go out only while the state is running.
 */
#include "app/SpawnedProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

extern char** environ;

namespace deduvave
{

SpawnedProcess::~SpawnedProcess()
{
    if (state == State::running)
        kill();
}

bool SpawnedProcess::start (const juce::StringArray& arguments, const juce::File& outputFile)
{
    jassert (state != State::running);
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    // Everything the child needs is made before it exists: posix_spawn is safe in a process
    // with threads, where fork followed by allocation is not.
    std::vector<std::string> storage;
    for (auto& argument : arguments)
        storage.push_back (argument.toStdString());

    // These pointers lead into the strings of storage, so storage must be complete first: a later
    // push_back could move the strings. The closing null ends the list for posix_spawnp.
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    const std::string output = outputFile == juce::File() ? std::string ("/dev/null")
                                                           : outputFile.getFullPathName().toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after stdout is opened: stderr then shares its file offset, so the two streams append
    // to each other instead of overwriting.
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // The child starts with default signal handling, whatever this process set up.
    sigset_t all;
    sigfillset (&all);
    posix_spawnattr_setsigdefault (&attributes, &all);
    sigset_t none;
    sigemptyset (&none);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t child = -1;
    const int error = posix_spawnp (&child, argv[0], &actions, &attributes, argv.data(), environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    if (error != 0)
        return false;

    pid = child;
    state = State::running;
    exitCode = -1;
    signalNumber = 0;
    return true;
}

SpawnedProcess::State SpawnedProcess::poll()
{
    if (state != State::running)
        return state;

    int status = 0;
    // With WNOHANG the result is 0 while the child runs; neither branch below applies then and the
    // state stays running.
    const auto result = waitpid (pid, &status, WNOHANG);

    if (result == pid)
    {
        if (WIFEXITED (status))
        {
            exitCode = WEXITSTATUS (status);
            state = State::exited;
        }
        else if (WIFSIGNALED (status))
        {
            signalNumber = WTERMSIG (status);
            state = State::crashed;
        }
    }
    else if (result < 0)
    {
        // signalNumber stays 0 here, which tells a lost child from one ended by a signal.
        state = State::crashed;   // lost: someone else reaped it
    }

    return state;
}

SpawnedProcess::State SpawnedProcess::waitFor (int timeoutMs, const std::function<bool()>& giveUp)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (poll() == State::running)
    {
        // The unsigned difference survives a wrap of the counter: from 0xFFFFFFF0 to 0x10 gives 32
        // ms. A timeout of 0 still polls once.
        if (timeoutMs >= 0 && juce::Time::getMillisecondCounter() - start >= (juce::uint32) timeoutMs)
            break;
        if (giveUp && giveUp())
            break;
        juce::Thread::sleep (5);
    }

    return state;
}

void SpawnedProcess::kill()
{
    if (state != State::running)
        return;

    ::kill (pid, SIGKILL);
    int status = 0;
    waitpid (pid, &status, 0);
    signalNumber = SIGKILL;
    state = State::crashed;
}

bool SpawnedProcess::launchDetached (const juce::StringArray& arguments)
{
    auto process = std::make_shared<SpawnedProcess>();
    if (! process->start (arguments))
        return false;

    // The lambda's shared pointer keeps the object alive until the child is reaped. Setting the
    // state to exited before that pointer goes keeps the destructor from signalling a pid that is
    // no longer ours.
    std::thread ([process]
    {
        int status = 0;
        waitpid (process->pid, &status, 0);
        process->state = State::exited;
    }).detach();

    return true;
}

} // namespace deduvave

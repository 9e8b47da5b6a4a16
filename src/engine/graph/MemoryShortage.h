#pragma once

#include <new>

namespace deduvave
{

/** What work posted to the message loop does when memory runs out in it. An exception that
    leaves a posted call ends the program, so the work is caught where it was posted: what it
    would have changed stays as it was, the log says why in the program's words, and the caller
    decides whether to try again later. Message thread. */
struct MemoryShortage
{
    /** What the program says wherever memory ran out; an open that runs short says it too. */
    static constexpr const char* text = "The project needs more memory than there is";

    /** Runs the work; when it runs out of memory, logs "<what>: <text><consequence>" and
        returns false. Nothing escapes: a second shortage while logging is swallowed. */
    template <typename Work>
    static bool guard (const char* what, const char* consequence, Work&& work) noexcept
    {
        try
        {
            work();
            return true;
        }
        catch (const std::bad_alloc&)
        {
            report (what, consequence);
            return false;
        }
    }

    /** Logs the line guard() logs; a log that cannot be written is left out. */
    static void report (const char* what, const char* consequence) noexcept;
};

} // namespace deduvave

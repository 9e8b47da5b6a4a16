#pragma once

#include <juce_events/juce_events.h>

namespace deduvave
{

/** Where the scripts' hand-overs to the message thread are picked up, and the one lock-free
    "is this the message thread" check they share.

    What a script leaves for the message thread while it runs elsewhere (print lines and errors
    from plugin_processBlock, refused host controls) is raised in atomic flags and picked up by a
    function the message thread runs. The scripting layer has no poll of its own that rides on the
    main window's frames: the application installs its frame poll here, once, as it makes its
    first main window. The poll runs the clients on the window's frames while one shows (no timer
    of its own then) and on its own timer while none does. A program without one (tests, headless
    tools) has no poll here: each user then keeps a juce::Timer of its own.

    Threads: install() and noteMessageThread() on the message thread; getPoll() and
    isMessageThread() on any (they take no lock, as asking the MessageManager would). */
class ScriptHandOver
{
public:
    /** Looks at its flags and acts on what was raised; true when it found anything. Message thread. */
    using Client = bool (*)();

    /** The application's frame poll. Its calls come from the message thread. */
    struct Poll
    {
        virtual ~Poll() = default;
        /** Runs the client on every poll from now on (once; adding it again does nothing). */
        virtual void addClient (Client) = 0;
        /** Counts a user of the poll: while any is counted the poll runs, on its own timer when
            no window's frames drive it. */
        virtual void retain() = 0;
        virtual void release() = 0;
    };

    /** Installs the poll for the program's life (it is never destroyed) and notes the message
        thread. Installing the same poll again does nothing. */
    static void install (Poll&);

    /** The installed poll, or null. */
    static Poll* getPoll() noexcept;

    /** Notes the MessageManager's thread (the calling thread while there is none). Called by
        install() and by the scripts' hand-overs as they are made. */
    static void noteMessageThread() noexcept;

    /** Whether the caller runs on the message thread last noted. */
    static bool isMessageThread() noexcept;

private:
    ScriptHandOver() = delete;
};

} // namespace deduvave

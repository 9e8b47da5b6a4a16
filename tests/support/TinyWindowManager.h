#pragma once

#include <juce_core/juce_core.h>

namespace deduvave::test
{

/** A window manager as small as can be, for tests of what only shows under one: while it
    lives, the X server hands it the program's requests to map, move and resize its windows,
    and it carries them out a moment later, as a real manager does, giving a newly mapped
    window the keyboard focus. Menus, tooltips and other windows that bypass managers are left
    alone. It runs on a thread of its own, with a connection of its own; inactive when there is
    no display or another manager runs. */
class TinyWindowManager
{
public:
    /** The delay stands for the time a real manager takes (frames, placement) before a window
        it is asked to show or change is shown or changed. */
    explicit TinyWindowManager (int delayMs = 100);
    ~TinyWindowManager();

    /** Whether it manages the display's windows. */
    bool isActive() const noexcept   { return active; }

private:
    void run();

    std::atomic<bool> active { false }, stopping { false };
    const int delayMs;
    std::unique_ptr<std::thread> thread;
    juce::WaitableEvent started;

    JUCE_DECLARE_NON_COPYABLE (TinyWindowManager)
};

} // namespace deduvave::test

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace deduvave
{
class MainHostWindow;

/** The host controls a script calls off the message thread (from plugin_processBlock, on the
    audio thread), handed to the message thread without allocating, locking or touching a window.

    A call becomes one fixed record in a preallocated lock-free queue (any number of threads may
    push; the message thread alone takes). Texts are copied into the record's fixed arrays; a text
    that does not fit is refused, never cut, and so is a record that finds the queue full: both
    counted, and told to the calling script's log. The message thread takes the records on the
    main window's frames (a client of the HandOverPoll, one atomic load a frame while nothing was
    asked) and hands each to the applier only while its window is still on the desktop and not
    quitting, and only if no main window was deleted since it was queued (so that a new window
    at a deleted one's address never gets its records); a record for a window that went is
    dropped, counted, and the window never touched.

    The applier is the host controls' own message-thread code, installed with each main window. */
class ScriptHostRequests final : private juce::ComponentListener
{
public:
    static constexpr int capacity = 64;          // a power of two
    static constexpr int maxNameBytes = 128;     // a block type, a property or a preset name, with its 0
    static constexpr int maxValueBytes = 512;    // a property's value, with its 0

    enum class Kind : std::uint8_t
    {
        addBlock, addBlockAt, deleteBlock, deleteSelected, addRouting, removeRouting, setProperty,
        invokeMenuCommand, loadPresetByIndex, loadPresetByName, showEditor, setBpm,
        transportStart, transportStop, transportPause, transportRewind
    };

    /** One call, with its arguments; what a kind does not use stays 0. */
    struct Request
    {
        Kind kind = Kind::deleteSelected;
        MainHostWindow* window = nullptr;   // only compared off the message thread
        std::uint32_t windowsDeleted = 0;   // stamped by push()
        std::uint32_t node = 0, otherNode = 0;
        std::int32_t first = 0, second = 0;
        double number = 0.0;
        bool flag = false;
        char name[maxNameBytes] {};
        char value[maxValueBytes] {};
    };

    using Applier = void (*) (MainHostWindow&, const Request&);

    /** The one queue of the program; never destroyed. */
    static ScriptHostRequests& get() noexcept;

    /** Message thread, for each main window as it is made: installs the applier and the
        pick-up on the HandOverPoll, hands the scripting layer that poll (which notes the message
        thread, see ScriptHandOver::isMessageThread), and watches for the window's deletion. */
    void install (Applier, MainHostWindow&);

    //==============================================================================
    // any thread
    /** Copies a text into a record's array; false, the array left empty, when it does not fit. */
    template <std::size_t size>
    static bool copyText (char (&into)[size], const char* text) noexcept   { return copyText (into, size, text); }

    /** Queues a record; false when it was refused (counted with the text refusals apart). */
    bool push (const Request&) noexcept;
    /** Counts a call refused because a text did not fit. */
    void refuseForText() noexcept;

    //==============================================================================
    // message thread
    /** Takes every queued record; whether there was any. The HandOverPoll's client. */
    static bool pickUp();

    int getRefusedForFull() const noexcept       { return refusedForFull.load (std::memory_order_relaxed); }
    int getRefusedForText() const noexcept       { return refusedForText.load (std::memory_order_relaxed); }
    int getDroppedForGoneWindow() const noexcept { return droppedForGoneWindow.load (std::memory_order_relaxed); }

private:
    ScriptHostRequests() noexcept;

    static bool copyText (char* into, std::size_t size, const char* text) noexcept;
    bool pop (Request&) noexcept;
    static bool isLiveWindow (MainHostWindow*);
    void componentBeingDeleted (juce::Component&) override;

    struct Cell
    {
        std::atomic<std::size_t> sequence { 0 };
        Request request;
    };

    std::array<Cell, capacity> cells;
    std::atomic<std::size_t> pushAt { 0 }, popAt { 0 };
    std::atomic<bool> raised { false };
    std::atomic<Applier> applier { nullptr };
    std::atomic<int> refusedForFull { 0 }, refusedForText { 0 }, droppedForGoneWindow { 0 };
    std::atomic<std::uint32_t> windowsDeleted { 0 };

    JUCE_DECLARE_NON_COPYABLE (ScriptHostRequests)
};

} // namespace deduvave

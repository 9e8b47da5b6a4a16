#pragma once

#include <juce_events/juce_events.h>

#include "scripting/lua/ScriptPickUp.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace deduvave
{

/** What one block's scripts print ("print", "println"): the thread that evaluates (the audio
    thread) keeps the text in fixed storage, and the message thread writes it out, to the
    standard output unless told otherwise. Writing there from the audio thread would be a
    system call that may block.

    A print is handed over whole or not at all: one that finds too little room (the message
    thread has not caught up, or the text is longer than the room) is dropped and counted, and
    its formatting stops there, so a print costs at most the room's worth of work. The message
    thread writes a line with the count of a run of dropped prints where the gap is.

    What is left is picked up on the application's frame poll (ScriptHandOver), on the first
    frame after it was left; in a program without that poll, on a juce::Timer of its own every
    `ownTimerMs` (ScriptPickUp).

    Threads: construction, destruction and flush() on the message thread; begin(), append() and
    end() on the one thread that evaluates, never allocating, locking or waiting. */
class ScriptPrints
{
public:
    /** Bytes waiting at most: some hundred lines a pass. */
    static constexpr int capacity = 16384;
    static constexpr int ownTimerMs = ScriptPickUp<ScriptPrints>::ownTimerMs;

    ScriptPrints();
    ~ScriptPrints();

    //==============================================================================
    // the evaluating thread
    /** Starts the text of one print. */
    void begin() noexcept;

    /** Adds to it; false once it no longer fits (the print will be dropped). */
    bool append (const char* text, std::size_t length) noexcept;

    /** Hands the print over, or counts it dropped when it did not fit. */
    void end() noexcept;

    /** Prints dropped so far. Any thread. */
    std::uint32_t getDropped() const noexcept   { return dropped.load (std::memory_order_relaxed); }

    /** Bytes handed over and not written out yet. Any thread. */
    int getNumWaiting() const noexcept          { return fifo.getNumReady(); }

    //==============================================================================
    // message thread
    /** Where the text goes (the standard output by default); called with whole prints. */
    std::function<void (const juce::String&)> destination;

    /** Writes out what was printed, and the count of a run of drops; whether there was any. */
    bool flush();

    /** Flushes every instance that has something: the frame poll's client. */
    static bool pickUpAll();

    /** "3 printed texts were lost: the script printed faster than they could be written out" */
    static juce::String lostLine (std::uint32_t count);

private:
    friend class ScriptPickUp<ScriptPrints>;
    void lookOnOwnTimer();
    void raiseLeft() noexcept   { raise(); }
    void raise() noexcept;

    juce::AbstractFifo fifo { capacity };
    juce::HeapBlock<char> storage { (size_t) capacity };

    // The print being made: its place in the storage, and how much of it was written.
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0, written = 0;
    bool overflowed = false;

    std::atomic<std::uint32_t> dropped { 0 };
    std::atomic<bool> raised { false };
    std::uint32_t droppedTold = 0;   // message thread
    ScriptPickUp<ScriptPrints> pickUp { *this };   // last: it may look at all of the above

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptPrints)
};

} // namespace deduvave

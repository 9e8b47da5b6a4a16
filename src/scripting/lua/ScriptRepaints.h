#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "scripting/lua/ScriptHandOver.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace deduvave
{

/** One script's repaints asked for off the message thread (plugin_processBlock calling
    Component_repaint), handed to the message thread without allocating, locking or touching a
    component there.

    A request names a component by its entry in a fixed table of the components the script was
    handed (its custom GUI panel, the components of its mouse and key events), with the entry's
    generation: the message thread takes an entry back when its component is deleted, so a
    request for a component that went is dropped at the pick-up and the component never touched.
    Requests for one component unite in its entry (the union of the areas, or the whole of it),
    so a flood never overflows; a component without an entry (never handed over, or the table was
    full) falls back to repainting the whole panel, counted, which repaints what lies on it too.

    The pick-up runs on the message thread: pickUpAll() is a client of the HandOverPoll, which the
    panel's owner installs, so it rides on the main window's frames and costs one atomic load a
    frame while nothing was asked.

    Threads: the table and the pick-up on the message thread; request() and the
    sizes from the thread that runs the script (one at a time: the script's interpreter lock). */
class ScriptRepaints final : private juce::ComponentListener
{
public:
    /** Entries, the panel's included. */
    static constexpr int capacity = 8;

    ScriptRepaints();
    ~ScriptRepaints() override;

    //==============================================================================
    // message thread
    /** The script's custom GUI panel (entry 0, where requests for unknown components go), or null. */
    void setPanel (juce::Component* panel);
    /** Gives a component handed to the script an entry (nothing when it has one or none is free). */
    void add (juce::Component* component);

    /** Repaints what was asked for since the last pick-up; whether anything was. */
    bool pickUp();
    /** Picks up every script's requests: the HandOverPoll's client. */
    static bool pickUpAll();

    //==============================================================================
    // the script's thread
    /** Asks for a repaint of the area (or the whole) of a component. Never allocates or waits. */
    void request (const juce::Component* component, std::optional<juce::Rectangle<int>> area) noexcept;

    /** The size of a component with an entry, as the message thread last saw it; 0 for others. */
    int widthOf (const juce::Component* component) noexcept;
    int heightOf (const juce::Component* component) noexcept;

    //==============================================================================
    /** While one is in scope on a thread, the Component_ exports made there go to its repaints. */
    class ScopedCurrent
    {
    public:
        explicit ScopedCurrent (ScriptRepaints& r) noexcept : previous (current)  { current = &r; }
        ~ScopedCurrent() noexcept                                               { current = previous; }

    private:
        ScriptRepaints* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedCurrent)
    };

    /** The repaints in scope on this thread when it is not the message thread (where a call
        acts at once), or null. Takes no lock, as asking the MessageManager would. */
    static ScriptRepaints* getCurrentOffMessageThread() noexcept
    {
        return current != nullptr && ! ScriptHandOver::isMessageThread() ? current : nullptr;
    }

    /** Requests for components without an entry, sent to the whole panel. */
    int getPanelFallbacks() const noexcept   { return panelFallbacks.load (std::memory_order_relaxed); }
    /** Requests dropped at the pick-up because their component had gone (or, for the panel's
        entry, there was no panel). */
    int getDroppedForGone() const noexcept   { return droppedForGone.load (std::memory_order_relaxed); }
    /** Requests made off the message thread with no script in scope: nothing could take them. */
    static int getUnrouted() noexcept;
    static void countUnrouted() noexcept;

private:
    struct Entry
    {
        std::atomic<juce::Component*> component { nullptr };   // written on the message thread only
        std::atomic<std::uint32_t> generation { 0 };             // changes whenever `component` does
        std::atomic<std::uint32_t> requestGeneration { 0 };      // the generation the pending area was asked for
        std::atomic<std::uint64_t> pending;                      // a packed area, or none
        std::atomic<int> width { 0 }, height { 0 };
    };

    void assign (Entry&, juce::Component*);
    void release (Entry&);
    Entry* find (const juce::Component*, std::uint32_t& generation) noexcept;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component&) override;

    std::array<Entry, capacity> entries;
    std::atomic<bool> raised { false };
    std::atomic<int> panelFallbacks { 0 }, droppedForGone { 0 };

    static inline thread_local ScriptRepaints* current = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScriptRepaints)
};

} // namespace deduvave

/*
 * Gathers repaint requests as packed areas and turns them into component repaints on the message
 * thread. Entry 0 holds the panel and the others hold further components; request() unites its
 * area into the matching entry's pending word, then raises the flags that lead pickUpAll() to
 * pickUp(). A request touches only atomics and compares component pointers without following them.
 * Each entry's generation changes when its component does, so an area left for an earlier
 * component is dropped rather than painted on its successor.
 */
#include "scripting/lua/ScriptRepaints.h"
#include "scripting/lua/ScriptHandOverList.h"

#include <algorithm>
#include <limits>

namespace deduvave
{
namespace
{
    // An area as four 16-bit edges in one word, so that requests unite with a compare-and-swap.
    // "None" has its edges crossed, so it is the union's neutral element; "whole" spans every
    // coordinate a component can have here, and the repaint cuts it to the component.
    using Edge = std::int16_t;
    constexpr int lowestEdge = std::numeric_limits<Edge>::min();
    constexpr int highestEdge = std::numeric_limits<Edge>::max();

    struct Edges { int left, top, right, bottom; };

    // The step through 16 unsigned bits keeps a negative edge from spreading its sign over the
    // others: -1 becomes 0xFFFF in its own quarter.
    constexpr std::uint64_t pack (Edges e) noexcept
    {
        return (std::uint64_t) (std::uint16_t) e.left
             | (std::uint64_t) (std::uint16_t) e.top << 16
             | (std::uint64_t) (std::uint16_t) e.right << 32
             | (std::uint64_t) (std::uint16_t) e.bottom << 48;
    }

    // The cast back to Edge restores the sign, so 0xFFFF reads as -1 again.
    constexpr Edges unpack (std::uint64_t word) noexcept
    {
        return { (Edge) (std::uint16_t) word, (Edge) (std::uint16_t) (word >> 16),
                 (Edge) (std::uint16_t) (word >> 32), (Edge) (std::uint16_t) (word >> 48) };
    }

    // Uniting with a left edge of 10 gives min (32767, 10) = 10, and likewise for the other edges.
    constexpr Edges noEdges { highestEdge, highestEdge, lowestEdge, lowestEdge };
    constexpr Edges wholeEdges { lowestEdge, lowestEdge, highestEdge, highestEdge };
    constexpr std::uint64_t noArea = pack (noEdges);
    constexpr std::uint64_t wholeArea = pack (wholeEdges);

    // The result is the bounding box, gaps included: 0..10 and 50..60 on both axes give 0..60.
    constexpr std::uint64_t unite (std::uint64_t a, std::uint64_t b) noexcept
    {
        const auto x = unpack (a), y = unpack (b);
        return pack ({ std::min (x.left, y.left), std::min (x.top, y.top), std::max (x.right, y.right), std::max (x.bottom, y.bottom) });
    }

    /** The packed request: none for an empty area, the whole for none or one past 16 bits. */
    std::uint64_t packedRequest (std::optional<juce::Rectangle<int>> area) noexcept
    {
        if (! area.has_value())
            return wholeArea;
        if (area->isEmpty())
            return noArea;
        // Summed in 64 bits, as position plus size could overflow an int.
        const auto right = (juce::int64) area->getX() + area->getWidth();
        const auto bottom = (juce::int64) area->getY() + area->getHeight();
        // Both limits are excluded, so a real area never packs to the same word as noArea or
        // wholeArea.
        const auto fits = [] (juce::int64 v) { return v > lowestEdge && v < highestEdge; };
        if (! (fits (area->getX()) && fits (area->getY()) && fits (right) && fits (bottom)))
            return wholeArea;
        return pack ({ area->getX(), area->getY(), (int) right, (int) bottom });
    }

    using AllScriptRepaints = ScriptHandOverList<ScriptRepaints>;

    std::atomic<int> unroutedRequests { 0 };
}

ScriptRepaints::ScriptRepaints()
{
    ScriptHandOver::noteMessageThread();
    // A zero word would not do: it is an area at the origin, which pickUp() would not skip and
    // which would stretch later unions to 0, 0.
    for (auto& e : entries)
        e.pending.store (noArea);

    AllScriptRepaints::get().add (this);
}

ScriptRepaints::~ScriptRepaints()
{
    // Also takes this object off the components' listener lists, so none calls it once it is gone.
    for (auto& e : entries)
        release (e);

    AllScriptRepaints::get().remove (this);
}

// Sizes and generation are stored before the component, so a request that finds the component also
// finds the values that belong to it.
void ScriptRepaints::assign (Entry& e, juce::Component* component)
{
    release (e);
    if (component == nullptr)
        return;
    e.width.store (component->getWidth());
    e.height.store (component->getHeight());
    e.generation.fetch_add (1);
    e.component.store (component);
    // Brings the resize and deletion callbacks that keep the entry's sizes current and empty it in
    // time.
    component->addComponentListener (this);
}

void ScriptRepaints::release (Entry& e)
{
    auto* component = e.component.exchange (nullptr);
    if (component == nullptr)
        return;
    // After the component: a request that found it before now carries the old generation.
    e.generation.fetch_add (1);
    // What was asked for the old component goes with it; a late request that still lands here is
    // caught by its generation in pickUp().
    e.pending.store (noArea);
    e.width.store (0);
    e.height.store (0);

    // Listening still when another entry holds it too (it never does: add() looks first).
    if (std::none_of (entries.begin(), entries.end(), [component] (const Entry& other) { return other.component.load() == component; }))
        component->removeComponentListener (this);
}

void ScriptRepaints::setPanel (juce::Component* panel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (entries[0].component.load() == panel)
        return;
    // A panel that was an event's component moves to entry 0.
    for (size_t i = 1; i < entries.size(); ++i)
        if (panel != nullptr && entries[i].component.load() == panel)
            release (entries[i]);
    // A null panel just empties entry 0.
    assign (entries[0], panel);
}

// When no entry is free the component gets none, and its requests then repaint the whole panel.
void ScriptRepaints::add (juce::Component* component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (component == nullptr)
        return;
    // Entry 0 is searched too, so the panel never takes a second entry.
    for (const auto& e : entries)
        if (e.component.load() == component)
            return;
    for (size_t i = 1; i < entries.size(); ++i)
    {
        if (entries[i].component.load() == nullptr)
        {
            assign (entries[i], component);
            return;
        }
    }
}

// Null when the component has no entry or leaves it during the look; the generation counts only
// with a non-null result.
ScriptRepaints::Entry* ScriptRepaints::find (const juce::Component* component, std::uint32_t& generation) noexcept
{
    if (component == nullptr)
        return nullptr;
    for (auto& e : entries)
    {
        if (e.component.load() != component)
            continue;
        generation = e.generation.load();
        // Still the same after the generation: the two belong together.
        if (e.component.load() == component)
            return &e;
    }
    return nullptr;
}

void ScriptRepaints::request (const juce::Component* component, std::optional<juce::Rectangle<int>> area) noexcept
{
    if (component == nullptr)
        return;

    std::uint32_t generation = 0;
    auto* found = find (component, generation);
    auto word = packedRequest (area);
    if (found == nullptr)
    {
        // Not one of ours: repainting the whole panel repaints what lies on it.
        panelFallbacks.fetch_add (1, std::memory_order_relaxed);
        found = &entries[0];
        generation = found->generation.load();
        // The area was in the coordinates of a component with no entry, so it cannot be placed on
        // the panel. Without a panel the request is dropped at the pick-up.
        word = wholeArea;
    }
    if (word == noArea)
        return;

    auto& e = *found;
    // Stored before the area, so a pick-up that finds the area does not compare a generation older
    // than this request's.
    e.requestGeneration.store (generation);
    // A failed exchange reloads the word and unites again, so areas from requests running at the
    // same time are all kept.
    for (auto seen = e.pending.load(); ! e.pending.compare_exchange_weak (seen, unite (seen, word));)
    {
    }
    // Raised after the area: a pick-up that lowers the flags first then finds the area.
    raised.store (true);
    AllScriptRepaints::get().raise();
}

// Reads the size kept in the entry, not the component, which may be changing on the message
// thread; 0 when it has no entry.
int ScriptRepaints::widthOf (const juce::Component* component) noexcept
{
    std::uint32_t generation = 0;
    const auto* e = find (component, generation);
    return e != nullptr ? e->width.load (std::memory_order_relaxed) : 0;
}

int ScriptRepaints::heightOf (const juce::Component* component) noexcept
{
    std::uint32_t generation = 0;
    const auto* e = find (component, generation);
    return e != nullptr ? e->height.load (std::memory_order_relaxed) : 0;
}

// True means a request had been raised, even if each area turned out to be dropped. The flag is
// lowered before the areas are read, so a request arriving meanwhile raises it for the next look.
bool ScriptRepaints::pickUp()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! raised.exchange (false))
        return false;

    for (auto& e : entries)
    {
        // Takes the area and empties the word in one step, so nothing united in between is lost.
        const auto word = e.pending.exchange (noArea);
        if (word == noArea)
            continue;
        auto* component = e.component.load();
        // The component left, or another took its place, after the request was made.
        if (component == nullptr || e.requestGeneration.load() != e.generation.load())
        {
            droppedForGone.fetch_add (1, std::memory_order_relaxed);
            continue;
        }
        if (word == wholeArea)
        {
            component->repaint();
            continue;
        }
        const auto edges = unpack (word);
        component->repaint (juce::Rectangle<int>::leftTopRightBottom (edges.left, edges.top, edges.right, edges.bottom));
    }
    return true;
}

bool ScriptRepaints::pickUpAll()
{
    return AllScriptRepaints::get().pickUp ([] (ScriptRepaints& repaints) { return repaints.pickUp(); });
}

int ScriptRepaints::getUnrouted() noexcept
{
    return unroutedRequests.load (std::memory_order_relaxed);
}

void ScriptRepaints::countUnrouted() noexcept
{
    unroutedRequests.fetch_add (1, std::memory_order_relaxed);
}

void ScriptRepaints::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // A move alone changes nothing here, since areas are relative to the component.
    if (! wasResized)
        return;
    for (auto& e : entries)
    {
        if (e.component.load() == &component)
        {
            e.width.store (component.getWidth());
            e.height.store (component.getHeight());
        }
    }
}

// Empties the entry while the component still exists, so that no later pick-up repaints a deleted
// one.
void ScriptRepaints::componentBeingDeleted (juce::Component& component)
{
    for (auto& e : entries)
        if (e.component.load() == &component)
            release (e);
}

} // namespace deduvave

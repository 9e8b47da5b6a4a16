/*
 * Keeps one process-wide register of the blocks that wait with an unrun script, the texts that
 * have run here and the texts that are held, each with its origin. Opening a Scope pushes an
 * origin on a stack. mustHold() asks that stack first and the register next, hold() files a block
 * under an origin, and release() moves an origin's texts to the run list before it wakes the
 * holders. A text is never in both lists: noting it as run erases it from the held code, and
 * hold() does not add one that ran here.
 */
#include "engine/ScriptHold.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace deduvave
{

namespace
{
    struct OpenScope
    {
        juce::String origin;
        bool sparing;
    };

    // The register's lock does not cover this stack: Scope pushes and pops without taking it.
    std::vector<OpenScope> openScopes;   // message thread; innermost last

    // Recent enough for any undo history; a script edited and compiled often adds each text.
    constexpr size_t maxScriptsKept = 512;

    // The holders are not owned. Each pointer stays until forget(), which Holder's destructor
    // calls, or until release() takes it out.
    struct HeldScripts
    {
        juce::CriticalSection lock;
        std::vector<std::pair<ScriptHold::Holder*, juce::String>> holders;   // with their origins
        std::vector<juce::String> ranHere;                                   // oldest first
        std::vector<std::pair<juce::String, juce::String>> heldCode;         // code, origin; oldest first
    };

    // Built on the first call, which C++ guards against two threads at once, so no static
    // initialisation order matters.
    HeldScripts& heldScripts()
    {
        static HeldScripts held;
        return held;
    }

    template <typename List, typename Matches>
    void eraseIf (List& list, Matches&& matches)
    {
        list.erase (std::remove_if (list.begin(), list.end(), std::forward<Matches> (matches)), list.end());
    }

    // The Locked helpers take no lock: the caller holds held.lock during the call and for as long
    // as it uses the result.
    bool ranHereLocked (const HeldScripts& held, const juce::String& code)
    {
        return std::find (held.ranHere.begin(), held.ranHere.end(), code) != held.ranHere.end();
    }

    // The pointer leads into heldCode and dies with the next change to that list; null when the
    // text is not held.
    const juce::String* heldOriginLocked (const HeldScripts& held, const juce::String& code)
    {
        for (auto& entry : held.heldCode)
            if (entry.first == code)
                return &entry.second;
        return nullptr;
    }

    void noteRunsHereLocked (HeldScripts& held, const juce::String& code)
    {
        auto& ran = held.ranHere;
        // Taking the text out first moves a repeat to the newest end and spares the others: with
        // 512 kept, noting one of them again leaves 511, so nothing is dropped.
        ran.erase (std::remove (ran.begin(), ran.end(), code), ran.end());
        if (ran.size() >= maxScriptsKept)
            ran.erase (ran.begin());
        ran.push_back (code);
        eraseIf (held.heldCode, [&code] (const auto& entry) { return entry.first == code; });
    }
}

ScriptHold::Scope::Scope (const juce::String& origin, bool sparingScriptsRunHere)
    : sparing (sparingScriptsRunHere)
{
    openScopes.push_back ({ origin, sparing });
}

ScriptHold::Scope::~Scope() noexcept
{
    // Pops whatever is innermost, so Scopes must end in the reverse order of their opening, as
    // local objects do.
    openScopes.pop_back();
}

bool ScriptHold::isActive() noexcept  { return ! openScopes.empty(); }

void ScriptHold::noteRunsHere (const juce::String& code)
{
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    noteRunsHereLocked (held, code);
}

bool ScriptHold::hasRunHere (const juce::String& code)
{
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    return ranHereLocked (held, code);
}

bool ScriptHold::mustHold (const juce::String& code)
{
    // One Scope that is not sparing is enough, at any depth: a sparing one nested in it still
    // holds even texts that ran here.
    if (std::any_of (openScopes.begin(), openScopes.end(), [] (const OpenScope& s) { return ! s.sparing; }))
        return true;

    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    if (ranHereLocked (held, code))
        return false;
    return isActive() || heldOriginLocked (held, code) != nullptr;
}

void ScriptHold::hold (Holder& holder, const juce::String& code)
{
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);

    // Stays empty when no Scope is open and the text is not held; the holder is registered all the
    // same.
    juce::String origin;
    if (isActive())
    {
        origin = openScopes.back().origin;
        // Held text is remembered, so that its copies wait too; the user's own stays theirs.
        if (! ranHereLocked (held, code))
        {
            // A text held again is filed under the latest origin alone and counts as the newest.
            eraseIf (held.heldCode, [&code] (const auto& entry) { return entry.first == code; });
            if (held.heldCode.size() >= maxScriptsKept)
                held.heldCode.erase (held.heldCode.begin());
            held.heldCode.emplace_back (code, origin);
        }
    }
    else if (const auto* from = heldOriginLocked (held, code))
    {
        origin = *from;
    }

    // One entry per holder, so holding again only changes its origin and numHeld() counts blocks,
    // not calls.
    for (auto& entry : held.holders)
        if (entry.first == &holder)
        {
            entry.second = origin;
            return;
        }
    held.holders.emplace_back (&holder, origin);
}

void ScriptHold::forget (Holder& holder)
{
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    eraseIf (held.holders, [&holder] (const auto& entry) { return entry.first == &holder; });
}

bool ScriptHold::isHeld (const Holder& holder)
{
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    return std::any_of (held.holders.begin(), held.holders.end(), [&holder] (const auto& entry) { return entry.first == &holder; });
}

int ScriptHold::numHeld()
{
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    return (int) held.holders.size();
}

int ScriptHold::numHeldFrom (const juce::String& origin)
{
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    return (int) std::count_if (held.holders.begin(), held.holders.end(), [&origin] (const auto& entry) { return entry.second == origin; });
}

void ScriptHold::release (const juce::String& origin)
{
    {
        // Its scripts a block deleted meanwhile held come back running, as the others run.
        auto& held = heldScripts();
        const juce::ScopedLock guard (held.lock);
        // Copied out first, since noteRunsHereLocked() erases from heldCode, which would break a
        // loop still running over it.
        std::vector<juce::String> trusted;
        for (auto& entry : held.heldCode)
            if (entry.second == origin)
                trusted.push_back (entry.first);
        for (auto& code : trusted)
            noteRunsHereLocked (held, code);
    }

    // One at a time, outside the lock: a compile may add or remove blocks.
    for (;;)
    {
        Holder* next = nullptr;
        {
            auto& held = heldScripts();
            const juce::ScopedLock guard (held.lock);
            const auto found = std::find_if (held.holders.begin(), held.holders.end(), [&origin] (const auto& entry) { return entry.second == origin; });
            if (found == held.holders.end())
                return;
            next = found->first;
            // Erased before the call, so the search moves on even if the holder does not call
            // forget() itself.
            held.holders.erase (found);
        }
        next->releaseHeldScript();
    }
}

} // namespace deduvave

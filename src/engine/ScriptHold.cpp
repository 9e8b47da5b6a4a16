#include "engine/ScriptHold.h"

#include <algorithm>
#include <vector>

namespace deduvave
{

namespace
{
    int openScopes = 0, openSparingScopes = 0;   // message thread

    // Recent enough for any undo history; a script edited and compiled often adds each text.
    constexpr size_t maxScriptsRunHere = 512;

    struct HeldScripts
    {
        juce::CriticalSection lock;
        std::vector<ScriptHold::Holder*> holders;
        std::vector<juce::String> ranHere;   // oldest first
    };

    HeldScripts& heldScripts()
    {
        static HeldScripts held;
        return held;
    }
}

ScriptHold::Scope::Scope (bool sparingScriptsRunHere) noexcept
    : sparing (sparingScriptsRunHere)
{
    ++openScopes;
    openSparingScopes += sparing ? 1 : 0;
}

ScriptHold::Scope::~Scope() noexcept
{
    --openScopes;
    openSparingScopes -= sparing ? 1 : 0;
}

bool ScriptHold::isActive() noexcept  { return openScopes > 0; }

void ScriptHold::noteRunsHere (const juce::String& code)
{
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    auto& ran = held.ranHere;
    ran.erase (std::remove (ran.begin(), ran.end(), code), ran.end());
    if (ran.size() >= maxScriptsRunHere)
        ran.erase (ran.begin());
    ran.push_back (code);
}

bool ScriptHold::mustHold (const juce::String& code)
{
    if (! isActive())
        return false;
    if (openSparingScopes < openScopes)
        return true;
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    return std::find (held.ranHere.begin(), held.ranHere.end(), code) == held.ranHere.end();
}

void ScriptHold::hold (Holder& holder)
{
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    if (std::find (held.holders.begin(), held.holders.end(), &holder) == held.holders.end())
        held.holders.push_back (&holder);
}

void ScriptHold::forget (Holder& holder)
{
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    held.holders.erase (std::remove (held.holders.begin(), held.holders.end(), &holder), held.holders.end());
}

bool ScriptHold::isHeld (const Holder& holder)
{
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    return std::find (held.holders.begin(), held.holders.end(), &holder) != held.holders.end();
}

int ScriptHold::numHeld()
{
    auto& held = heldScripts();
    const juce::ScopedLock guard (held.lock);
    return (int) held.holders.size();
}

void ScriptHold::releaseAll()
{
    // One at a time, outside the lock: a compile may add or remove blocks.
    for (;;)
    {
        Holder* next = nullptr;
        {
            auto& held = heldScripts();
            const juce::ScopedLock guard (held.lock);
            if (held.holders.empty())
                return;
            next = held.holders.front();
            held.holders.erase (held.holders.begin());
        }
        next->releaseHeldScript();
    }
}

} // namespace deduvave

#include "engine/ScriptHold.h"

#include <algorithm>
#include <vector>

namespace deduvave
{

namespace
{
    int openScopes = 0;   // message thread

    struct HeldScripts
    {
        juce::CriticalSection lock;
        std::vector<ScriptHold::Holder*> holders;
    };

    HeldScripts& heldScripts()
    {
        static HeldScripts held;
        return held;
    }
}

ScriptHold::Scope::Scope() noexcept   { ++openScopes; }
ScriptHold::Scope::~Scope() noexcept  { --openScopes; }

bool ScriptHold::isActive() noexcept  { return openScopes > 0; }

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

/*
 * Keeps one process-wide register, behind a single lock, of the script hashes that may run and of
 * the hash each holder carries. mayRun looks a text up by its hash, and carry or hold records the
 * outcome for a holder. release later admits the hashes held from a file and calls the waiting
 * holders back. Helpers ending in Locked expect the caller to hold the gate's lock. The open
 * scopes and the state readers have no lock of their own and rely on the message thread.
 */
#include "engine/trust/ScriptHold.h"

#include "engine/trust/ContentHash.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace deduvave
{

namespace
{
    struct OpenScope
    {
        juce::String origin;
        bool trusted;
    };

    std::vector<OpenScope> openScopes;   // message thread; innermost last

    struct Entry
    {
        ScriptHold::Holder* holder;
        juce::String hash;
        bool held;
        juce::String origin;   // held: the file it came from ("" when not known)
    };

    struct Gate
    {
        juce::CriticalSection lock;
        // Holds the same hashes as `known`; the two change together, since admitLocked takes a
        // known hash to be in this list.
        std::vector<juce::String> order;           // known hashes, least recently run first
        std::unordered_set<juce::String> known;
        std::unordered_map<juce::String, juce::String> heldFrom;   // hash, file: texts held since the program started
        std::vector<Entry> holders;
        std::unordered_map<juce::String, int> carried;             // hash, how many holders carry it
        // Not owned: stopKeepingIn must be called before the set is destroyed.
        juce::PropertySet* settings = nullptr;
        bool writePending = false;
    };

    Gate& gate()
    {
        static Gate g;
        return g;
    }

    std::map<juce::String, ScriptHold::StateReader>& stateReaders()
    {
        static std::map<juce::String, ScriptHold::StateReader> readers;
        return readers;
    }

    // The pointer leads into the holders vector, so it is good only until an entry is added or
    // removed.
    Entry* entryOf (Gate& g, const ScriptHold::Holder& holder)
    {
        for (auto& e : g.holders)
            if (e.holder == &holder)
                return &e;
        return nullptr;
    }

    bool isCarried (const Gate& g, const juce::String& hash)
    {
        return g.carried.count (hash) != 0;
    }

    void dropCarried (Gate& g, const juce::String& hash)
    {
        // The entry goes at zero because isCarried tests for presence, not for the count.
        if (const auto found = g.carried.find (hash); found != g.carried.end() && --found->second <= 0)
            g.carried.erase (found);
    }

    /** The holder's entry becomes this one. */
    void setEntryLocked (Gate& g, const Entry& entry)
    {
        // Counted before the old text is dropped: a holder that takes the same text again moves
        // the count 1, 2, 1 and its entry is never erased on the way.
        ++g.carried[entry.hash];
        if (auto* e = entryOf (g, *entry.holder))
        {
            // Must come before the assignment, which overwrites the old hash.
            dropCarried (g, e->hash);
            *e = entry;
        }
        else
        {
            g.holders.push_back (entry);
        }
    }

    // Hashes are written least recently run first, the order keepIn reads them back in, so recency
    // survives a restart.
    void writeLocked (Gate& g)
    {
        g.writePending = false;
        if (g.settings != nullptr)
            g.settings->setValue (ScriptHold::settingsKey, juce::StringArray (g.order.data(), (int) g.order.size()).joinIntoString (" "));
    }

    /** Written once a turn of the message loop: an open of many blocks writes the list once. */
    void writeSoonLocked (Gate& g)
    {
        // The exchange sets the flag and tells whether it was set already, so further changes
        // before the callback join the same write. Without a store the flag stays clear.
        if (g.settings == nullptr || std::exchange (g.writePending, true))
            return;
        juce::MessageManager::callAsync ([]
        {
            auto& later = gate();
            const juce::ScopedLock guard (later.lock);
            // A flush or a change of store may have written in the meantime, which leaves nothing
            // to do here.
            if (later.writePending)
                writeLocked (later);
        });
    }

    /** Known, and the most recently run; the oldest that no block carries go past maxKept. */
    void admitLocked (Gate& g, const juce::String& hash)
    {
        if (g.known.count (hash) != 0)
        {
            // Already the newest, so the order stays as it is and no write is needed.
            if (g.order.back() == hash)
                return;
            g.order.erase (std::find (g.order.begin(), g.order.end(), hash));
        }
        g.known.insert (hash);
        g.order.push_back (hash);
        g.heldFrom.erase (hash);

        // The text just run stays, whatever the others are.
        for (auto it = g.order.begin(); g.order.size() > ScriptHold::maxKept && it != g.order.end() - 1;)
        {
            // Carried texts are stepped over but count towards the size: with 2049 entries and the
            // oldest carried, the second oldest goes. When all are carried the list stays longer
            // than maxKept.
            if (isCarried (g, *it))
                ++it;
            else
            {
                // Reads the hash through the iterator, so it precedes the erase that invalidates
                // it.
                g.known.erase (*it);
                it = g.order.erase (it);
            }
        }
        writeSoonLocked (g);
    }
}

juce::String ScriptHold::hashOf (const juce::String& code)
{
    const auto* utf8 = code.toRawUTF8();
    return ContentHash::of (utf8, code.getNumBytesAsUTF8());
}

ScriptHold::Scope::Scope (const juce::String& origin, bool trusted)
{
    openScopes.push_back ({ origin, trusted });
}

// Removes the last scope whichever object is destroyed, so scopes must end in the reverse order of
// their making, as local variables do.
ScriptHold::Scope::~Scope() noexcept
{
    openScopes.pop_back();
}

void ScriptHold::keepIn (juce::PropertySet* settings)
{
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);
    if (g.settings == settings)
        return;
    // Has to happen while `settings` still points to the previous store.
    if (g.writePending)
        writeLocked (g);

    // What the settings kept, then the texts running now, which are the user's wherever they are.
    std::vector<juce::String> running;
    // Copied out first, because the known texts are cleared below.
    for (const auto& e : g.holders)
        if (! e.held && g.known.count (e.hash) != 0)
            running.push_back (e.hash);

    g.settings = settings;
    g.order.clear();
    g.known.clear();
    // Tokens that are not 64 lower-case hex digits are skipped, and a repeated hash keeps its
    // first place, which keeps list and set in step.
    if (settings != nullptr)
        for (const auto& hash : juce::StringArray::fromTokens (settings->getValue (settingsKey), " ", {}))
            if (hash.length() == 64 && hash.containsOnly ("0123456789abcdef") && g.known.insert (hash).second)
                g.order.push_back (hash);
    // Only hashes the new store lacks are admitted, so a store that has them all is not written
    // again.
    for (const auto& hash : running)
        if (g.known.count (hash) == 0)
            admitLocked (g, hash);
}

void ScriptHold::stopKeepingIn (juce::PropertySet* settings)
{
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);
    // A late call for a store that was already replaced leaves the current one attached.
    if (g.settings != settings || settings == nullptr)
        return;
    if (g.writePending)
        writeLocked (g);
    // Unlike keepIn with null, this leaves the known texts untouched, including those no holder
    // runs.
    g.settings = nullptr;
}

void ScriptHold::flush()
{
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);
    if (g.writePending)
        writeLocked (g);
}

bool ScriptHold::mayRun (const juce::String& code)
{
    const auto hash = hashOf (code);
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);

    // A known text passes even inside an untrusted scope. An unknown one needs the innermost scope
    // to be trusted; a trusted scope further out does not help.
    if (g.known.count (hash) != 0 || (! openScopes.empty() && openScopes.back().trusted))
    {
        admitLocked (g, hash);
        return true;
    }
    return false;
}

void ScriptHold::noteRunsHere (const juce::String& code)
{
    const auto hash = hashOf (code);
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);
    admitLocked (g, hash);
}

// Only looks: unlike mayRun it ignores scopes and leaves the text's place in the order alone.
bool ScriptHold::hasRunHere (const juce::String& code)
{
    const auto hash = hashOf (code);
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);
    return g.known.count (hash) != 0;
}

// Records the text without making it known; that is left to mayRun or noteRunsHere.
void ScriptHold::carry (Holder& holder, const juce::String& code)
{
    const auto hash = hashOf (code);
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);
    setEntryLocked (g, { &holder, hash, false, {} });
}

void ScriptHold::hold (Holder& holder, const juce::String& code)
{
    const auto hash = hashOf (code);
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);

    juce::String origin;
    if (! openScopes.empty())
    {
        origin = openScopes.back().origin;
        // Replaces the file noted earlier for the same text, while entries already held keep their
        // own origin.
        g.heldFrom[hash] = origin;
    }
    else if (const auto found = g.heldFrom.find (hash); found != g.heldFrom.end())
    {
        origin = found->second;
    }

    setEntryLocked (g, { &holder, hash, true, origin });
}

bool ScriptHold::noteHeldText (const juce::String& code, const juce::String& origin)
{
    const auto hash = hashOf (code);
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);
    if (g.known.count (hash) != 0)
        return false;
    // No holder is involved: release finds the text through this map, and a later hold outside any
    // scope takes its origin from it.
    g.heldFrom[hash] = origin;
    return true;
}

// Also runs from the Holder destructor, so it uses the holder's address only and calls nothing on
// it. A holder without an entry is ignored.
void ScriptHold::forget (Holder& holder)
{
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);
    if (const auto* e = entryOf (g, holder))
    {
        dropCarried (g, e->hash);
        g.holders.erase (g.holders.begin() + (e - g.holders.data()));
    }
}

bool ScriptHold::isHeld (const Holder& holder)
{
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);
    const auto* e = entryOf (g, holder);
    return e != nullptr && e->held;
}

int ScriptHold::numHeld()
{
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);
    return (int) std::count_if (g.holders.begin(), g.holders.end(), [] (const Entry& e) { return e.held; });
}

int ScriptHold::numHeldFrom (const juce::String& origin)
{
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);
    return (int) std::count_if (g.holders.begin(), g.holders.end(), [&origin] (const Entry& e) { return e.held && e.origin == origin; });
}

bool ScriptHold::allCarriedMayRun()
{
    auto& g = gate();
    const juce::ScopedLock guard (g.lock);
    return std::all_of (g.holders.begin(), g.holders.end(), [&g] (const Entry& e) { return ! e.held && g.known.count (e.hash) != 0; });
}

void ScriptHold::release (const juce::String& origin)
{
    {
        auto& g = gate();
        const juce::ScopedLock guard (g.lock);
        // Collected first, because admitLocked erases from heldFrom and would upset a loop over
        // it.
        std::vector<juce::String> trusted;
        for (const auto& [hash, from] : g.heldFrom)
            if (from == origin)
                trusted.push_back (hash);
        // Needed beside the map: when one block holds a text from file A and another then holds it
        // from B, the map names only B, and A survives in the first block's entry.
        for (const auto& e : g.holders)
            if (e.held && e.origin == origin)
                trusted.push_back (e.hash);
        for (const auto& hash : trusted)
            admitLocked (g, hash);
    }

    // One at a time, outside the lock: a compile may add or remove blocks. Every holder whose
    // text is known now runs it, whichever file it was held under.
    for (;;)
    {
        Holder* next = nullptr;
        {
            auto& g = gate();
            const juce::ScopedLock guard (g.lock);
            // Searched from the start each time, since the previous callback may have changed the
            // vector.
            const auto found = std::find_if (g.holders.begin(), g.holders.end(),
                                             [&g] (const Entry& e) { return e.held && g.known.count (e.hash) != 0; });
            if (found == g.holders.end())
                return;
            // Cleared before the callback, so this entry is not picked again even if the holder
            // records nothing new.
            found->held = false;
            next = found->holder;
        }
        next->releaseHeldScript();
    }
}

void ScriptHold::addStateReader (const juce::String& typeName, StateReader reader)
{
    // A second reader for the same type name replaces the first.
    stateReaders()[typeName] = std::move (reader);
}

juce::StringArray ScriptHold::scriptsInState (const juce::String& typeName, const void* data, size_t size,
                                              const juce::PropertySet* settings)
{
    const auto& readers = stateReaders();
    const auto found = readers.find (typeName);
    // With null data the reader is not called and the list is empty.
    return found != readers.end() && data != nullptr ? found->second (data, size, settings) : juce::StringArray();
}

} // namespace deduvave

#pragma once

#include <juce_core/juce_core.h>
#include <unordered_map>

namespace deduvave
{

/** Values made once for each key and shared by every caller after: block types' texts,
    descriptions and state tags, asked for by every block of a project. Bounded: past the
    limit a value is made for each call. Any thread (never the audio thread: a value is made
    on the heap). */
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class BoundedCache
{
public:
    template <typename Make>
    Value get (const Key& key, Make&& make)
    {
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            if (const auto found = values.find (key); found != values.end())
                return found->second;
        }

        auto value = make();
        const juce::SpinLock::ScopedLockType sl (lock);

        if (values.size() < maxValues)
            return values.emplace (key, std::move (value)).first->second;

        return value;
    }

private:
    static constexpr size_t maxValues = 4096;
    juce::SpinLock lock;
    std::unordered_map<Key, Value, Hash> values;
};

} // namespace deduvave

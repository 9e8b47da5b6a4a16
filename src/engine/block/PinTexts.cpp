/*
 * Looks each list up by its contents in a static cache, so that blocks given equal lists can hold
 * one immutable array, whose strings come from a second cache of single texts.
 */
#include "engine/block/PinTexts.h"
#include "formats/BoundedCache.h"

namespace deduvave
{

namespace
{
    struct PinTextsHash
    {
        size_t operator() (const juce::StringArray& texts) const noexcept
        {
            // Multiplying before each text is mixed in makes the order of the texts count, not
            // only which they are.
            auto hash = (juce::uint64) texts.size();
            for (auto& text : texts)
                hash = hash * 0x100000001b3ull ^ (juce::uint64) text.hashCode64();
            return (size_t) hash;
        }
    };
}

juce::String PinTexts::sharedText (const juce::String& text)
{
    static BoundedCache<juce::String, juce::String> texts;
    return texts.get (text, [&] { return text; });
}

PinTexts::PinTexts()
{
    // An empty list rather than null: get() dereferences the pointer unchecked.
    static const auto none = std::make_shared<const juce::StringArray>();
    list = none;
}

PinTexts& PinTexts::operator= (const juce::StringArray& texts)
{
    static BoundedCache<juce::StringArray, std::shared_ptr<const juce::StringArray>, PinTextsHash> lists;

    list = lists.get (texts, [&]
    {
        // Lists that differ can still share the texts they have in common.
        auto shared = texts;
        for (auto& text : shared)
            text = sharedText (text);
        return std::make_shared<const juce::StringArray> (std::move (shared));
    });

    return *this;
}

} // namespace deduvave

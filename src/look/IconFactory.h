#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <unordered_map>

namespace deduvave
{

/** The one table of named icons: built-in SVG drawings found by exact, case-sensitive
    keys (the drawings of block types, device categories, command and button names).

    Filled lazily on first use; painting code draws the shared drawables in `icons`
    and never parses. Message thread only: the maps have no lock. */
class IconFactory
{
public:
    /** Fills both maps once; later calls return at once. */
    static void init();

    /** The outline of a key's drawable (a fresh copy); empty for an unknown key. */
    static juce::Path getPath (juce::String key);

    /** A new drawable parsed afresh from the key's SVG text, owned by the caller; null for an unknown key. */
    static std::unique_ptr<juce::Drawable> createIcon (juce::String key);

    /** Quit-time release: deletes the cached drawables and clears `initialized`;
        the texts stay, and the next use parses again. */
    static void release();

    /** Every key of the table, in table order. */
    static const juce::StringArray& getKeys();

    /** The embedded resource name of a key's drawing ("" for an unknown key);
        keys that share a drawing share a resource. */
    static juce::String getResourceName (const juce::String& key);

    static bool initialized;
    static juce::HashMap<juce::String, juce::String> binData;
    static std::unordered_map<juce::String, std::unique_ptr<juce::Drawable>> icons;

private:
    IconFactory() = delete;
};

} // namespace deduvave

/*
 * Builds the descriptions the plug-in library asks for and keeps them, and answers its question
 * about added buses. A description depends on four things: the type name, the category given and
 * whether the block has MIDI inputs and outputs. These four form the cache key, so a repeated
 * request with equal values finds the description made before.
 */
#include "engine/block/BlockLibraryAnswers.h"
#include "formats/BoundedCache.h"

namespace deduvave
{

namespace
{
    juce::PluginDescription describeInternalType (const juce::String& typeName, bool hasMidiIn, bool hasMidiOut,
                                                  const juce::String& category)
    {
        juce::PluginDescription d;
        d.name = typeName;
        d.descriptiveName = typeName;
        d.fileOrIdentifier = typeName;
        d.pluginFormatName = "Internal";

        // A category given wins; otherwise the pins decide. MIDI in without MIDI out gives "MIDI
        // Monitor", and no MIDI pins at all gives "Core".
        if (category.isNotEmpty())
            d.category = category;
        else if (hasMidiIn && hasMidiOut)
            d.category = "MIDI Transformer";
        else if (hasMidiIn)
            d.category = "MIDI Monitor";
        else if (hasMidiOut)
            d.category = "MIDI Generator";
        else
            d.category = "Core";

        d.manufacturerName = "Deduvave";
        d.version = "1.5.3";
        // Hashes the category as it was passed, not the one derived above, so a type described
        // without a category keeps its id when its MIDI pins change.
        d.uniqueId = d.deprecatedUid = (typeName + category).hashCode();
        d.isInstrument = hasMidiIn && hasMidiOut;
        d.numInputChannels = 0;
        d.numOutputChannels = 0;
        d.lastFileModTime = juce::Time();
        d.lastInfoUpdateTime = juce::Time();
        d.hasSharedContainer = false;
        return d;
    }
}

juce::PluginDescription BlockLibraryAnswers::getPluginDescription (const juce::String& typeName, bool hasMidiIn,
                                                                   bool hasMidiOut, const juce::String& category)
{
    // A save asks every block for it: made once for each type.
    struct Type
    {
        juce::String name, category;
        bool midiIn, midiOut;

        bool operator== (const Type& other) const noexcept
        {
            return midiIn == other.midiIn && midiOut == other.midiOut && name == other.name && category == other.category;
        }
    };

    struct TypeHash
    {
        size_t operator() (const Type& t) const noexcept
        {
            const std::hash<juce::String> hash;
            // The pin flags add 0 to 3: MIDI in alone adds 2, both add 3.
            return hash (t.name) * 31 + hash (t.category) * 4 + (t.midiIn ? 2 : 0) + (t.midiOut ? 1 : 0);
        }
    };

    static BoundedCache<Type, juce::PluginDescription, TypeHash> descriptions;
    return descriptions.get ({ typeName, category, hasMidiIn, hasMidiOut },
                             [&] { return describeInternalType (typeName, hasMidiIn, hasMidiOut, category); });
}

bool BlockLibraryAnswers::canApplyBusCountChange (bool isInput, bool isAdding, BusProperties& outProperties)
{
    if (! isAdding)
        return true;

    // The count is read before the bus is added: with two inputs present, the new one is "Input
    // 3".
    outProperties.busName = juce::String (isInput ? "Input " : "Output ") + juce::String (getBusCount (isInput) + 1);
    outProperties.defaultLayout = juce::AudioChannelSet::mono();
    outProperties.isActivatedByDefault = true;
    return true;
}

} // namespace deduvave

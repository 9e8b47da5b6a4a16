#pragma once

#include "engine/types/BlockType.h"
#include "engine/block/InternalPlugin.h"
#include "look/AssetsStore.h"
#include "inspector/PropertyComponentsExposer.h"

namespace deduvave
{

/** Base of the panel blocks: controls and displays that a user docks in a custom tab to play a
    control surface. Value pins only; every setting, the look included, is a block property, so
    a project, a preset and an undo snapshot bring a panel back whole.

    What the family shares beyond that: the category, a compact canvas item, an editor, and the
    colour and face texts its properties hold.

    Threads: as InternalPlugin (construction, properties and editors on the message thread). */
class PanelBlock : public InternalPlugin,
                   public PropertyComponentsExposer
{
public:
    static constexpr const char* typeCategory = "Panel";

    PanelBlock (const juce::String& typeName, int valueIns, int valueOuts,
                juce::StringArray inputNames, juce::StringArray outputNames,
                juce::StringArray inputLabels, juce::StringArray outputLabels);

    int getNumMidiIns() const override     { return 0; }
    int getNumMidiOuts() const override    { return 0; }
    int getNumValueIns() const override    { return valueInCount; }
    int getNumValueOuts() const override   { return valueOutCount; }
    bool hasEditor() const override        { return true; }
    bool isCompactViewDefault() override   { return true; }

    /** The text a colour property holds: lower-case ARGB hex without prefix or leading zeros
        ("ffffff" is transparent white, "0" transparent black). */
    static juce::String colourText (juce::Colour colour);

    /** The main colour text that means "no colour chosen yet": the first editor picks one. */
    static constexpr const char* unchosenColour = "0";

    /** An opaque colour of uniformly drawn red, green and blue, from a freshly seeded generator. */
    static juce::Colour randomOpaqueColour();

    /** The time a block gives the next event it adds to a value buffer (an output or a queue of
        its own that becomes one): one after the last event there, or 0 when it is empty. */
    static double stepTime (const ValueBuffer& buffer) noexcept;

    /** The face text of the block's own drawn look: the null uuid, 32 zeros. */
    static juce::String defaultFace();

    /** Whether a face text names that face: uuids match in any case and spelling, as the assets
        store reads them ("{592B11A8-CD67-...}" is "592b11a8cd67..."), since projects are also
        written by hand. */
    static bool isFace (const juce::String& text, const juce::String& face);

    /** The row choosing a picture of the assets store by its uuid text: the store's images of that
        usage, "Default" (the drawn look), then the given extra choices. A text naming a listed
        uuid in another case or spelling shows as it; any other is shown and kept as it is. */
    static juce::PropertyComponent* imageRow (juce::Value& bound, WithProperties* target, const juce::String& propertyName,
                                              const juce::String& label, AssetsStore::ImageUsage usage,
                                              const juce::StringArray& moreNames = {}, const juce::Array<juce::var>& moreValues = {});

private:
    const int valueInCount, valueOutCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelBlock)
};

} // namespace deduvave

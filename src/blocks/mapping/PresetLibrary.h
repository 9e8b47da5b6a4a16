#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** A block's copy of a library of named lists kept in the settings under one key: a root
    element with one child per preset ("PresetName") holding one element per row.

    Names are compared exactly (case included) and iterated in the map's own order. Reading a
    library replaces the copy (the last preset of a name wins); a missing library, or one of
    another kind, leaves the copy as it was. Loading, saving and deleting read the library again first
    and write it whole at once, so that what another block saved in the meantime stays.
    Without a settings object the copy is all there is.

    `Row` reads itself with `Row::fromXml (element)` and writes itself for the library with
    `row.writeToLibrary (element)`. Message thread. */
template <typename Row>
class PresetLibrary
{
public:
    using Rows = juce::Array<Row>;
    using Map = juce::HashMap<juce::String, Rows>;

    PresetLibrary (const char* settingsKey, const char* rootTag)
        : key (settingsKey), root (rootTag) {}

    const Map& getPresets() const noexcept { return presets; }

    juce::StringArray getNames() const
    {
        juce::StringArray names;
        for (typename Map::Iterator i (presets); i.next();)
            names.add (i.getKey());
        return names;
    }

    bool contains (const juce::String& name) const { return name.isNotEmpty() && presets.contains (name); }
    Rows operator[] (const juce::String& name) const { return presets[name]; }

    void reload (juce::ApplicationProperties* settings)
    {
        if (settings == nullptr || settings->getUserSettings() == nullptr)
            return;

        const auto library = settings->getUserSettings()->getXmlValue (key);
        if (library == nullptr || ! library->getTagName().equalsIgnoreCase (root))
            return;

        presets.clear();
        for (auto* preset : library->getChildIterator())
        {
            Rows rows;
            for (auto* row : preset->getChildIterator())
                rows.add (Row::fromXml (*row));
            presets.set (preset->getStringAttribute ("PresetName"), rows);
        }
    }

    /** Stores the rows under the name; an empty name does nothing. */
    void save (const juce::String& name, const Rows& rows, juce::ApplicationProperties* settings)
    {
        if (name.isEmpty())
            return;
        reload (settings);
        presets.set (name, rows);
        write (settings);
    }

    /** False when there is no such preset. */
    bool remove (const juce::String& name, juce::ApplicationProperties* settings)
    {
        if (name.isEmpty())
            return false;
        reload (settings);
        if (! presets.contains (name))
            return false;
        presets.remove (name);
        write (settings);
        return true;
    }

private:
    void write (juce::ApplicationProperties* settings) const
    {
        if (settings == nullptr || settings->getUserSettings() == nullptr)
            return;

        juce::XmlElement library (root);
        for (typename Map::Iterator i (presets); i.next();)
        {
            auto* preset = library.createNewChildElement ("Preset");
            preset->setAttribute ("PresetName", i.getKey());
            for (auto& row : i.getValue())
                row.writeToLibrary (*preset->createNewChildElement ("Recall"));
        }
        settings->getUserSettings()->setValue (key, &library);
        settings->saveIfNeeded();
    }

    const char* const key;
    const char* const root;
    Map presets;
};

} // namespace deduvave

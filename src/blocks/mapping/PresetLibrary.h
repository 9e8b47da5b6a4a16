#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** An element's children, each read as one row (`Row::fromXml`): a preset's rows, or a block
    state's. */
template <typename Row>
juce::Array<Row> readRows (const juce::XmlElement& element)
{
    juce::Array<Row> rows;
    for (auto* child : element.getChildIterator())
        rows.add (Row::fromXml (*child));
    return rows;
}

/** A block's copy of a library of named presets kept in the settings under one key: a root
    element with one child per preset (named by an attribute) that the preset fills.

    Names are compared exactly (case included) and iterated in the map's own order. Reading a
    library replaces the copy (the last preset of a name wins); a missing library, or one of
    another kind, leaves the copy as it was. Loading, saving and deleting read the library
    again first, and saving and deleting write it whole at once, so that what another block
    saved in the meantime stays. Without a settings object the copy is all there is.

    Message thread. */
template <typename Preset>
class PresetLibrary
{
public:
    using Map = juce::HashMap<juce::String, Preset>;

    /** How a preset reads itself from its element and writes itself into it. */
    struct Format
    {
        const char* settingsKey;
        const char* rootTag;
        const char* presetTag;
        const char* nameAttribute;
        Preset (*read) (const juce::XmlElement&);
        void (*write) (const Preset&, juce::XmlElement&);
    };

    explicit PresetLibrary (Format f) : format (f) {}

    const Map& getPresets() const noexcept { return presets; }

    juce::StringArray getNames() const
    {
        juce::StringArray names;
        for (typename Map::Iterator i (presets); i.next();)
            names.add (i.getKey());
        return names;
    }

    bool contains (const juce::String& name) const   { return name.isNotEmpty() && presets.contains (name); }
    Preset operator[] (const juce::String& name) const { return presets[name]; }

    void reload (juce::ApplicationProperties* settings)
    {
        if (settings == nullptr || settings->getUserSettings() == nullptr)
            return;

        const auto library = settings->getUserSettings()->getXmlValue (format.settingsKey);
        if (library == nullptr || ! library->getTagName().equalsIgnoreCase (format.rootTag))
            return;

        presets.clear();
        for (auto* preset : library->getChildIterator())
            presets.set (preset->getStringAttribute (format.nameAttribute), format.read (*preset));
    }

    /** Stores the preset under the name; an empty name does nothing. */
    void save (const juce::String& name, const Preset& preset, juce::ApplicationProperties* settings)
    {
        if (name.isEmpty())
            return;
        reload (settings);
        presets.set (name, preset);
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

    /** A library of lists of rows, each row an element "Recall" that `Row::fromXml` reads and
        `Row::writeToLibrary` writes. */
    template <typename Row>
    static Format rowsFormat (const char* settingsKey, const char* rootTag)
    {
        return { settingsKey, rootTag, "Preset", "PresetName",
                 [] (const juce::XmlElement& e) { return readRows<Row> (e); },
                 [] (const Preset& rows, juce::XmlElement& e)
                 {
                     for (auto& row : rows)
                         row.writeToLibrary (*e.createNewChildElement ("Recall"));
                 } };
    }

private:
    void write (juce::ApplicationProperties* settings) const
    {
        if (settings == nullptr || settings->getUserSettings() == nullptr)
            return;

        juce::XmlElement library (format.rootTag);
        for (typename Map::Iterator i (presets); i.next();)
        {
            auto* preset = library.createNewChildElement (format.presetTag);
            preset->setAttribute (format.nameAttribute, i.getKey());
            format.write (i.getValue(), *preset);
        }
        settings->getUserSettings()->setValue (format.settingsKey, &library);
        settings->saveIfNeeded();
    }

    const Format format;
    Map presets;
};

} // namespace deduvave

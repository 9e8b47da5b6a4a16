#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The main window's Blocks menu: every block type grouped by category, sorted by name,
    the device nodes in their own submenus, and the hosted plug-ins under "External" by
    manufacturer. Item ids: itemBase + index in the sorted block-type list, then
    itemBase + number of block types + index in the known plug-in list. Pure functions. */
class BlocksMenu
{
public:
    static constexpr int itemBase = 843383797;

    /** Stable sort by name, code point by code point with case ("ADSR" before "Abs"). */
    static void sortByName (juce::Array<juce::PluginDescription>& types);

    /** Appends the menu for a block-type list that sortByName has sorted. Device types are
        listed only with listDevices (the workspace exists); macro port blocks are enabled
        only insideMacro (the canvas shows the inside of a macro). */
    static void addTo (juce::PopupMenu& menu, const juce::Array<juce::PluginDescription>& sortedTypes,
                       const juce::Array<juce::PluginDescription>& knownTypes, bool listDevices, bool insideMacro);

    /** The description an item id stands for, from the two lists the menu was built from;
        empty (no name) for any other id. */
    static juce::PluginDescription describeItem (int itemId, const juce::Array<juce::PluginDescription>& sortedTypes,
                                                 const juce::Array<juce::PluginDescription>& knownTypes);

    /** The submenu names in menu order (the Core submenu nests five more). */
    static const juce::StringArray& getTopLevelNames();
};

} // namespace deduvave

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The menu of every block type, grouped by category and sorted by name, the device nodes in
    their own submenus, and the hosted plug-ins under "External" by manufacturer (each shown
    with its format, so a plug-in installed as LV2 and VST3 can be told apart): the main
    window's Blocks menu and the empty canvas's right-click menu are both this one menu.

    It keeps the lists it was built from, so an item always stands for the type it showed,
    whatever the known plug-in list has become since. Item ids: itemBase + index in the
    sorted block-type list, then itemBase + number of block types + index in the known plug-in
    list. Message thread. */
class BlocksMenu
{
public:
    static constexpr int itemBase = 843383797;

    /** Builds the menu afresh. Device types are listed only with listDevices (the workspace
        exists). */
    void rebuild (const juce::Array<juce::PluginDescription>& blockTypes,
                  const juce::Array<juce::PluginDescription>& knownTypes, bool listDevices);

    /** The menu for the level the canvas shows: the macro port blocks are enabled only
        insideMacro (a menu built for one level and shown on another offered them wrongly). */
    const juce::PopupMenu& getMenu (bool insideMacro) const noexcept       { return menus[insideMacro ? 1 : 0]; }
    /** The block types as the menu lists them, sorted by name. */
    const juce::Array<juce::PluginDescription>& getTypes() const noexcept  { return types; }

    /** The description an item id stands for; empty (no name) for any other id. */
    juce::PluginDescription describeItem (int itemId) const;

    /** Stable sort by name, code point by code point with case ("ADSR" before "Abs"). */
    static void sortByName (juce::Array<juce::PluginDescription>& types);

    /** A hosted plug-in's item under "External": its name and, beside it, its format. */
    static juce::String getExternalItemText (const juce::PluginDescription& type);
    /** The group under "External" of plug-ins that name no maker. */
    static juce::String getUnknownMakerName()   { return "Unknown maker"; }

    /** The submenu names in menu order (the Core submenu nests five more), as
        BlockCategories lists them; a type whose category it does not know gets a submenu of
        that category's name before "External". */
    static const juce::StringArray& getTopLevelNames();

private:
    juce::PopupMenu build (bool listDevices, bool insideMacro) const;

    juce::PopupMenu menus[2];   // at the top level, inside a macro
    juce::Array<juce::PluginDescription> types, known;
};

} // namespace deduvave

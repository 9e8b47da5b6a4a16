#pragma once

#include <juce_core/juce_core.h>

#include "engine/block/GraphRole.h"

#include <vector>

namespace deduvave
{

/** One category of the types a canvas shows: its name as descriptions and project files carry
    it, where the Blocks menu lists its types, the colour its blocks and tiles start with and
    the icon its nodes show. */
struct BlockCategory
{
    enum class Kind { device, block, hosted };

    const char* name;             // "MIDI Generator"
    Kind kind;
    const char* menu;             // the submenu listing its types ("MIDI Generators"); nullptr: none
    const char* within;           // the submenu holding that one ("Core"); nullptr: the menu itself
    juce::uint32 argb;            // its blocks' first colour; 0: light grey
    bool colouredByRole;          // a block that takes from or gives to elsewhere (a macro's port,
                                  // a Send, a Receive) starts in the colour of an input or output
    const char* icon;             // the icon of all its nodes; nullptr: each type's own
};

/** The one table of categories: every layer that lists, colours or draws by category reads it
    (the Blocks menu, the block tiles, the canvas's blocks, the project reader's device nodes).
    In the Blocks menu's order. Constant: any thread. */
class BlockCategories
{
public:
    static constexpr juce::uint32 inputArgb  = 0xff4d6a75;
    static constexpr juce::uint32 outputArgb = 0xffc65a3c;
    static constexpr juce::uint32 defaultArgb = 0xffd3d3d3;   // light grey
    static constexpr const char* hosted = "External";        // every hosted plug-in's category

    static const std::vector<BlockCategory>& all();

    /** The row of that exact name, or null. */
    static const BlockCategory* find (const juce::String& name);

    /** Whether the category marks a device node: a device category's name or one that starts
        with it (as project files may write them), exact case. */
    static bool isDevice (const juce::String& category);

    /** The colour a new block of the category and role starts with, as ARGB; an unknown
        category is coloured by role, then light grey. */
    static juce::uint32 startingArgb (const juce::String& category, GraphRole role);

    /** The icon key every node of the category shows, or "" when each type has its own. */
    static juce::String iconOf (const juce::String& category);

private:
    BlockCategories() = delete;
};

} // namespace deduvave

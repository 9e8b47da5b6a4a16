#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "ui/structure/BlocksMenu.h"

namespace deduvave
{

class StructurePanel;

/** The block menu of the empty canvas (right click, or a long press on a touch screen): the
    main window's Blocks menu item for item, and "Import macro from file". An item chosen adds
    that block where the menu was asked for. Until the main window's menu is built (or without
    a main window) the canvas makes one of its own from the catalogue and the known plug-ins,
    without device nodes, which only the main window knows. Message thread. */
class CanvasBlockMenu
{
public:
    static constexpr int importMacroItem = -1;

    explicit CanvasBlockMenu (StructurePanel& canvas);
    ~CanvasBlockMenu();

    /** The main window's Blocks menu, which must outlive the canvas; null: none. */
    void setShared (const BlocksMenu* mainWindowMenu) noexcept    { shared = mainWindowMenu; }

    /** Shows the menu for the level the canvas shows; an item chosen acts at `point`. */
    void show (juce::Point<int> point);
    /** The menu last shown (null before the first). */
    const juce::PopupMenu* getShown() const noexcept              { return shown.get(); }

    /** The block types the menu offers, in the order of its item ids. */
    const juce::Array<juce::PluginDescription>& getTypes()        { return get().getTypes(); }
    /** The description a menu result stands for (empty when none). */
    juce::PluginDescription describe (int result)                 { return get().describeItem (result); }

private:
    /** The main window's once it is built (at the end of start-up), else the canvas's own. */
    const BlocksMenu& get();
    void rebuildOwn();

    StructurePanel& canvas;
    const BlocksMenu* shared = nullptr;
    BlocksMenu own;
    std::unique_ptr<juce::PopupMenu> shown;

    JUCE_DECLARE_NON_COPYABLE (CanvasBlockMenu)
};

} // namespace deduvave

/*
 * Builds the command bar's buttons from one fixed table and sends their clicks to the
 * application's command manager. A single number serves as both toolbar item id and command id:
 * the table holds it, createItem gives it to the button, and buttonClicked reads it back from the
 * button and invokes it. The default sets are lists of the same ids, so an id that is put in a set
 * but not in the table gets no button, because createItem answers null for it.
 */
#include "ui/workspace/CommandBarItemFactory.h"
#include "look/IconFactory.h"

namespace deduvave
{

namespace
{
    constexpr int spacer = juce::ToolbarItemFactory::spacerId;

    enum Ids
    {
        // The command manager is invoked with these very numbers, so changing one here alone would
        // point its button at a different command or at none.
        runEngine = 0x31200, toggleMacro = 0x31300, levelUp = 0x31400, exportMacro = 0x34050, importMacro = 0x34000,
        copy = 0x30710, cut = 0x30720, paste = 0x30730, del = 0x30700, undo = 0x30800, redo = 0x30900,
        rename = 0x30740, asTab = 0x31500, asWindow = 0x31600, addTab = 0x31800, closeTab = 0x30400,
        compact = 0x31000, compactAll = 0x31100
    };
}

CommandBarItemFactory::CommandBarItemFactory (juce::ApplicationCommandManager& m) : commandManager (m) {}

const std::vector<CommandBarItemFactory::Item>& CommandBarItemFactory::getItems()
{
    static const std::vector<Item> items
    {
        { runEngine, "Processing engine status", "Engine" },
        { toggleMacro, "Toggle macro", "Toggle macro" },
        { levelUp, "Level up", "Level up" },
        { exportMacro, "Export macro to file", "Export" },
        { importMacro, "Import macro from file", "Import" },
        { copy, "Copy", "Copy" },
        { cut, "Cut", "Cut" },
        { paste, "Paste", "Paste" },
        { del, "Delete", "Delete" },
        { undo, "Undo", "Undo" },
        { redo, "Redo", "Redo" },
        { rename, "Rename", "Rename" },
        { asTab, "Show GUI as a tab", "Show editor as a tab" },
        { asWindow, "Show GUI as a window", "Show editor as a window" },
        { addTab, "Add custom tab", "Add custom tab" },
        { closeTab, "Close current tab", "Close current tab" },
        { compact, "Toggle compact view for selected blocks", "Compact view" },
        { compactAll, "Toggle compact view for all blocks", "Compact view all" },
    };
    return items;
}

void CommandBarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    for (auto& item : getItems())
        ids.add (item.id);

    // JUCE's toolbar builds separators and spacers itself, so these three ids need no row in the
    // table.
    ids.add (separatorBarId);
    ids.add (spacerId);
    ids.add (flexibleSpacerId);
}

void CommandBarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    static const std::vector<int> structureSet { runEngine, spacer, toggleMacro, levelUp, exportMacro, importMacro, spacer,
                                                 undo, redo, spacer, copy, cut, paste, spacer, rename, del, spacer,
                                                 asWindow, asTab, addTab, closeTab, spacer, compact, compactAll };
    static const std::vector<int> multiEditorSet { runEngine, spacer, copy, paste, rename, del, spacer, asTab, addTab, closeTab };
    static const std::vector<int> editorSet { runEngine, spacer, asWindow, addTab, closeTab };
    static const std::vector<int> none;

    // barMode is a plain int: a value outside the enum falls through to the empty set, and nothing
    // is added.
    const auto& set = barMode == structureTab ? structureSet
                    : barMode == multiEditorTab ? multiEditorSet
                    : barMode == internalEditorTab || barMode == pluginEditorTab ? editorSet
                    : none;

    for (auto id : set)
        ids.add (id);
}

juce::ToolbarItemComponent* CommandBarItemFactory::createItem (int itemId)
{
    for (auto& item : getItems())
    {
        if (item.id != itemId)
            continue;

        IconFactory::init();
        // A missing icon leaves the button blank rather than failing.
        auto image = IconFactory::createIcon (item.iconKey);
        if (image == nullptr)
            image = std::make_unique<juce::DrawablePath>();
        // The icons are drawn black; on the bar they take the look's text colour, to be seen.
        image->replaceColour (juce::Colours::black, juce::LookAndFeel::getDefaultLookAndFeel()
                                                        .findColour (juce::Label::textColourId).withAlpha (0.85f));

        // With no second image, the button shows the same icon whether toggled on or off. The
        // toolbar that asked for the item takes ownership of it.
        auto* button = new juce::ToolbarButton (itemId, item.tooltip, std::move (image), nullptr);
        button->setName (item.tooltip);
        button->setTooltip (item.tooltip);
        // The button keeps a plain pointer to this factory, so the factory must outlive its
        // buttons.
        button->addListener (this);
        if (itemId == runEngine)
            button->setClickingTogglesState (true);
        return button;
    }

    return nullptr;
}

void CommandBarItemFactory::buttonClicked (juce::Button* button)
{
    if (auto* item = dynamic_cast<juce::ToolbarButton*> (button))
    {
        juce::ApplicationCommandTarget::InvocationInfo info (item->getItemId());
        info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::direct;
        // The true makes the call asynchronous: the command runs from a later message, so one that
        // rebuilds the bar does not delete this button inside its own callback.
        commandManager.invoke (info, true);
    }
}

} // namespace deduvave

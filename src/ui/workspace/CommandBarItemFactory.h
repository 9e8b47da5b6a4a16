#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace deduvave
{

/** The items of the workspace's left command bar: one icon button per command, invoking it
    through the application's command manager, and the default set of buttons for each kind
    of tab. Message thread. */
class CommandBarItemFactory : public juce::ToolbarItemFactory,
                              public juce::Button::Listener
{
public:
    /** Which set getDefaultItemSet gives. */
    enum BarMode { structureTab = 0, multiEditorTab = 1, internalEditorTab = 2, pluginEditorTab = 3 };

    /** The command manager must outlive the factory. */
    explicit CommandBarItemFactory (juce::ApplicationCommandManager& commandManager);

    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    void getDefaultItemSet (juce::Array<int>& ids) override;
    juce::ToolbarItemComponent* createItem (int itemId) override;
    void buttonClicked (juce::Button* button) override;

    int barMode = structureTab;

    /** The id, tooltip and icon key of each item, in the order the bar offers them. */
    struct Item { int id; const char* tooltip; const char* iconKey; };
    static const std::vector<Item>& getItems();

private:
    juce::ApplicationCommandManager& commandManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandBarItemFactory)
};

} // namespace deduvave

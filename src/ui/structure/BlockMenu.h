#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

class ProcessingBlockComponent;

/** A block's context menu and the prompts it opens (rename, note). The choices are
    ProcessingBlockComponent::MenuItems. Owned by its ProcessingBlockComponent; what runs after
    the menu or a prompt closes finds the block through a SafePointer and its node by id, so it
    does nothing once either is gone. Message thread. */
class BlockMenu
{
public:
    explicit BlockMenu (ProcessingBlockComponent& block);
    ~BlockMenu();

    /** The menu as it would open now; "Configure" only for a menu a mouse event opened. */
    juce::PopupMenu build (bool withMouseEvent) const;
    /** Opens the menu; its choice runs when it closes. */
    void show (const juce::MouseEvent* e);
    /** Runs a choice (may delete the block). */
    void handleResult (int result, const juce::MouseEvent* e);
    void rename();
    void editNote();

private:
    bool canShowEditor() const;

    ProcessingBlockComponent& block;
    std::unique_ptr<juce::PopupMenu> popupMenu;

    JUCE_DECLARE_NON_COPYABLE (BlockMenu)
};

} // namespace deduvave

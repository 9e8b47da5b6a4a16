#pragma once

#include "blocks/mapping/MappingTuple.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** One row of the MIDI Map editor's list: the row's source and destination as buttons that
    open menus of choices, "Del", "Up", "Dn" and the "Stop" toggle. A row edits only its own
    copy of the mapping; it asks for the change to reach the table by setting a request and
    sending a change message (asynchronous), which the list handles.

    Message thread. */
class MappingItem final : public juce::GroupComponent,
                          public juce::ChangeBroadcaster
{
public:
    enum Request { none = 0, update = 1, remove = 2, moveUp = 3, moveDown = 4 };

    /** Menu item IDs: the type in bits 8 to 15, the number in bits 0 to 7. */
    static constexpr int customItem = 0x10000, filteredItem = 0xf000;

    explicit MappingItem (int rowNumber);

    /** Shows a mapping: its copy, its row number and the "Stop" toggle, without requests. */
    void show (int rowNumber, const MappingTuple& mapping);

    int getRow() const noexcept                    { return row; }
    const MappingTuple& getMapping() const noexcept { return tuple; }
    Request getPendingRequest() const noexcept      { return pending; }
    void clearPendingRequest() noexcept             { pending = none; }

    /** The text the source (true) or destination (false) button shows. */
    juce::String getMappingText (bool source) const;
    void updateText();

    /** Applies a menu choice (0: the menu was dismissed); "Custom" opens the message dialog. */
    void handleMenuResult (int itemId, bool fromSource);

    /** Sets the source (true) or destination (false) to a custom message already checked. */
    void setCustom (bool source, const juce::String& text);

    /** The menus (built once) and the buttons, for the editor's tests. */
    juce::PopupMenu& getMenu (bool source);
    juce::TextButton& getSourceButton() noexcept    { return sourceButton; }
    juce::TextButton& getDestinationButton() noexcept { return destinationButton; }
    juce::Button& getButton (const juce::String& text);

    /** "C3 (0x3C) (60)" and "7 (0x07) (Volume (coarse))". */
    static juce::String noteText (int number);
    static juce::String controllerText (int number);

    void resized() override;

private:
    void request (Request r);
    void openCustomDialog (bool source);

    juce::TextButton sourceButton { "<Nothing>" }, destinationButton, delButton { "Del" }, upButton { "Up" }, dnButton { "Dn" };
    juce::ToggleButton stopButton { "Stop" };
    juce::PopupMenu sourceMenu, destinationMenu, customDestinationMenu;

    int row = 0;
    MappingTuple tuple;
    Request pending = none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingItem)
};

} // namespace deduvave

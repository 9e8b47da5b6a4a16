#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace deduvave
{

/** The library row of the family's editors: an editable box of preset names (typed or picked)
    and the buttons that load, save and delete the named preset. The editor lays the parts out
    and says what each action does to its block.

    - Load: when the block loads the name, onLoaded runs (the editor shows the new list).
    - Save: an empty name does nothing; afterwards the box lists the names and selects it.
    - Delete: when the block had the name, the box lists the rest; its text stays, unless the
      editor asks for it to be emptied.

    The box lists the names in the library's own order with ids 1, 2, 3. Message thread. */
class PresetBar
{
public:
    struct Actions
    {
        std::function<juce::StringArray()> names;
        std::function<bool (const juce::String&)> load;
        std::function<void (const juce::String&)> save;
        std::function<bool (const juce::String&)> remove;
    };

    PresetBar (juce::Component& owner, Actions actions, const juce::String& deleteText = "Delete", bool deleteEmptiesText = false);

    /** Lists the names again, selecting `select` (without notification) when it is one. */
    void refill (const juce::String& select);
    void setVisible (bool shouldBeVisible);

    juce::ComboBox box;
    juce::TextButton loadButton { "Load" }, saveButton { "Save" }, deleteButton;
    std::function<void()> onLoaded;

private:
    Actions actions;
};

} // namespace deduvave

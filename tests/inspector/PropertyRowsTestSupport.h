#pragma once

#include "engine/properties/ProcessorWithProperties.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/TextPropertyComponent.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace deduvave::test
{

/** A property owner that records every onPropertySet it receives. */
struct RecordingTarget : ProcessorWithProperties
{
    struct Call
    {
        juce::String name;
        juce::var value;
    };

    void onPropertySet (const juce::String& name, const juce::var& value) override
    {
        calls.push_back ({ name, value });
    }

    /** Registers the rows as the owner's monitors, as createPropertyEditors overrides do. */
    void showRows (PropertyListBuilder& builder)   { init (builder.getMonitors()); }

    std::vector<Call> calls;
};

/** Types into a text row as a user would: opens the label's editor, inserts the text at the
    caret (through the editor's input filter, replacing the selected old text) and presses return. */
inline void typeInto (TextPropertyComponent& row, const juce::String& typed)
{
    auto* label = row.getLabel();
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();

    if (editor == nullptr)
        return;   // not editable

    editor->selectAll();
    editor->insertTextAtCaret (typed);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpUntil ([label] { return ! label->isBeingEdited(); });
}

/** The first child of the row of the given type. */
template <typename ComponentType>
ComponentType* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;

    return nullptr;
}

} // namespace deduvave::test

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

class GraphHolderDocument;
class StructureEdits;

/** The macro level the canvas shows, as the canvas needs it: its breadcrumb ("Top", then the
    Macro blocks down to the shown one) in a faint label at the canvas's top, and the geometry
    each level keeps of its own ("panelX", "panelY", "panelWidth", "panelHeight": a Macro
    node's properties inside a Macro, the document's at the top level). Which level is shown
    is the edits' to say. Message thread. */
class ShownLevel
{
public:
    ShownLevel (GraphHolderDocument& document, StructureEdits& edits);

    /** The breadcrumb's label, for the canvas to place; it takes no clicks. */
    juce::Label& getLabel() noexcept                         { return label; }
    juce::String getLabelText() const                        { return label.getText(); }
    /** Writes the edits' breadcrumb into the label. */
    void updateLabel();

    /** The shown level's geometry properties: 0 when not set (or when the Macro is gone). */
    void setProperty (const juce::String& key, const juce::var& value);
    juce::var getProperty (const juce::String& key) const;

private:
    GraphHolderDocument& document;
    StructureEdits& edits;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE (ShownLevel)
};

} // namespace deduvave

#pragma once

#include "blocks/panel/PanelEditor.h"
#include "blocks/panel/PanelGrid.h"

namespace deduvave
{

/** The Grid's panel editor: the cells, laid out in rows and columns with small gaps, the cell
    states, and the mouse: a press or a drag works the cell under the pointer (Latch: on while
    held; Toggle: flips), with Mono keeping one on. Every 66 ms it applies the cell events the
    block queued from its inputs. The cells take no mouse themselves. Message thread. */
class PanelGridEditor final : public PanelEditor,
                              private juce::Timer
{
public:
    static constexpr int tickMs = 66;

    /** One cell: a text button without text, whose states the editor drives. */
    class GridButton : public juce::TextButton
    {
    public:
        GridButton();
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        bool hovered = false;
    };

    explicit PanelGridEditor (PanelGrid& grid);
    ~PanelGridEditor() override;

    int getNumCells() const noexcept           { return cells.size(); }
    GridButton* getCell (int index) const noexcept { return cells[index]; }
    bool isOn (int index);

    /** Applies what the block queued; the timer calls it. */
    void applyQueuedEvents();

    void reset (GridButton* spared);

    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    /** The lines between the cells (see updateLines). */
    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override   { updateLines(); }
    void resized() override;

private:
    void timerCallback() override   { applyQueuedEvents(); }
    void gridSizeChanged();
    void regenerateGridColours();
    /** The lines' colour: the backdrop's, moved until the lightest unlit cell stands out from
        it; worked out when the cells' colours change, not at each paint of a large grid. */
    void updateLines();
    void buttonStateChanged (GridButton* cell, bool on);
    void switchOff (GridButton* cell);
    GridButton* cellAt (juce::Point<int> position) const;
    juce::MouseEvent eventFor (GridButton& cell, const juce::MouseEvent& e) const;

    PanelGrid& grid;
    juce::OwnedArray<GridButton> cells;
    GridButton* draggedCell = nullptr;
    GridButton* hoveredCell = nullptr;
    juce::Colour lines;   // transparent while the backdrop itself serves

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelGridEditor)
};

} // namespace deduvave

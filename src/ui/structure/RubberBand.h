#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

class ProcessingBlockComponent;
class SelectedSet;

/** The band the mouse draws on the empty canvas: the blocks it reaches are selected, with
    their wires, and those it leaves are not. It draws itself over the canvas; the canvas
    repaints the area it covered before and after each move. Message thread. */
class RubberBand
{
public:
    RubberBand (const juce::OwnedArray<ProcessingBlockComponent>& blocks, SelectedSet& selection);

    /** Where the band starts (the mouse pressed on the empty canvas); not drawn yet. */
    void startAt (juce::Point<float> point) noexcept      { start = point; }
    /** Shows the band from its start to `point` and selects what it reaches: true when the
        selection changed. */
    bool stretchTo (juce::Point<float> point);
    /** Takes the band away (the mouse let go). */
    void finish() noexcept                                { active = false; }

    bool isActive() const noexcept                        { return active; }
    /** What the band covers, with its outline. */
    juce::Rectangle<int> getArea() const;
    void paint (juce::Graphics& g) const;

private:
    const juce::OwnedArray<ProcessingBlockComponent>& blocks;
    SelectedSet& selection;
    bool active = false;
    juce::Point<float> start, end;

    JUCE_DECLARE_NON_COPYABLE (RubberBand)
};

} // namespace deduvave

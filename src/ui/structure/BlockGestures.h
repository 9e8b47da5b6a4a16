#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

class StructureEdits;

/** Listens to the mouse on every block of the canvas and makes one undo step of each mouse
    move of blocks: the step begins as a button goes down (not the menu's) and ends as it goes
    up. Message thread. */
class BlockGestures : public juce::MouseListener
{
public:
    explicit BlockGestures (StructureEdits& e) : edits (e) {}

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    StructureEdits& edits;
};

} // namespace deduvave

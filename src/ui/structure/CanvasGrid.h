#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The canvas's grid lines, one every StructurePanel::gridSize pixels, faint against the
    theme's window background. It takes no clicks. Message thread. */
class CanvasGrid : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};

} // namespace deduvave

#pragma once

#include "engine/graph/GraphNode.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** Inspector row: what a node refused since the last reset, by where (a device node's intake,
    a buffer's room, the block's hand-over queue), with a button that starts the counts again.
    The counts are polled twice a second and the text is set only when one changed, so a quiet
    node costs no repaint. Message thread. */
class RefusalsPropertyComponent : public juce::PropertyComponent,
                                  private juce::Timer
{
public:
    explicit RefusalsPropertyComponent (GraphNode& node);
    ~RefusalsPropertyComponent() override;

    /** Shows the node's counts now. */
    void refresh() override;
    void resized() override;

    /** The text shown ("intake 2 · room 0"...). */
    juce::String getText() const                 { return text.getText(); }
    juce::TextButton& getResetButton() noexcept  { return resetButton; }

    /** The text for the counts of a node of that kind. */
    static juce::String describe (const GraphNode::RefusalCounts& counts, bool isDeviceNode, bool hasHandOvers);

private:
    void timerCallback() override;

    GraphNode::Ptr node;
    GraphNode::RefusalCounts shown;
    juce::Label text;
    juce::TextButton resetButton { "Reset" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefusalsPropertyComponent)
};

} // namespace deduvave

/*
 * Turns a node's refusal counters into one line of text and keeps that line current. The
 * constructor, the reset button and the timer go through refresh(), which keeps the counts it
 * displayed in shown; timerCallback() compares fresh counts with that copy and does nothing while
 * they match. The wording comes from the static describe(), which depends on its arguments alone.
 */
#include "inspector/RefusalsPropertyComponent.h"

#include "inspector/PropertyRowHeight.h"

namespace deduvave
{

namespace
{
    constexpr int refusalPollMs = 500;
    constexpr int refusalResetWidth = 44;
}

RefusalsPropertyComponent::RefusalsPropertyComponent (GraphNode& nodeToShow)
    : juce::PropertyComponent ("Refused", propertyRowHeight), node (&nodeToShow)
{
    text.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    text.setFont (juce::Font ((float) propertyRowHeight - 2.0f));
    text.setBorderSize ({ 0, 3, 0, 3 });
    text.setMinimumHorizontalScale (0.7f);
    text.setTooltip ("Events this block could not take: from its device (intake), beyond a buffer's room in one "
                     "block (room), or from its editor and presets while its queue was full (hand-over); "
                     "values it computed that were not numbers, which it does not send (not a number); "
                     "passes in which its script was busy in its window, whose MIDI waited for the next pass (script busy). "
                     "The log has a line for each run of refusals.");
    addAndMakeVisible (text);

    resetButton.setTooltip ("Counts the refusals from zero again");
    resetButton.onClick = [this]
    {
        // Resetting alone would leave the old text and colour up until the next poll, so refresh()
        // follows at once.
        node->resetRefusalCounts();
        refresh();
    };
    addAndMakeVisible (resetButton);

    refresh();
    startTimer (refusalPollMs);
}

RefusalsPropertyComponent::~RefusalsPropertyComponent()
{
    stopTimer();
}

// Room is listed even at zero, intake and hand-over depend on the kind of node, and the last two
// parts appear only above zero. A device node without hand-overs that has 2 intake refusals and 1
// busy pass reads "intake 2 · room 0 · script busy 1".
juce::String RefusalsPropertyComponent::describe (const GraphNode::RefusalCounts& counts, bool isDeviceNode, bool hasHandOvers)
{
    juce::StringArray parts;

    if (isDeviceNode)
        parts.add ("intake " + juce::String (counts.deviceIntake));

    parts.add ("room " + juce::String (counts.eventRoom));

    if (hasHandOvers)
        parts.add ("hand-over " + juce::String (counts.handOvers));

    if (counts.notNumbers > 0)
        parts.add ("not a number " + juce::String (counts.notNumbers));

    if (counts.busyPasses > 0)
        parts.add ("script busy " + juce::String (counts.busyPasses));

    return parts.joinIntoString (juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")));
}

void RefusalsPropertyComponent::refresh()
{
    shown = node->getRefusalCounts();
    text.setText (describe (shown, node->getIOProcessor() != nullptr, node->getInternalPlugin() != nullptr),
                  juce::dontSendNotification);
    // Red while anything was refused: the row is where the user looks for lost events.
    text.setColour (juce::Label::textColourId, shown.total() > 0 ? juce::Colour (0xffff6060) : juce::Colours::white);
}

void RefusalsPropertyComponent::resized()
{
    auto area = getLookAndFeel().getPropertyComponentContentPosition (*this);
    // removeFromRight() shrinks area, so the button is placed first and the text gets what is
    // left, less a 2-pixel gap.
    resetButton.setBounds (area.removeFromRight (refusalResetWidth));
    text.setBounds (area.withTrimmedRight (2));
}

void RefusalsPropertyComponent::timerCallback()
{
    if (node->getRefusalCounts() != shown)
        refresh();
}

} // namespace deduvave

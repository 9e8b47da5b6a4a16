/*
 * Draws the patchbay's grid and links toggle k to crosspoint k, row by row. Clicks go to the
 * parameter through the host notification, and a 200 ms timer copies parameter values back to the
 * toggles silently. Both directions act only when the two states differ.
 */
#include "blocks/midi/MIDIPatchbayEditor.h"

#include "blocks/midi/SimpleToggleButton.h"
#include "look/ArrowShapes.h"

namespace deduvave
{

// The list of points is kept by reference and must hold at least size * size valid entries, as it
// is indexed by toggle number.
MIDIPatchbayEditor::MIDIPatchbayEditor (InternalPlugin& block, const std::vector<juce::AudioParameterBool*>& points, int size)
    : InternalPluginEditor (block), crosspoints (points), n (size)
{
    for (int k = 0; k < n * n; ++k)
    {
        auto* toggle = toggles.add (new juce::ToggleButton());
        toggle->addListener (this);
        addAndMakeVisible (toggle);
    }

    setSize (n == 4 ? 155 : 270, n == 4 ? 155 : 270);
    startTimer (200);
    // Set on the editor, so all toggles inherit it; the destructor resets it there alone.
    setLookAndFeel (SimpleToggleButton::getInstance());
}

MIDIPatchbayEditor::~MIDIPatchbayEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void MIDIPatchbayEditor::resized()
{
    // With n = 4, toggle 6 is in column 2, row 1, at x = 93, y = 34. The pitch of 29 is one less
    // than the size of 30, so neighbours overlap by a pixel.
    for (int k = 0; k < toggles.size(); ++k)
        toggles[k]->setBounds (35 + 29 * (k % n), 5 + 29 * (k / n), 30, 30);
}

void MIDIPatchbayEditor::paint (juce::Graphics& g)
{
    InternalPluginEditor::paint (g);   // the window background, darker by 0.4

    g.setColour (juce::Colours::white);
    g.setFont (14.0f);

    const int numberX = n == 4 ? 45 : 46, baseline = (n == 4 ? 33 : 35) + 29 * n, chevronX = n == 4 ? 41 : 42;
    const auto down = getArrowDownShape (24.0f), right = getArrowRightShape (24.0f);
    const auto fillInto = [&g] (const juce::Path& shape, float x, float y, float w, float h)
    {
        // The false drops the shape's proportions, so each arrow is stretched to fill its box.
        g.fillPath (shape, shape.getTransformToScaleToFit (x, y, w, h, false));
    };

    for (int j = 0; j < n; ++j)
    {
        g.drawSingleLineText (juce::String (j + 1), numberX + 29 * j, baseline);
        // Two arrows 4 pixels apart form a double chevron; for n = 4 they lie at y = 125 and 129.
        for (int y : { 9, 13 })
            fillInto (down, (float) (chevronX + 29 * j), (float) (y + 29 * n), 16.0f, 5.0f);
    }

    for (int i = 0; i < n; ++i)
    {
        g.drawSingleLineText (juce::String (i + 1), 5, 24 + 29 * i);
        for (int x : { 21, 25 })
            fillInto (right, (float) x, (float) (12 + 29 * i), 5.0f, 16.0f);
    }
}

void MIDIPatchbayEditor::buttonClicked (juce::Button* button)
{
    // The index in the toggle array is the crosspoint number; a button not in the array gives -1.
    const auto k = toggles.indexOf (static_cast<juce::ToggleButton*> (button));
    if (k < 0)
        return;

    auto& crosspoint = *crosspoints[(size_t) k];
    const bool on = button->getToggleState();
    if (on != crosspoint.get())
        crosspoint.setValueNotifyingHost (on ? 1.0f : 0.0f);
}

void MIDIPatchbayEditor::timerCallback()
{
    for (int k = 0; k < toggles.size(); ++k)
        if (toggles[k]->getToggleState() != crosspoints[(size_t) k]->get())
            toggles[k]->setToggleState (crosspoints[(size_t) k]->get(), juce::dontSendNotification);
}

} // namespace deduvave

/*
 * Keeps a slider control, its label and a value block's number in step, in both directions. A
 * property change reaches onPropertySet(), which moves the control or its range; the control's
 * asynchronous notification then arrives in sliderValueChanged(), which hands the snapped value to
 * the block if the editor is interactive. Arrow keys go straight to the block, and the label reads
 * the block's value, not the control's. The control can be null.
 */
#include "blocks/panel/PanelValueEditor.h"

#include "inspector/PropertyListBuilder.h"
#include "inspector/Slider.h"
#include "look/ColourContrast.h"

namespace deduvave
{

using Names = PanelValueBlock::Names;

PanelValueEditor::PanelValueEditor (PanelValueBlock& b, bool isInteractive)
    : PanelEditor (b),
      block (b),
      interactive (isInteractive)
{
    setWantsKeyboardFocus (interactive);
}

PanelValueEditor::~PanelValueEditor()
{
    // The control still exists while this body runs and must stop calling an editor that is being
    // destroyed; removing a listener that was never added does nothing.
    if (control != nullptr)
        control->removeListener (this);
}

void PanelValueEditor::installControl (std::unique_ptr<juce::Slider> newControl)
{
    if (control != nullptr)
    {
        control->removeListener (this);
        removeChildComponent (control.get());
    }

    control = std::move (newControl);
    if (control == nullptr)
        return;

    addAndMakeVisible (*control);
    control->toBack();
    if (interactive)
        control->addListener (this);
}

void PanelValueEditor::applyBlockRange()
{
    if (control == nullptr)
        return;

    const auto lo = (double) getProperty (Names::min, 0);
    // With "Min" 10 and "Max" 5 the top becomes 10, the range is empty and the control keeps the
    // one it had. The range goes in before the value because a slider clamps a value to its
    // current range.
    const auto hi = juce::jmax ((double) getProperty (Names::max, 127), lo);
    const auto step = juce::jmax (0.0, (double) getProperty (Names::step, 0));
    if (hi > lo)
        control->setRange (lo, hi, step);
    control->setValue ((double) getProperty (Names::value, 0), juce::sendNotificationAsync);
}

juce::Colour PanelValueEditor::labelColourFor (juce::Colour main, bool darkenFirst) noexcept
{
    if (darkenFirst)
    {
        const auto half = [] (juce::uint8 c) { return (juce::uint8) (c * 0.5f); };
        main = juce::Colour (half (main.getRed()), half (main.getGreen()), half (main.getBlue()), main.getAlpha());
    }
    return main.contrasting (0.44f);
}

juce::Colour PanelValueEditor::readableLabelColour (juce::Colour main, bool darkenFirst, juce::Colour face, juce::Colour beside)
{
    return ColourContrast::apartFrom (labelColourFor (main, darkenFirst), face, ColourContrast::minimumTextContrast,
                                      beside, ColourContrast::minimumTextContrast);
}

void PanelValueEditor::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (control != nullptr)
    {
        // A range is set only while it is one: the handler's repair of a bound follows at once.
        if (name == Names::value)
        {
            control->setValue ((double) value, juce::sendNotificationAsync);
            if ((bool) getProperty (Names::showValue, false))
                refreshLabel();
        }
        else if (name == Names::min)
        {
            // Compared with the control's own maximum: at 0 to 127 a "Min" of 200 is skipped, and
            // the block's repair to 126 is the one that fits.
            if ((double) value < control->getMaximum())
                control->setRange ((double) value, control->getMaximum(), control->getInterval());
        }
        else if (name == Names::max)
        {
            if ((double) value > control->getMinimum())
                control->setRange (control->getMinimum(), (double) value, control->getInterval());
        }
        else if (name == Names::step)
        {
            const auto lo = control->getMinimum();
            const auto hi = juce::jmax (control->getMaximum(), lo);
            // A step of zero or below gives interval 0, which a slider takes as no snapping.
            if (hi > lo)
                control->setRange (lo, hi, (double) value > 0.0 ? (double) value : 0.0);
        }
    }

    if (name == Names::showLabel || name == Names::showValue || name == Names::displayName)
        refreshLabel();

    applyLook (name, value);

    if (control != nullptr)
        control->repaint();
}

void PanelValueEditor::refreshLabel()
{
    label.setText (labelText (displayName(), (bool) getProperty (Names::showLabel, true),
                              (bool) getProperty (Names::showValue, false), labelSeparator(),
                              juce::String (block.getCurrentValue())),
                   juce::dontSendNotification);
}

bool PanelValueEditor::keyPressed (const juce::KeyPress& key)
{
    if (! interactive)
        return false;

    const auto code = key.getKeyCode();
    const bool up = code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey;
    const bool down = code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey;
    if (! up && ! down)
        return false;

    const auto step = Slider::getKeyStep (key.getModifiers());
    // At 120 with "Max" 127, Shift and up asks for 130 and the block clamps it to 127; pressed
    // again, nothing is queued because the call is not forced.
    block.setValue (block.getCurrentValue() + (up ? step : -step), false);
    return true;
}

void PanelValueEditor::sliderValueChanged (juce::Slider* slider)
{
    // Forced, so a value the block already holds, as when the control merely followed "Value", is
    // queued for the output again.
    if (interactive && slider == control.get())
        block.setValue (slider->getValue(), true);
}

void PanelValueEditor::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    // A null passed on would make the block bind the rows to itself.
    block.createPropertyEditors (builder, target != nullptr ? target : this);
}

} // namespace deduvave

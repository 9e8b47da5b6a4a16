/*
 * Turns mouse presses into values sent by the block, and draws the block's property changes on one
 * face button. A press runs from mouseDown() through changeButtonState() to the block's
 * setValue(); a changed value comes back through onPropertySet(), which sets the face's down or
 * toggle state. In Momentary that way back also starts the timer that asks for the return to Low.
 * The mouse handlers and the delayed return share mouseOver, so the face settles on its hover or
 * its normal look.
 */
#include "blocks/panel/PanelButtonEditor.h"

#include "inspector/PropertyListBuilder.h"

namespace deduvave
{

PanelButtonEditor::PanelButtonEditor (PanelButton& b)
    : PanelEditor (b),
      button (b)
{
    addAndMakeVisible (face);
    face.addListener (this);
    face.setInterceptsMouseClicks (false, false);
    face.setWantsKeyboardFocus (false);
    face.setMouseClickGrabsKeyboardFocus (false);

    // The colour goes to the block first because applyColour() reads it from there.
    finishCreation (128, 128, PanelButton::Names::colour, [this] (juce::Colour colour)
    {
        button.blockColour = colour;
        applyColour();
    });
    refreshLabel();
}

PanelButtonEditor::~PanelButtonEditor()
{
    face.removeListener (this);
}

//==============================================================================
void PanelButtonEditor::refreshLabel()
{
    // Read from the properties: a bound Value may hear of a change after the editor does.
    const bool withLabel = (bool) getProperty (PanelButton::Names::showLabel);
    const bool withValue = (bool) getProperty (PanelButton::Names::showValue);
    const auto text = labelText (displayName(), withLabel, withValue, " = ", juce::String (button.getCurrentValue()));

    // Comparing first spares a repaint when a refresh leaves the text as it was.
    if (text != face.getButtonText())
    {
        face.setButtonText (text);
        face.repaint();
    }
}

void PanelButtonEditor::returnAfterPress (bool releaseValue)
{
    // The editor can be closed before the delay ends; the pointer is then null and neither the
    // face nor the block is touched. Calls do not cancel each other, so two quick presses leave
    // two returns pending.
    juce::Component::SafePointer<PanelButtonEditor> editor (this);
    juce::Timer::callAfterDelay (momentaryMs, [editor, releaseValue]
    {
        if (editor == nullptr)
            return;
        editor->face.setState (editor->restingState());
        if (releaseValue)
            editor->button.requestRelease();
    });
}

// With Low 0 and High 127, Momentary sends 127 on the press and nothing on the release, Latch
// sends 127 and then 0, and Toggle sends 127 and 0 on alternate presses. The true given to
// setValue() queues an event even when the value stays the same.
void PanelButtonEditor::changeButtonState (bool down)
{
    const auto m = button.getMode();

    if (! down)
    {
        if (m == PanelButton::latch)
        {
            button.setValue (button.getLow(), true);
            face.setState (restingState());
        }
        return;
    }

    if (m == PanelButton::momentary)
    {
        button.setValue (button.getHigh(), true);
        face.setState (juce::Button::buttonDown);
        returnAfterPress (false);   // the value returns through the editor's reaction to it
    }
    else if (m == PanelButton::latch)
    {
        button.setValue (button.getHigh(), true);
        face.setState (juce::Button::buttonDown);
    }
    else
    {
        // The face's toggle state picks the value, so it is flipped first. onPropertySet() keeps
        // it in step with values set elsewhere; if it drifted, a press would send the value
        // already in force.
        face.setToggleState (! face.getToggleState(), juce::dontSendNotification);
        button.setValue (face.getToggleState() ? button.getHigh() : button.getLow(), true);
    }
}

//==============================================================================
void PanelButtonEditor::mouseDown (const juce::MouseEvent& e)
{
    InternalPluginEditor::mouseDown (e);
    // The face gets no clicks of its own, so its enabled flag, which onPropertySet() sets from
    // Names::touchable, has to be tested here.
    if (face.isEnabled())
        changeButtonState (true);
}

void PanelButtonEditor::mouseUp (const juce::MouseEvent&)
{
    if (face.isEnabled())
        changeButtonState (false);
}

void PanelButtonEditor::mouseEnter (const juce::MouseEvent&)
{
    // Only a normal face turns to hover; one that is down keeps that look until the release or the
    // timer.
    if (face.getState() == juce::Button::buttonNormal)
        face.setState (juce::Button::buttonOver);
    mouseOver = true;
}

void PanelButtonEditor::mouseExit (const juce::MouseEvent&)
{
    if (face.getState() != juce::Button::buttonDown)
        face.setState (juce::Button::buttonNormal);
    // Cleared even while the face is down, so that restingState() gives the normal look when the
    // press ends.
    mouseOver = false;
}

void PanelButtonEditor::paint (juce::Graphics& g)
{
    // Only a picture face gets a fill behind it; the text face uses the colours set in
    // applyColour().
    if (! face.textFace && button.blockColour.getAlpha() != 0)
        g.fillAll (button.blockColour);
}

void PanelButtonEditor::resized()
{
    face.setBounds (getLocalBounds());
}

//==============================================================================
void PanelButtonEditor::applyColour()
{
    const auto colour = button.blockColour;
    const auto dark = darkOf (colour);

    face.setColour (juce::TextButton::buttonOnColourId, colour);
    // contrasting() gives a colour close to its argument but about 0.33 away in brightness from
    // the colour it is called on, so the text stands out from its own background. Full alpha keeps
    // the text solid under a translucent block colour.
    face.setColour (juce::TextButton::textColourOnId, colour.contrasting (dark, 0.33f).withAlpha (1.0f));
    face.setColour (juce::TextButton::buttonColourId, dark);
    face.setColour (juce::TextButton::textColourOffId, dark.contrasting (colour, 0.33f).withAlpha (1.0f));
    face.repaint();
    repaint();
}

void PanelButtonEditor::applyFaceStyle (const juce::String& text)
{
    if (PanelBlock::isFace (text, PanelBlock::defaultFace()))
    {
        face.textFace = true;
    }
    else if (auto* store = AssetsStore::getInstance())
    {
        // An id that finds no image asset leaves the face as it was.
        if (const auto* asset = dynamic_cast<const AssetsStore::ImageAsset*> (store->find (text)))
        {
            face.textFace = false;
            face.faceImage = asset->getEmbedded() != nullptr ? AssetsStore::loadImage (*asset) : juce::Image();
            face.frameOrientation = asset->orientation;
            face.frameCount = 2;
        }
    }

    face.repaint();
    repaint();
}

void PanelButtonEditor::onPropertySet (const juce::String& name, const juce::var& value)
{
    using N = PanelButton::Names;
    const auto m = button.getMode();

    if (name == N::value)
    {
        const auto x = (double) value;

        // At or above High counts as pressed: with High at 127, a value of 126.9 shows as
        // released.
        if (x >= button.getHigh())
        {
            if (m == PanelButton::momentary)
            {
                face.setState (juce::Button::buttonDown);
                // Passing true makes the timer ask the block for Low, so a High that came from the
                // input returns just as a pressed one does.
                returnAfterPress (true);
            }
            else if (m == PanelButton::latch)
                face.setState (juce::Button::buttonDown);
            else
                face.setToggleState (true, juce::dontSendNotification);
        }
        else if (m == PanelButton::latch)
            face.setState (restingState());
        else if (m == PanelButton::toggle)
            face.setToggleState (false, juce::dontSendNotification);

        if ((bool) getProperty (PanelButton::Names::showValue))
            refreshLabel();
    }
    else if (name == N::showLabel || name == N::showValue || name == N::displayName)
    {
        refreshLabel();
    }
    else if (name == N::mode)
    {
        // Momentary works only the down state, so a toggle state left on by another mode would
        // stay lit.
        if ((int) value == PanelButton::momentary)
            face.setToggleState (false, juce::dontSendNotification);
        face.setClickingTogglesState ((int) value == PanelButton::latch);
    }
    else if (name == N::touchable)
    {
        face.setEnabled ((bool) value);
    }
    else if (name == N::colour)
    {
        button.blockColour = juce::Colour::fromString (value.toString());
        applyColour();
    }
    else if (name == N::faceStyle)
    {
        applyFaceStyle (value.toString());
    }
}

void PanelButtonEditor::createPropertyEditors (PropertyListBuilder& builder, WithProperties*)
{
    button.createPropertyEditors (builder, this);
}

} // namespace deduvave

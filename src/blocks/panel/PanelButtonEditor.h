#pragma once

#include "blocks/panel/FaceTextButton.h"
#include "blocks/panel/PanelButton.h"
#include "blocks/panel/PanelEditor.h"

namespace deduvave
{

/** The Button's panel editor: one face over the whole editor that shows the block's state and
    its name and value, and takes presses and releases by the block's mode. The face itself
    takes no mouse and no focus: the editor does, so that a press anywhere on it counts.
    A momentary press returns to Low about 100 ms after the value went High. Message thread. */
class PanelButtonEditor final : public PanelEditor,
                                public juce::Button::Listener
{
public:
    /** How long a momentary press shows and holds High. */
    static constexpr int momentaryMs = 100;

    explicit PanelButtonEditor (PanelButton& button);
    ~PanelButtonEditor() override;

    FaceTextButton& getFace() noexcept  { return face; }

    void refreshLabel();
    void changeButtonState (bool down);

    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override {}

private:
    juce::Button::ButtonState restingState() const noexcept { return mouseOver ? juce::Button::buttonOver : juce::Button::buttonNormal; }
    void applyColour();
    void applyFaceStyle (const juce::String& face);
    void returnAfterPress (bool releaseValue);

    PanelButton& button;
    FaceTextButton face;
    bool mouseOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelButtonEditor)
};

} // namespace deduvave

#pragma once

#include "blocks/panel/PanelBlock.h"
#include "inspector/InternalPluginEditor.h"

#include <functional>

namespace deduvave
{

/** Base of the panel editors: editors meant to be docked, with others, in a custom tab where the
    user arranges a control surface and then plays it (isPanelEditor).

    Built in the same steps for every panel type: the type makes its control, then
    finishCreation() makes the editor resizable from 10 x 10 to 32000 x 32000 at its first size,
    replays every block property through onPropertySet, and, while the block's main colour is
    still unchosen ("0"), picks a random opaque colour and stores it through the editor, so that
    every later editor of the block shows the same one. Afterwards the editor follows its block
    through property notifications only. Message thread. */
class PanelEditor : public InternalPluginEditor
{
public:
    explicit PanelEditor (PanelBlock& block);
    ~PanelEditor() override;

    bool isPanelEditor() override { return true; }

protected:
    /** The creation steps after the control exists; `takeColour` gives a chosen first colour to
        the block's cache and the control before it is stored. */
    void finishCreation (int width, int height, const juce::String& mainColourProperty,
                         const std::function<void (juce::Colour)>& takeColour);

    /** A label laid over the control: centred, empty, clicks pass to the control below. */
    void addLabel();

    /** The label text: the display name (when shown), a separator when both are shown, the value
        text (when shown). */
    static juce::String labelText (const juce::String& displayName, bool showLabel, bool showValue,
                                   const juce::String& separator, const juce::String& valueText);

    /** The colour at a third of its brightness, alpha kept: the unlit face of a button or cell. */
    static juce::Colour darkOf (juce::Colour colour) noexcept;

    /** What the editor's marks and label are read against: its back colour over the window's
        background (the window's alone while the back colour is transparent). */
    void setBackdrop (juce::Colour back);

    /** The block's display name: the node's "displayName", or the block's name outside a graph. */
    juce::String displayName();

    /** Whether the colour text's alpha is above 0, and then fills the editor with it. */
    void fillBackground (juce::Graphics& g, const juce::String& colourText);

    PanelBlock& panel;
    juce::Label label;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelEditor)
};

} // namespace deduvave

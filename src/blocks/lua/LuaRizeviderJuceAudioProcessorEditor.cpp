/*
 * Keeps the script window either docked in this frame or inside a separate popout, and remembers
 * which in the block's EditorView. The same ProtoWindow object moves between the two, so its text
 * and undo history survive the move. While popout is set, the frame stops laying the window out
 * and shows its two buttons instead. The size and position in EditorView carry over from one
 * opening to the next.
 */
#include "blocks/lua/LuaRizeviderJuceAudioProcessorEditor.h"

namespace deduvave
{

LuaRizeviderJuceAudioProcessorEditor::LuaRizeviderJuceAudioProcessorEditor (LuaRizeviderJuceAudioProcessor& owner)
    : InternalPluginEditor (owner), block (owner), window (owner, *this)
{
    addChildComponent (bringToFront);
    addChildComponent (popBackIn);
    bringToFront.setBounds (65, 45, 150, 30);
    popBackIn.setBounds (65, 87, 150, 30);
    bringToFront.onClick = [this] { if (popout != nullptr) popout->toFront (true); };
    popBackIn.onClick = [this] { if (popout != nullptr) popIn(); };

    const auto& view = block.getEditorView();
    if (view.isPoppedOut)
    {
        window.setSize (view.editorWidth, view.editorHeight);
        popOut();
    }
    else
    {
        addAndMakeVisible (window);
        setSize (view.editorWidth, view.editorHeight);
        window.setActivePanel (window.getActiveIndex());
    }
    setResizable (true, true);
    setResizeLimits (419, 100, 1073741823, 1073741823);
}

LuaRizeviderJuceAudioProcessorEditor::~LuaRizeviderJuceAudioProcessorEditor()
{
    if (popout != nullptr)
    {
        // Still out: the next window of this block opens out, where this one was.
        block.getEditorView().popoutPosition = popout->getPosition();
        // The popout shows the window as content it does not own, so the window is detached before
        // the popout is destroyed. isPoppedOut stays true.
        popout->clearContentComponent();
        popout.reset();
    }
}

void LuaRizeviderJuceAudioProcessorEditor::resized()
{
    if (popout == nullptr)
        window.setBounds (getLocalBounds());
}

void LuaRizeviderJuceAudioProcessorEditor::handleCommandMessage (int id)
{
    if (id == 1)
    {
        // The "code" tab posts this command, so the switch runs after the tab's own mouse handling
        // has returned.
        if (block.getEditorView().isPoppedOut)
            popIn();
        else
            popOut();
    }
}

void LuaRizeviderJuceAudioProcessorEditor::popOut()
{
    auto& view = block.getEditorView();
    popout = std::make_unique<DockablePopout> (block.getName(), findColour (juce::ResizableWindow::backgroundColourId),
                                               *this, view.windowsOnTop);
    view.isPoppedOut = true;
    // Copied first: ProtoWindow::resized writes each new size into the view, and attaching the
    // window may resize it.
    const auto size = juce::Point<int> (view.editorWidth, view.editorHeight);
    popout->setContentNonOwned (&window, true);
    const auto border = popout->getContentComponentBorder();
    popout->setSize (size.x + border.getLeftAndRight(), size.y + border.getTopAndBottom());
    popout->setTopLeftPosition (view.popoutPosition);
    popout->setVisible (true);

    setSize (280, 130);
    bringToFront.setVisible (true);
    popBackIn.setVisible (true);
}

void LuaRizeviderJuceAudioProcessorEditor::popIn()
{
    auto& view = block.getEditorView();
    view.editorWidth = 670;
    view.editorHeight = 455;
    if (popout != nullptr)
        view.popoutPosition = popout->getPosition();
    view.isPoppedOut = false;

    if (popout != nullptr)
        popout->clearContentComponent();
    addAndMakeVisible (window);
    setSize (670, 455);
    // popout is still set during setSize, so resized() skips the window and its bounds are given
    // here.
    window.setBounds (0, 0, 670, 455);
    popout.reset();
    bringToFront.setVisible (false);
    popBackIn.setVisible (false);
    window.setActivePanel (window.getActiveIndex());
}

} // namespace deduvave

/*
 * Shows the script's log, runs typed lines in the script's interpreter and offers a compile
 * button. The log and the history of typed lines live in the link; the pane holds only a position
 * in that history. Return leads to runPromptLine(), while the arrow keys reach keyPressed()
 * through a key listener on the prompt. The layout hides the prompt when the pane is too low,
 * without forgetting whether it was asked for.
 */
#include "blocks/lua/BottomPane.h"

namespace deduvave
{

BottomPane::BottomPane (LuaLink& l, std::function<void()> compileScript)
    : link (l), compile (std::move (compileScript))
{
    const auto mono = juce::Font::getDefaultMonospacedFontName();

    logView.setMultiLine (true, true);
    logView.setReadOnly (true);
    logView.setCaretVisible (false);
    logView.setScrollbarsShown (true);
    logView.setFont (juce::Font (mono, 12.0f, juce::Font::plain));
    logView.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x7f000000));
    logView.setColour (juce::TextEditor::textColourId, juce::Colour (0xffe6e6e6));
    addAndMakeVisible (logView);

    prompt.setFont (juce::Font (mono, 12.0f, juce::Font::plain));
    prompt.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x40000000));
    // The left indent keeps typed text clear of the "> " label, which resized() lays over the
    // prompt's left end.
    prompt.setIndents (16, 4);
    prompt.addListener (this);
    prompt.addKeyListener (this);
    addAndMakeVisible (prompt);

    promptLabel.setFont (juce::Font (mono, 14.0f, juce::Font::bold));
    promptLabel.setColour (juce::Label::textColourId, juce::Colours::red);
    // Attached to no component, the label stays where resized() puts it.
    promptLabel.attachToComponent (nullptr, false);
    addAndMakeVisible (promptLabel);

    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    // Darkens one colour channel to a third, cutting off the fraction: 100 becomes 33. Alpha is
    // passed on unchanged.
    const auto third = [] (juce::uint8 c) { return (juce::uint8) (c * 0.33333334f); };
    compileButton.setColour (juce::TextButton::buttonColourId,
                             juce::Colour (third (background.getRed()), third (background.getGreen()),
                                           third (background.getBlue()), background.getAlpha()));
    compileButton.onClick = [this]
    {
        if (compile != nullptr)
            compile();
        compileButton.setVisible (false);
    };
    // Added hidden: the button appears only when someone makes it visible, and a click hides it
    // again.
    addChildComponent (compileButton);

    showLog();
}

BottomPane::~BottomPane()
{
    prompt.removeKeyListener (this);
    prompt.removeListener (this);
}

void BottomPane::setPromptVisible (bool shouldBeVisible)
{
    // The wish is stored apart from the components' own visibility, because resized() may hide
    // them for lack of height. The pane's size has not changed, so the layout is run by hand.
    promptVisible = shouldBeVisible;
    prompt.setVisible (shouldBeVisible);
    promptLabel.setVisible (shouldBeVisible);
    resized();
}

void BottomPane::resized()
{
    const int w = getWidth(), h = getHeight();
    // At height 30 the log takes all 30; at 36 the prompt gets its 22 and the log the other 14.
    if (h < 36 && promptVisible && logView.isVisible())
    {
        prompt.setVisible (false);
        promptLabel.setVisible (false);
        logView.setBounds (0, 0, w, h);
        compileButton.setBounds (w - 88, h - 22, 88, 22);
        return;
    }

    // Brings the prompt back after a low layout had hidden it.
    prompt.setVisible (promptVisible);
    promptLabel.setVisible (promptVisible);
    const int promptHeight = promptVisible ? 22 : 0;
    if (logView.isVisible())
        logView.setBounds (0, 0, w, h - promptHeight);
    if (promptVisible)
    {
        prompt.setBounds (0, h - promptHeight, w, promptHeight);
        promptLabel.setBounds (0, h - promptHeight, promptHeight, promptHeight);
    }
    compileButton.setBounds (w - 88, h - 22, 88, 22);
    // The button covers the right 88 pixels of the bottom strip, over the prompt or log, so it has
    // to be in front; false leaves the keyboard focus alone.
    compileButton.toFront (false);
}

void BottomPane::showLog()
{
    logView.setText (link.getLog().trimStart(), false);
    // Going to the end scrolls the newest line into view; the caret then returns to that line's
    // start without selecting it.
    logView.moveCaretToEnd();
    logView.moveCaretToStartOfLine (false);
}

void BottomPane::runPromptLine()
{
    const auto line = prompt.getText();
    link.runStringInteractive (line);
    // An empty line is run but not remembered.
    if (line.isNotEmpty())
    {
        link.getPromptHistory().add (line);
        // One past the newest entry: with 3 lines stored the index is 3, and Up shows entry 2, the
        // line just run.
        historyIndex = link.getPromptHistory().size();
    }
    prompt.clear();
    prompt.grabKeyboardFocus();
}

bool BottomPane::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    // Arrows with a modifier are left to the text editor, for instance to select text.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto& history = link.getPromptHistory();
    if (key.getKeyCode() == juce::KeyPress::upKey)
    {
        if (historyIndex > 0)
        {
            --historyIndex;
            prompt.setText (history[historyIndex], true);
        }
        // Used up even at the oldest entry, so the editor does not move its caret instead.
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::downKey)
    {
        if (historyIndex + 1 < history.size())
        {
            ++historyIndex;
            prompt.setText (history[historyIndex], true);
        }
        else
        {
            // Down past the newest entry empties the prompt and parks the index at the size, so
            // the next Up shows the newest line again.
            prompt.setText ({}, true);
            historyIndex = history.size();
        }
        return true;
    }
    return false;
}

} // namespace deduvave

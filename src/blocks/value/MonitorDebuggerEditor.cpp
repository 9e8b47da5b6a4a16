/*
 * Shows the monitor's log in a read-only, monospaced text field that fills the window up to a
 * small margin. Refreshing first collects queued records, then replaces the text only when
 * makeLines returns true, and moves the caret to the end.
 */
#include "blocks/value/MonitorDebuggerEditor.h"

namespace deduvave
{

MonitorDebugger::MonitorDebuggerEditor::MonitorDebuggerEditor (MonitorDebugger& owner)
    : InternalPluginEditor (owner), monitor (owner)
{
    text.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    text.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    text.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    text.setReadOnly (true);
    text.setScrollbarsShown (true);
    text.setMultiLine (true, false);
    text.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain));
    text.setBorder ({});
    // The log fills even while no editor is open, so its present text is shown at once.
    text.setText (monitor.getLog().getText(), false);
    text.moveCaretToEnd();
    addAndMakeVisible (text);

    setResizable (true, true);
    setResizeLimits (240, 160, 10000, 10000);
    setSize (522, 250);
    startTimer (100);
}

MonitorDebugger::MonitorDebuggerEditor::~MonitorDebuggerEditor()
{
    stopTimer();
}

void MonitorDebugger::MonitorDebuggerEditor::resized()
{
    // Below 10 pixels the subtraction would turn negative, so the size stops at 0.
    text.setBounds (5, 5, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 10));
}

void MonitorDebugger::MonitorDebuggerEditor::refresh()
{
    // Collecting here brings in records that arrived since the monitor's own timer last ran.
    monitor.collect();
    if (monitor.getLog().makeLines (monitor.getBlockCounter()))
    {
        text.setText (monitor.getLog().getText(), true);
        text.moveCaretToEnd();
    }
}

} // namespace deduvave

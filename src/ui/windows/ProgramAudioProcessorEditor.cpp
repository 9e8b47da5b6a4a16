/*
 * Builds one clickable row per program of a processor and hands the rows to a scrolling property
 * panel, which owns them. A click goes straight to the processor; the rows keep no copy of the
 * current program but ask for it at each paint, so a repaint is enough to move the mark. Each row
 * listens to the processor from its construction to its destruction, so the processor must outlive
 * the editor.
 */
#include "ui/windows/ProgramAudioProcessorEditor.h"

namespace deduvave
{

ProgramAudioProcessorEditor::ProgramAudioProcessorEditor (juce::AudioProcessor& p, Form f)
    : juce::AudioProcessorEditor (p), form (f)
{
    setOpaque (true);
    addAndMakeVisible (panel);

    juce::Array<juce::PropertyComponent*> rows;
    int totalHeight = 0;

    for (int i = 0; i < p.getNumPrograms(); ++i)
    {
        auto name = p.getProgramName (i).trim();

        if (name.isEmpty())
            name = "Unnamed";

        auto* row = new PropertyComp (name, p, i);
        rows.add (row);
        totalHeight += row->getPreferredHeight();
    }

    panel.addProperties (rows);

    // The list scrolls, so any size will do.
    setResizable (true, false);
    setResizeLimits (100, rowHeight, 4000, 4000);
    // Three programs give 3 x 25 = 75 high; forty would give 1000 and are held at 400; none still
    // leaves one row's height, 25.
    setSize (400, juce::jlimit (rowHeight, 400, totalHeight));
}

ProgramAudioProcessorEditor::~ProgramAudioProcessorEditor()
{
    // Deletes the rows while the processor is still there, as each unregisters itself from it.
    panel.clear();
}

juce::Colour ProgramAudioProcessorEditor::getBackgroundColour() const
{
    if (form == Form::window)
        return juce::Colours::grey;

    return findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f);
}

void ProgramAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getBackgroundColour());
}

void ProgramAudioProcessorEditor::resized()
{
    panel.setBounds (getLocalBounds());
}

//==============================================================================
ProgramAudioProcessorEditor::PropertyComp::PropertyComp (const juce::String& name, juce::AudioProcessor& p, int programIndex)
    : juce::PropertyComponent (name, rowHeight), processor (p), index (programIndex)
{
    processor.addListener (this);
}

ProgramAudioProcessorEditor::PropertyComp::~PropertyComp()
{
    // Unregistering comes first, so no new update can be queued after the pending one is
    // cancelled.
    processor.removeListener (this);
    cancelPendingUpdate();
}

bool ProgramAudioProcessorEditor::PropertyComp::isCurrentProgram() const
{
    return processor.getCurrentProgram() == index;
}

void ProgramAudioProcessorEditor::PropertyComp::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    lf.drawPropertyComponentBackground (g, getWidth(), getHeight(), *this);

    if (isCurrentProgram())
    {
        g.setColour (findColour (juce::TextEditor::highlightColourId).withAlpha (0.6f));
        g.fillRect (getLocalBounds().reduced (1));
    }

    lf.drawPropertyComponentLabel (g, getWidth(), getHeight(), *this);
}

void ProgramAudioProcessorEditor::PropertyComp::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mouseWasClicked() || ! getLocalBounds().contains (e.getPosition()))
        return;

    // The repaint below does not rely on the processor telling its listeners of the change.
    processor.setCurrentProgram (index);

    // Every row shows whether it is the current one.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void ProgramAudioProcessorEditor::PropertyComp::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // May come from the audio thread: the repaint waits for the message thread.
    if (details.programChanged)
        triggerAsyncUpdate();
}

} // namespace deduvave

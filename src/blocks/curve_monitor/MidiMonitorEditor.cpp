/*
 * Shows the block's MIDI as a text log and turns clicks into changes of the block's settings. A
 * timer takes the messages the block has collected, formats them with the current time mode and
 * filters, appends them and trims the log to its line limit. The toggle buttons do not flip
 * themselves: a click writes a parameter, the block announces a change, and
 * updateParametersFromFilter sets the buttons from the block. File and menu choices arrive later
 * through callbacks that first check the editor still exists. The log's text is handed to the
 * block on closing and taken back on opening.
 */
#include "blocks/curve_monitor/MidiMonitorEditor.h"
#include "blocks/curve_monitor/CaptureFile.h"
#include "blocks/curve_monitor/MidiMonitorPlugin.h"
#include "blocks/curve_monitor/MonitorLogFormat.h"
#include "look/ColourContrast.h"

namespace deduvave
{

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
    // One menu choice: the id is the menu's result, and the value is what handleMenu writes to the
    // parameter. Ids must not overlap across the whole menu, which also uses 1 upwards for filters
    // and 101 to 103 for time modes.
    struct CodedItem { int id; const char* text; float value; };

    // In the order the submenus list them.
    const CodedItem tickItems[] {
        { 30, "hide ticks", 1.0f }, { 31, "4", 0.91f }, { 32, "16", 0.81f }, { 33, "48", 0.71f }, { 34, "96", 0.65f },
        { 35, "100", 0.61f }, { 36, "120", 0.51f }, { 37, "192", 0.41f }, { 38, "240", 0.31f }, { 39, "384", 0.21f },
        { 40, "480", 0.11f }, { 41, "768", 0.051f }, { 42, "960", 0.0f },
    };
    // Id 61 stands between 56 and 57 because items are looked up by id, never by position; the
    // list can be reordered freely.
    const CodedItem frameItems[] {
        { 50, "ms (1000)", 0.0f }, { 51, "120", 1.0f }, { 52, "100", 0.9f }, { 53, "75", 0.8f }, { 54, "60", 0.7f },
        { 55, "50", 0.6f }, { 56, "30", 0.5f }, { 61, "29.97 drop", 0.4f }, { 57, "25", 0.3f }, { 58, "24", 0.2f },
        { 59, "15", 0.1f }, { 60, "10", 0.05f },
    };

    // Runs parallel to filterOfItem: entry i of both belongs to menu id i + 1. A group added to
    // one must go into the other at the same place, or the label would switch a different filter.
    const char* const filterItems[] { "Notes", "CCs", "Pitch Wheel", "Program Change", "Poly Aftertouch", "Channel Pressure", "Clock", "SysEx", "Other" };
    constexpr MonitorFilters::Group filterOfItem[] { MonitorFilters::notes, MonitorFilters::cc, MonitorFilters::pitchWheel,
                                                     MonitorFilters::programChange, MonitorFilters::polyAftertouch,
                                                     MonitorFilters::channelPressure, MonitorFilters::clock,
                                                     MonitorFilters::sysEx, MonitorFilters::other };
}

MidiMonitorEditor::MidiMonitorEditor (MidiMonitorPlugin& b)
    : InternalPluginEditor (b), block (b)
{
    for (auto* button : { &clearButton, &saveButton, &menuButton, &powerButton, &bytesButton, &wrapButton, &timeButton, &thruButton })
    {
        // The state is set from the block's parameter instead, so a button shows what the block
        // holds and not merely that it was clicked.
        button->setClickingTogglesState (false);
        // A switched-on setting stands out from the look's plain buttons.
        const auto onFill = getLookAndFeel().findColour (juce::TextButton::buttonColourId).brighter (0.8f);
        button->setColour (juce::TextButton::buttonOnColourId, onFill);
        // The light fill takes the theme's text for switched-on buttons only where it reads,
        // drawn small as it is (a colour at the bare ratio draws below it).
        button->setColour (juce::TextButton::textColourOnId,
                           ColourContrast::readableOn (getLookAndFeel().findColour (juce::TextButton::textColourOnId), onFill,
                                                       ColourContrast::smallTextColourContrast));
        button->addListener (this);
        if (button != &timeButton)
        {
            button->setWantsKeyboardFocus (false);
            button->setMouseClickGrabsKeyboardFocus (false);
        }
        addAndMakeVisible (*button);
    }

    listing.setMultiLine (true, false);
    listing.setReadOnly (true);
    listing.setCaretVisible (false);
    listing.setScrollbarsShown (true);
    listing.setScrollBarThickness (12);
    listing.setMouseClickGrabsKeyboardFocus (false);
    listing.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
    addAndMakeVisible (listing);

    problem.setColour (juce::Label::textColourId, juce::Colours::orange);
    problem.setFont (juce::Font (13.0f));
    // Added hidden; showProblems makes it visible once there is something to tell.
    addChildComponent (problem);

    maxLinesSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    maxLinesSlider.setRange (1.0, 1000.0, 1.0);
    maxLinesSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    // The slider is not added to the editor itself: buildMenu places it in the options menu as a
    // custom item.
    maxLinesSlider.addListener (this);

    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    constrainer.setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    setConstrainer (&constrainer);
    setResizable (true, false);

    block.setEditorOpen (true);
    startTimer (200);
    setSize (580, 400);

    block.parameterChanges.addChangeListener (this);
    updateParametersFromFilter();
    // Picks up the text an earlier editor left in the block when it closed.
    listing.setText (block.savedLogText, false);
    listing.moveCaretToEnd();
}

MidiMonitorEditor::~MidiMonitorEditor()
{
    // The text has to be fetched here, while the listing still exists.
    block.savedLogText = listing.getText();
    stopTimer();
    block.setEditorOpen (false);
    // Without this the block would go on calling a deleted editor at its next change.
    block.parameterChanges.removeChangeListener (this);
}

void MidiMonitorEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    int x = 8;
    // Eight buttons of 52 pixels, 64 apart, end at pixel 508, inside the minimum width of 580.
    for (auto* button : { &clearButton, &saveButton, &menuButton, &powerButton, &bytesButton, &wrapButton, &timeButton, &thruButton })
    {
        button->setBounds (x, 2, 52, 20);
        x += 64;
    }

    // A problem takes a line under the log while there is one.
    const int problemHeight = problem.isVisible() ? 20 : 0;
    // At a height of 400 the log spans 26 to 396 without a problem line; with one it ends at 376
    // and the line takes 378 to 398.
    listing.setBounds (8, 26, w - 16, h - 30 - problemHeight);
    problem.setBounds (8, h - 2 - problemHeight, w - 16, problemHeight);

    // Kept in the block because its saved state includes the editor's size.
    block.uiWidth = w;
    block.uiHeight = h;
}

// Runs at construction and after each change the block announces, so it must bear being called at
// any time on the message thread. The timer and the menu then use the copies made here for the
// time mode, the bytes column and the line limit.
void MidiMonitorEditor::updateParametersFromFilter()
{
    const float mode = block.getParameter (MidiMonitorPlugin::timeMode);
    showBytes = block.getParameter (MidiMonitorPlugin::showBytes) >= 0.5f;
    maxLines = block.maxLines.load();
    // The menu writes 0, 0.5 or 1, giving modes 0, 1 and 2. Any other value below 1 counts as mode
    // 1.
    timeMode = mode == 0.0f ? 0 : mode < 1.0f ? 1 : 2;

    // The slider keeps its range; a number beyond it is moved in and written back.
    const int limited = juce::jlimit ((int) maxLinesSlider.getMinimum(), (int) maxLinesSlider.getMaximum(), maxLines);
    // A restored limit of 5000, for example, becomes 1000 in the editor and in the block.
    if (limited != maxLines)
        block.maxLines = maxLines = limited;
    // Silent, or this refresh would come back through sliderValueChanged and announce another
    // change.
    maxLinesSlider.setValue ((double) limited, juce::dontSendNotification);

    const bool powered = block.getParameter (MidiMonitorPlugin::power) >= 0.5f;
    powerButton.setButtonText (powered ? "ON" : "OFF");
    powerButton.setToggleState (powered, juce::dontSendNotification);
    thruButton.setToggleState (block.getParameter (MidiMonitorPlugin::thru) >= 0.5f, juce::dontSendNotification);
    wrapButton.setToggleState (block.getParameter (MidiMonitorPlugin::wordWrap) >= 0.5f, juce::dontSendNotification);
    bytesButton.setToggleState (showBytes, juce::dontSendNotification);
    timeButton.setToggleState (block.getParameter (MidiMonitorPlugin::showTime) >= 0.5f, juce::dontSendNotification);

    // A stored size no editor can have (none saved yet, or out of the limits) is not taken.
    const int w = block.uiWidth, h = block.uiHeight;
    if (w >= minWidth && w <= maxWidth && h >= minHeight && h <= maxHeight)
        setSize (w, h);

    listing.setMultiLine (true, block.getParameter (MidiMonitorPlugin::wordWrap) >= 0.5f);
    repaint();
}

// Taking the entries empties the block's list, so each message is logged once. The filters are
// read again here: a message queued while its group was on can still be left out if the group has
// been switched off since.
void MidiMonitorEditor::timerCallback()
{
    const bool timeShown = block.getParameter (MidiMonitorPlugin::showTime) >= 0.5f;
    const auto entries = block.takeShown();
    const auto filters = block.getFilters();

    juce::String text;
    for (const auto& entry : entries)
    {
        const auto* bytes = entry.message.getRawData();
        const int numBytes = entry.message.getRawDataSize();
        const auto message = MonitorLogFormat::messageText (bytes, numBytes, filters);
        // No text means no line, so it must not be counted either.
        if (message.isEmpty())
            continue;

        // Each counted entry adds one line feed below; trim relies on the two matching.
        ++lineCount;
        juce::String time;
        if (timeShown)
        {
            // The stamp's unit was fixed on the audio thread: quarter notes for the first two
            // modes, block number plus a sample fraction for the third.
            if (timeMode == 0)
                time = MonitorLogFormat::barsBeatsTicks (entry.stamp, block.timeSigNumerator.load(), block.timeSigDenominator.load(),
                                                         block.getParameter (MidiMonitorPlugin::ticksPerBeat));
            else if (timeMode == 1)
                time = MonitorLogFormat::smpte (entry.stamp, block.tempo.load(), block.getParameter (MidiMonitorPlugin::framesPerSec));
            else
                time = MonitorLogFormat::sampleDelta (entry.stamp);
        }
        text << MonitorLogFormat::line (time, showBytes ? MonitorLogFormat::bytesColumn (bytes, numBytes) : juce::String(), message) << "\n";
    }

    if (text.isNotEmpty())
    {
        // A click in the log may have moved the caret, and the text is inserted where the caret
        // stands. The whole pass goes in as one insertion.
        listing.moveCaretToEnd();
        listing.insertTextAtCaret (text);
    }
    // Runs even when nothing arrived, since the limit may have been lowered or messages lost since
    // the last pass.
    trim();
    showProblems();
}

// Removes the oldest lines beyond the limit: with a limit of 256 and 260 lines counted, the first
// 4 go.
void MidiMonitorEditor::trim()
{
    const int limit = juce::jmax (1, maxLines);
    const int excess = lineCount - limit;
    if (excess <= 0)
        return;

    // Up to and including the excess-th line feed; fewer line feeds (text put there some other
    // way): all of it.
    const auto all = listing.getText();
    // The end is counted in characters, as the editor's regions are: for "ab", line feed, "cd" and
    // an excess of 1 it stops at 3, just past the line feed.
    int end = 0, found = 0;
    for (auto p = all.getCharPointer(); ! p.isEmpty() && found < excess; ++end)
        if (p.getAndAdvance() == '\n')
            ++found;

    listing.setHighlightedRegion ({ 0, found < excess ? all.length() : end });
    // Inserting nothing over the highlighted region deletes it.
    listing.insertTextAtCaret ({});
    lineCount = limit;
    listing.moveCaretToEnd();
}

void MidiMonitorEditor::showProblems()
{
    const int lost = block.getNumLost();
    juce::StringArray lines;
    // A save's message stays until the next saveTo replaces or empties it.
    if (saveProblem.isNotEmpty())
        lines.add (saveProblem);
    if (lost > 0)
        lines.add (juce::String (lost) + (lost == 1 ? " message was" : " messages were") + " not kept: the capture or its queue was full.");

    const auto text = lines.joinIntoString ("  ");
    // Called on each timer pass, so unchanged text returns before the label and layout are
    // touched.
    if (text == problem.getText() && problem.isVisible() == text.isNotEmpty())
        return;
    problem.setText (text, juce::dontSendNotification);
    problem.setTooltip (text);
    problem.setVisible (text.isNotEmpty());
    // The log gives up or regains the height of the problem line.
    resized();
}

// Anything from 0.5 up counts as on and becomes 0, anything lower becomes 1. The button follows
// later, through the block's change message.
void MidiMonitorEditor::toggle (int parameter)
{
    block.setParameterNotifyingHost (parameter, block.getParameter (parameter) >= 0.5f ? 0.0f : 1.0f);
}

void MidiMonitorEditor::buttonClicked (juce::Button* button)
{
    if (button == &clearButton)
    {
        listing.clear();
        block.clearCapture();
        lineCount = 0;
    }
    else if (button == &powerButton) toggle (MidiMonitorPlugin::power);
    else if (button == &thruButton)  toggle (MidiMonitorPlugin::thru);
    else if (button == &bytesButton) toggle (MidiMonitorPlugin::showBytes);
    else if (button == &wrapButton)  toggle (MidiMonitorPlugin::wordWrap);
    else if (button == &timeButton)  toggle (MidiMonitorPlugin::showTime);
    else if (button == &saveButton)
    {
        // Held as a member because an asynchronous chooser has to live until its callback has run.
        saveChooser = std::make_unique<juce::FileChooser> ("Save MIDI file/log...", juce::File::getCurrentWorkingDirectory(), "*.txt; *.mid", true);
        saveChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                  [safe = juce::Component::SafePointer<MidiMonitorEditor> (this)] (const juce::FileChooser& chooser)
                                  {
                                      const auto chosen = chooser.getResult();
                                      // The editor can be closed while the dialog is open, which
                                      // turns the safe pointer null; a cancelled dialog gives an
                                      // empty file.
                                      if (safe != nullptr && chosen != juce::File())
                                          safe->saveTo (chosen);
                                  });
    }
    else if (button == &menuButton)
    {
        buildMenu().showMenuAsync (juce::PopupMenu::Options(),
                                   [safe = juce::Component::SafePointer<MidiMonitorEditor> (this)] (int result)
                                   {
                                       // A dismissed menu gives 0, which handleMenu matches to
                                       // nothing.
                                       if (safe != nullptr)
                                           safe->handleMenu (result);
                                   });
    }
}

juce::PopupMenu MidiMonitorEditor::buildMenu()
{
    const float ticks = block.getParameter (MidiMonitorPlugin::ticksPerBeat);
    const float frames = block.getParameter (MidiMonitorPlugin::framesPerSec);

    juce::PopupMenu ticksMenu, framesMenu, menu;
    for (const auto& item : tickItems)
    {
        // Ticked when the parameter decodes to the same choice as the item's own value.
        const bool ticked = item.id == 30 ? ticks == 1.0f : MonitorLogFormat::ticksPerBeat (ticks) == MonitorLogFormat::ticksPerBeat (item.value);
        ticksMenu.addItem (item.id, item.text, true, ticked);
    }
    for (const auto& item : frameItems)
        framesMenu.addItem (item.id, item.text, true, MonitorLogFormat::framesPerSecond (frames) == MonitorLogFormat::framesPerSecond (item.value));

    menu.addSectionHeader ("Time Mode:");
    menu.addItem (101, "Bars|Beats|Ticks", true, timeMode == 0);
    // Each submenu can be opened only in the time mode that uses its setting.
    menu.addSubMenu ("Ticks per beat", ticksMenu, timeMode == 0);
    menu.addItem (102, "SMPTE", true, timeMode == 1);
    menu.addSubMenu ("Frames per second", framesMenu, timeMode == 1);
    menu.addItem (103, "Sample Delta", true, timeMode == 2);
    menu.addSeparator();
    menu.addSectionHeader ("Max Lines:");
    // The last argument keeps a click on the slider from closing the menu, so it can be dragged.
    menu.addCustomItem (-1, maxLinesSlider, 200, 16, false);
    menu.addSeparator();
    menu.addSectionHeader ("Filter Events:");
    // Ids start at 1 because JUCE returns 0 for a menu closed without a choice.
    for (int i = 0; i < MonitorFilters::numGroups; ++i)
        menu.addItem (i + 1, filterItems[i], true, block.isOn (filterOfItem[i]));
    return menu;
}

void MidiMonitorEditor::handleMenu (int result)
{
    if (result >= 1 && result <= MonitorFilters::numGroups)
    {
        const auto group = filterOfItem[result - 1];
        block.setOn (group, ! block.isOn (group));
        return;
    }
    for (const auto& item : tickItems)
        if (item.id == result)
            return block.setParameter (MidiMonitorPlugin::ticksPerBeat, item.value);
    for (const auto& item : frameItems)
        if (item.id == result)
            return block.setParameter (MidiMonitorPlugin::framesPerSec, item.value);
    if (result >= 101 && result <= 103)
        block.setParameter (MidiMonitorPlugin::timeMode, (float) (result - 101) * 0.5f);
}

void MidiMonitorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &maxLinesSlider)
        return;
    block.maxLines = juce::jlimit (1, 5000000, (int) maxLinesSlider.getValue());
    maxLines = block.maxLines.load();
    // The message comes back to this editor too, where the same limit is set silently; surplus
    // lines go at the next timer pass.
    block.parameterChanges.sendChangeMessage();
}

// Writes the log as it stands in the editor, so lines already trimmed are missing, while the MIDI
// file comes from the block's own capture.
juce::Result MidiMonitorEditor::writeTextLog (const juce::File& file)
{
    return CaptureFile::writeText (listing.getText(), file);
}

// Failures are gathered instead of ending the save: for "take", a failed take.mid does not keep
// take.txt from being tried. The extension is compared without regard to case, so "take.MID" is a
// MIDI file too.
bool MidiMonitorEditor::saveTo (const juce::File& chosen)
{
    juce::StringArray problems;
    const auto note = [&problems] (const juce::Result& r) { if (r.failed()) problems.add (r.getErrorMessage()); };

    const auto extension = chosen.getFileExtension();
    if (extension.equalsIgnoreCase (".mid"))
    {
        note (block.writeMidiFile (chosen));
    }
    else if (extension.isNotEmpty())
    {
        note (writeTextLog (chosen));
    }
    else
    {
        note (block.writeMidiFile (chosen.withFileExtension (".mid")));
        note (writeTextLog (chosen.withFileExtension (".txt")));
    }

    saveProblem = problems.isEmpty() ? juce::String() : "Not saved: " + problems.joinIntoString (" ");
    // Shown at once, without waiting for the timer.
    showProblems();
    return problems.isEmpty();
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace deduvave

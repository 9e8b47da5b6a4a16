#pragma once

#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

class MidiMonitorPlugin;

/** The MIDI Monitor's editor: a row of buttons (CLEAR, SAVE, MENU, power, BYTES, WRAP, TIME,
    THRU) over the read-only log, and an options menu (time column, line limit, filters). A
    timer turns what the block collected into log lines. Problems (a save that failed, messages
    lost to a full queue or capture) show in a line under the log, in the block's words.

    Message thread. It keeps copies of a few settings for the timer; the toggles follow the
    block's parameters whenever the block announces a change. */
class MidiMonitorEditor final : public InternalPluginEditor,
                                private juce::ChangeListener,
                                private juce::Timer,
                                private juce::Button::Listener,
                                private juce::Slider::Listener
{
public:
    explicit MidiMonitorEditor (MidiMonitorPlugin& block);
    ~MidiMonitorEditor() override;

    static constexpr int minWidth = 580, minHeight = 200, maxWidth = 840, maxHeight = 800;

    void resized() override;

    /** Copies the block's settings into the editor. */
    void updateParametersFromFilter();

    /** The options menu as it would open now. */
    juce::PopupMenu buildMenu();

    /** Applies a result of the options menu. */
    void handleMenu (int result);

    /** Saves to a chosen name: ".mid" the MIDI file, another extension the text log, none both
        (name + ".mid" and name + ".txt"). Returns whether everything was written. */
    bool saveTo (const juce::File& chosen);

    /** Writes the log as text. */
    juce::Result writeTextLog (const juce::File& file);

    /** One pass of the timer (tests call it instead of waiting). */
    void timerCallback() override;

    juce::TextButton clearButton { "CLEAR" }, saveButton { "SAVE" }, menuButton { "MENU" }, powerButton { "POWER" },
                     bytesButton { "BYTES" }, wrapButton { "WRAP" }, timeButton { "TIME" }, thruButton { "THRU" };
    juce::TextEditor listing { "Listing" };
    juce::Slider maxLinesSlider { "MaxLines" };
    juce::Label problem { "problem", {} };

    int timeMode = 0;
    bool showBytes = true;
    int maxLines = 256;
    int lineCount = 0;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateParametersFromFilter(); }
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void toggle (int parameter);
    void trim();
    void showProblems();

    MidiMonitorPlugin& block;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::FileChooser> saveChooser;
    juce::String saveProblem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitorEditor)
};

} // namespace deduvave

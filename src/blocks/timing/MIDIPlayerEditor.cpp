/*
 * Binds a panel of controls to a player block and polls that block every 66 ms. User actions go
 * straight to the block as calls or as a parameter change. In the other direction, the timer reads
 * the track count, tempo, play position and problem text and shows them without notification, so a
 * refresh does not come back as a user action. Loading ends in the same refresh, which is also how
 * a failed load becomes visible.
 */
#include "blocks/timing/MIDIPlayer.h"

#include "inspector/InternalPluginEditor.h"
#include "inspector/Slider.h"

namespace deduvave
{

namespace
{
    // mm:ss:mmm from whole milliseconds, worked out here rather than through a local-time clock.
    juce::String readout (double seconds)
    {
        // Negative times read as zero and fractions of a millisecond are cut off. For example 83.5
        // s gives 83500 ms: 83500 / 60000 = 1, 83 % 60 = 23, 83500 % 1000 = 500, so "01:23:500".
        // Minutes do not wrap into hours: 3600 s reads "60:00:000".
        const auto ms = (juce::int64) (juce::jmax (0.0, seconds) * 1000.0);
        return juce::String::formatted ("%02d:%02d:%03d", (int) (ms / 60000), (int) ((ms / 1000) % 60), (int) (ms % 1000));
    }
}

/** Load, the time readout (or why the file could not be loaded), the position, the transport
    buttons, the tempo factor and the track list. Following the block sends nothing to it. */
class MIDIPlayer::MIDIPlayerEditor final : public InternalPluginEditor, private juce::Timer
{
public:
    explicit MIDIPlayerEditor (MIDIPlayer& b)
        : InternalPluginEditor (b), block (b)
    {
        load.onClick = [this] { chooseFile(); };
        // The slider holds a fraction of the file, so its range stays valid when a file of another
        // length is loaded; the callback below multiplies by the file's end to get a seek time.
        position.setRange (0.0, 1.0);
        position.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        position.onValueChange = [this] { block.seek (position.getValue() * block.getFileEnd()); };

        const char* names[] { "Play", "Pause", "Continue", "Reset", "Loop" };
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            buttons[i].setButtonText (names[i]);
            addAndMakeVisible (buttons[i]);
        }
        buttons[0].onClick = [this] { block.play(); };
        buttons[1].onClick = [this] { block.pause(); };
        buttons[2].onClick = [this] { block.resume(); };
        buttons[3].onClick = [this] { block.reset(); };
        // JUCE flips the toggle before it calls onClick, so the handler reads the new state.
        buttons[4].setClickingTogglesState (true);
        buttons[4].onClick = [this] { block.setLooping (buttons[4].getToggleState()); };

        tempo.setRange (0.1, 4.0, 0.05);
        tempo.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 24);
        tempo.setValue (block.tempoFactor->get(), juce::dontSendNotification);
        tempo.onValueChange = [this]
        {
            // The slider works in double and the parameter in float, so both sides are compared as
            // float; a value the parameter already has is not written again.
            if ((float) tempo.getValue() != block.tempoFactor->get())
                setPlainValue (*block.tempoFactor, (float) tempo.getValue());
        };

        tracks.onChange = [this]
        {
            // Item ids are one above the block's track numbers: id 1, "All tracks", selects 0 and
            // id 4 selects track 3. Id 0 is JUCE's "nothing selected" and is ignored.
            if (const int id = tracks.getSelectedId(); id > 0)
                block.selectTrack (id - 1);
        };
        updateTrackList();

        time.setJustificationType (juce::Justification::centred);
        time.setMinimumHorizontalScale (0.8f);
        for (juce::Component* c : std::initializer_list<juce::Component*> { &load, &time, &position, &tempo, &tracks })
            addAndMakeVisible (c);

        setSize (400, 240);
        // Called once by hand so that the readout and position are right before the first tick.
        timerCallback();
        startTimer (66);
    }

    void resized() override
    {
        // Six equal rows and a centred column of 380 pixels. At 400 x 240 a row is 40 high, x is
        // 10 and the control in row 0 starts at (40 - 24) / 2 = 8. Five buttons at a step of 77
        // and a width of 70 end at 378, inside the column.
        const int rowHeight = getHeight() / 6, x = (getWidth() - 380) / 2;
        const auto rowY = [&] (int row) { return row * rowHeight + (rowHeight - 24) / 2; };
        load.setBounds (x, rowY (0), 380, 24);
        time.setBounds (x, rowHeight, 380, rowHeight);   // two lines for a problem
        position.setBounds (x, rowY (2), 380, 24);
        for (int i = 0; i < 5; ++i)
            buttons[(size_t) i].setBounds (x + 77 * i, rowY (3), 70, 24);
        tempo.setBounds (x, rowY (4), 380, 24);
        // The last row takes what the division by six left over: at height 245 it is 45 pixels
        // high instead of 40, and the box is centred in that.
        const int top = 5 * rowHeight;
        tracks.setBounds (x, top + (getHeight() - top - 24) / 2, 380, 24);
    }

    /** Loads a file as the chooser does after the user picked it. */
    void loadChosen (const juce::File& f)
    {
        block.loadMIDIFile (f);
        // Rebuilt here because the timer compares item counts alone: a file with as many tracks as
        // the one before would not bring the shown selection up to date.
        updateTrackList();
        timerCallback();
    }

private:
    void chooseFile()
    {
        // launchAsync returns at once, so the chooser has to outlive this method; it is kept in a
        // member, and choosing again replaces the previous one.
        chooser = std::make_unique<juce::FileChooser> ("Choose a MIDI file to open...",
                                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.mid");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<MIDIPlayerEditor> (this)] (const juce::FileChooser& fc)
                              {
                                  // The pointer is null if the editor was closed while the dialog
                                  // was open, and a cancelled dialog gives an empty File; neither
                                  // may reach the block.
                                  if (safe != nullptr && fc.getResult() != juce::File())
                                      safe->loadChosen (fc.getResult());
                              });
    }

    void updateTrackList()
    {
        // Cleared and reselected without notification, otherwise onChange would send a track
        // selection back to the block. With no tracks the box stays empty.
        tracks.clear (juce::dontSendNotification);
        if (const int n = block.getNumTracks(); n > 0)
        {
            tracks.addItem ("All tracks", 1);
            for (int k = 1; k <= n; ++k)
                tracks.addItem ("Track number " + juce::String (k), k + 1);
            tracks.setSelectedId (block.getSelectedTrack() + 1, juce::dontSendNotification);
        }
    }

    // Three tracks make four items because of "All tracks", while no tracks make none, hence the
    // two cases in the count check.
    void timerCallback() override
    {
        // A load made elsewhere (a restored project, another editor) changes the track list.
        if (const int n = block.getNumTracks(); (n == 0 ? 0 : n + 1) != tracks.getNumItems())
            updateTrackList();

        if ((float) tempo.getValue() != block.tempoFactor->get())
            tempo.setValue (block.tempoFactor->get(), juce::dontSendNotification);

        const double end = block.getFileEnd(), at = block.getPlayPosition();
        // While the mouse holds the slider its value is left alone, or playback would pull the
        // thumb away from the user. An end of zero, where the division has no meaning, shows as
        // the start.
        if (! position.isMouseButtonDown())
            position.setValue (end > 0.0 ? at / end : 0.0, juce::dontSendNotification);

        const auto problem = block.getProblem();
        // The normal colour is asked of the editor and not of the label, because the label's own
        // colour may still be the orangered set for an earlier problem.
        time.setColour (juce::Label::textColourId, problem.isEmpty() ? findColour (juce::Label::textColourId, true).withAlpha (1.0f)
                                                                     : juce::Colours::orangered);
        time.setText (problem.isEmpty() ? readout (at) + " / " + readout (end) : problem, juce::dontSendNotification);
    }

    MIDIPlayer& block;
    juce::TextButton load { "Load a MIDI file" };
    juce::Label time;
    Slider position;
    std::array<juce::TextButton, 5> buttons;
    Slider tempo;
    juce::ComboBox tracks;
    std::unique_ptr<juce::FileChooser> chooser;
};

juce::AudioProcessorEditor* MIDIPlayer::createEditor()
{
    // The caller takes ownership of the new editor, as JUCE expects of createEditor().
    return new MIDIPlayerEditor (*this);
}

} // namespace deduvave

/*
 * Edits the block's message and keeps the controls in step with it through a 66 ms timer. The
 * chosen kind decides which controls are visible: channel and data sliders, or the custom text
 * field. Typing is reformatted, remembered in shownText and handed to the block on each change.
 * The timer brings in text set elsewhere, but holds back while typing is recent or still
 * undelivered.
 */
#include "blocks/timing/MIDISendMessage.h"

#include "blocks/timing/ParameterControls.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** Message kind, channel and data, or the custom text field for "Custom"; "Send" and "Send on
    load". An invalid custom message is reported in the editor and nothing is sent. */
class MIDISendMessage::MIDISendMessageEditor final : public InternalPluginEditor,
                                                    private juce::TextEditor::Listener,
                                                    private juce::Timer
{
public:
    static constexpr const char* invalidMessage = "This is not a correct MIDI message - fix it or cancel please.";

    explicit MIDISendMessageEditor (MIDISendMessage& b)
        : InternalPluginEditor (b), block (b)
    {
        const char* kinds[] { "Note Off", "Note On", "Poly Press", "CC", "PC", "Channel Press", "Pitch Bend", "Custom" };
        // Item ids are the values of the Status parameter, 8 to 15, so the two can be compared and
        // assigned without a table.
        for (int id = 8; id <= 15; ++id)
            typeBox.addItem (kinds[id - 8], id);
        // A starting choice, made before onChange is set. If the block holds another kind, the
        // first timer tick selects it and so runs kindChosen().
        typeBox.setSelectedId (11, juce::dontSendNotification);
        typeCaption.setText ("Message type", juce::dontSendNotification);
        typeCaption.attachToComponent (&typeBox, true);
        typeBox.onChange = [this] { kindChosen(); };

        // Filters typed and pasted text to hexadecimal digits and spaces, with no length limit;
        // the field owns the filter and deletes it.
        customField.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (-1, "0123456789abcdefABCDEF "), true);
        customField.setMultiLine (false);
        customField.setReturnKeyStartsNewLine (false);
        customField.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
        customField.addListener (this);
        customField.setText (shownText = block.getCustomText(), juce::dontSendNotification);

        sendButton.onClick = [this] { sendPressed(); };
        errorLabel.setColour (juce::Label::textColourId, juce::Colours::orange);

        for (juce::Component* c : std::initializer_list<juce::Component*> { &typeBox, &onLoadToggle, &channelSlider, &data1Slider, &data2Slider,
                                    &sendButton, &errorLabel })
            addAndMakeVisible (c);
        // Added hidden; kindChosen() shows it when the kind is 15.
        addChildComponent (customField);

        setSize (400, 240);
        startTimer (66);
    }

    juce::TextEditor& getCustomField() noexcept { return customField; }
    juce::ComboBox& getTypeBox() noexcept       { return typeBox; }
    juce::TextButton& getSendButton() noexcept  { return sendButton; }
    juce::String getError() const               { return errorLabel.getText(); }

    void resized() override
    {
        const int w = getWidth();
        typeBox.setBounds (100, 20, 120, 24);
        onLoadToggle.setBounds (225, 20, 120, 24);
        channelSlider.setBounds (100, 60, w - 110, 24);
        data1Slider.setBounds (100, 100, w - 110, 24);
        data2Slider.setBounds (100, 140, w - 110, 24);
        sendButton.setBounds (105, 180, w - 160, 30);
        // Shares its place with the channel slider, which works because kindChosen() shows one or
        // the other.
        customField.setBounds (10, 60, w - 20, 24);
        errorLabel.setBounds (10, 212, w - 20, 24);
    }

private:
    // Runs for the user's choice and for the timer's. In the second case the parameter already has
    // this value, and the comparison avoids writing it back.
    void kindChosen()
    {
        const int id = typeBox.getSelectedId();
        if (id != block.status->get())
            setPlainValue (*block.status, (float) id);

        const bool custom = id == 15;
        customField.setVisible (custom);
        channelSlider.setVisible (! custom);
        data1Slider.setVisible (! custom);
        // Kinds 12 and 13, program change and channel pressure, have no second data byte.
        data2Slider.setVisible (! custom && id != 12 && id != 13);
        errorLabel.setText ({}, juce::dontSendNotification);
    }

    void sendPressed()
    {
        // Checked here because an invalid text parses to size 0, for which the block adds no
        // message; the user would otherwise get no sign of it.
        if (typeBox.getSelectedId() == 15 && parseCustomMessage (customField.getText()).size == 0)
        {
            errorLabel.setText (invalidMessage, juce::dontSendNotification);
            return;
        }
        // A successful send also clears an earlier error.
        errorLabel.setText (block.send() ? juce::String() : juce::String ("The message could not be queued: too many messages are waiting."),
                            juce::dontSendNotification);
    }

    void textEditorTextChanged (juce::TextEditor&) override
    {
        // 1000 / 66 = 15 ticks, about a second after the last change before the timer may replace
        // the text.
        refreshCountdown = 1000 / 66;
        // Read before setText(), which may move the caret.
        const int caret = customField.getCaretPosition();
        auto [text, moveCaret] = formatHexText (customField.getText(), caret);

        if (text != customField.getText())
        {
            // No change message is sent, otherwise this method would be called again for its own
            // edit. Text that is already formatted is left alone, and the caret with it.
            customField.setText (text, false);
            customField.setCaretPosition (juce::jmin (text.length(), caret + (moveCaret ? 1 : 0)));
        }
        shownText = text;
        // Handed over even while incomplete: the block keeps the text and treats its bytes as
        // empty until they form a valid message.
        block.setCustomText (text);
    }

    void timerCallback() override
    {
        for (auto* s : { &channelSlider, &data1Slider, &data2Slider })
            s->refresh();
        // Notified synchronously so that kindChosen() updates the visible controls within this
        // tick.
        if (typeBox.getSelectedId() != block.status->get())
            typeBox.setSelectedId (block.status->get(), juce::sendNotificationSync);
        onLoadToggle.refresh();

        // Keys reach the field at once but its change message comes later: a field that differs
        // from what it last showed holds typing not yet handed over, which a refresh would lose.
        if (refreshCountdown > 0)
            --refreshCountdown;
        else if (customField.getText() == shownText && shownText != block.getCustomText())
            customField.setText (shownText = block.getCustomText(), juce::dontSendNotification);
    }

    // Declared before the bound controls, whose initialisers read the block's parameters through
    // it.
    MIDISendMessage& block;
    juce::ComboBox typeBox;
    juce::Label typeCaption;
    ParameterToggle onLoadToggle { *block.sendOnLoad, "Send on load" };
    ParameterSlider channelSlider { *block.channel, "MIDI Channel", 1, 16, 1 };
    ParameterSlider data1Slider { *block.data1, "Data 1", 0, 127, 1 };
    ParameterSlider data2Slider { *block.data2, "Data 2", 0, 127, 1 };
    juce::TextButton sendButton { "Send" };
    juce::TextEditor customField;
    juce::Label errorLabel;
    // Ticks left before the timer may refresh the field; zero means it may.
    int refreshCountdown = 0;
    juce::String shownText;   // what the field held when it was last in step with the block
};

juce::AudioProcessorEditor* MIDISendMessage::createEditor()
{
    return new MIDISendMessageEditor (*this);
}

} // namespace deduvave

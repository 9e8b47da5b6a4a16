#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

class MappingItem;

/** The "Custom" dialog's content: a field where a row's source pattern or destination bytes are
    typed as hexadecimal pairs (a `*` stands for a digit of the incoming message), "OK" and
    "Cancel". The text formats itself into upper-case pairs while typed; "OK" (or Return)
    accepts only text that makes a complete message, else it says so and stays open.

    Message thread. */
class CustomMessageEditor final : public juce::GroupComponent
{
public:
    CustomMessageEditor (MappingItem& row, bool editsSource, const juce::String& text);

    /** Opens the dialog for the row, modal, around the clicked button. */
    static void launch (MappingItem& row, bool editsSource, juce::Component& clickedButton);

    /** Checks the text and, when it makes a message, hands it to the row; false otherwise. */
    bool accept();

    juce::TextEditor& getField() noexcept   { return field; }
    juce::Button& getOkButton() noexcept    { return okButton; }
    juce::Button& getCancelButton() noexcept { return cancelButton; }

    /** True when the text makes a message for a source (each `*` counting as F) or for a
        destination (where a `*` ends the number). */
    static bool isValidText (const juce::String& text, bool forSource);

    static const char* const rejectTitle;
    static const char* const rejectMessage;

    void resized() override;

private:
    /** Backspace right after a space only steps over the space. */
    class MIDITextEditor final : public juce::TextEditor
    {
    public:
        bool keyPressed (const juce::KeyPress& key) override;
    };

    void format();
    void okClicked();
    void close();

    juce::Component::SafePointer<MappingItem> row;
    const bool forSource;
    MIDITextEditor field;
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };
    bool formatting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomMessageEditor)
};

} // namespace deduvave

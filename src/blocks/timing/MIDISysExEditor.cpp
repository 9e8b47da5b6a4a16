/*
 * Shows the block's SysEx list as editable text and connects the buttons to the block's library,
 * sending and file functions. Changes to the field come together in formatText(), which tidies the
 * text, hands it to setSysEx() and shows the outcome. Loading, importing and captured messages
 * therefore only set the field with notification on. A timer polls the block for captured SysEx,
 * and a countdown restarted by each text change keeps that from replacing the field straight away.
 */
#include "blocks/timing/MIDISysEx.h"

#include "formats/HexText.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

// Named, not unnamed: the editor, a class of the block's own, holds one.
namespace sysex_editor
{
    /** The text field: backspace right after a byte first hops over the byte's space. */
    class HexField final : public juce::TextEditor
    {
    public:
        bool keyPressed (const juce::KeyPress& key) override
        {
            const int caret = getCaretPosition();
            // With "F0 " and the caret at 3, the first backspace only moves the caret to 2; the
            // next one deletes the "0".
            if (key.getKeyCode() == juce::KeyPress::backspaceKey && caret > 0 && getText()[caret - 1] == ' ')
            {
                setCaretPosition (caret - 1);
                return true;
            }
            return juce::TextEditor::keyPressed (key);
        }
    };
}

/** The list as text, the library (load, save, delete), send, and ".syx" import and export.
    Text typed or captured is formatted into byte pairs and becomes the block's list; captured
    SysEx waits while the user types. */
class MIDISysEx::MIDISysExEditor final : public InternalPluginEditor, private juce::Timer
{
public:
    explicit MIDISysExEditor (MIDISysEx& b)
        : InternalPluginEditor (b), block (b)
    {
        // Turns capture on in the block. The destructor makes the matching call; without the pair
        // the count would stay up and process() would go on filling the ring with no editor to
        // read it.
        block.editorOpened();

        field.setMultiLine (true, true);
        field.setReturnKeyStartsNewLine (true);
        field.setScrollBarThickness (8);
        field.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
        // The 0 means no length limit; setSysEx() enforces the size instead. The newline must be
        // allowed because it separates messages.
        field.setInputRestrictions (0, "0123456789abcdefABCDEF \n");
        field.onTextChange = [this] { formatText(); };
        addAndMakeVisible (field);

        library.setEditableText (true);
        library.setJustificationType (juce::Justification::centredLeft);
        library.setTextWhenNoChoicesAvailable ("(no saved SysEx)");
        addAndMakeVisible (library);

        loadButton.onClick = [this]
        {
            // The id is 0 while the box holds typed text that matches no entry, so Load does
            // nothing then. The library is read afresh, and a name deleted meanwhile yields an
            // empty text.
            if (library.getSelectedId() > 0)
                field.setText (block.readLibrary().getValue (library.getText(), {}), true);
        };
        saveButton.onClick = [this]
        {
            // Saves the block's text, which formatText() keeps in step with the field. An empty
            // name is ignored by saveToLibrary().
            block.saveToLibrary (library.getText().trim(), block.getSysExText());
            refillLibrary (library.getText().trim());
        };
        deleteButton.onClick = [this]
        {
            // Only a name that is an entry of the list can be deleted, not one merely typed.
            if (library.getSelectedId() == 0)
                return;
            block.deleteFromLibrary (library.getText());
            refillLibrary ({});
        };
        sendButton.onClick = [this] { block.send(); };
        importButton.onClick = [this] { chooseImport(); };
        exportButton.onClick = [this] { chooseExport(); };
        for (auto* button : { &loadButton, &saveButton, &deleteButton, &sendButton, &importButton, &exportButton })
            addAndMakeVisible (button);

        problem.setColour (juce::Label::textColourId, juce::Colours::orangered);
        addAndMakeVisible (problem);

        refillLibrary ({});
        setResizeLimits (600, 400, 10000, 10000);
        setSize (600, 400);
        // Set with notification, so a stored list that is too long shows its problem as soon as
        // the editor opens.
        field.setText (block.getSysExText(), true);
        startTimer (66);
    }

    ~MIDISysExEditor() override { block.editorClosed(); }

    void resized() override
    {
        const int w = getWidth(), h = getHeight();
        field.setBounds (10, 10, juce::jmax (0, w - 20), h - 60 - 18);
        problem.setBounds (10, h - 66, juce::jmax (0, w - 20), 20);
        auto row = juce::Rectangle<int> (10, h - 40, w - 20, 30);
        // Cuts a component and the gap after it from the left of the row. The widths and gaps
        // below add up to 580, just the row at the minimum width of 600; a narrower row shrinks
        // the last ones instead of overlapping them.
        const auto take = [&row] (juce::Component* c, int width, int gap)
        {
            if (c != nullptr)
                c->setBounds (row.removeFromLeft (juce::jmin (width, row.getWidth())));
            row.removeFromLeft (juce::jmin (gap, row.getWidth()));
        };
        take (&loadButton, 50, 5);
        take (&saveButton, 50, 5);
        take (&deleteButton, 70, 5);
        take (&library, 200, 10);
        take (&sendButton, 50, 10);
        take (&importButton, 60, 5);
        take (&exportButton, 60, 0);
    }

    /** Imports as the chooser does after the user picked a file. */
    void importChosen (const juce::File& f)
    {
        const auto result = block.importFrom (f);
        // A failed import leaves the field and the block's list untouched and only shows the
        // error.
        if (result.wasOk())
            field.setText (block.getSysExText(), true);
        showProblem (result);
    }

private:
    void formatText()
    {
        // Integer division gives 15 ticks, which at 66 ms each is about one second after the
        // latest change.
        pause = 1000 / 66;
        const int caret = field.getCaretPosition();
        const auto [text, moveCaret] = HexText::format (field.getText(), caret);
        if (text != field.getText())
        {
            // Set without notification, since this method is itself the change handler and would
            // otherwise be called again for its own edit.
            field.setText (text, false);
            // The caret was read before the text was replaced, so it is put back by hand, one
            // further when the formatter asks for it: from 2 to 3, for example.
            field.setCaretPosition (caret + (moveCaret ? 1 : 0));
        }
        showProblem (block.setSysEx (text));
    }

    void showProblem (const juce::Result& r)
    {
        problem.setText (r.wasOk() ? juce::String() : r.getErrorMessage(), juce::dontSendNotification);
    }

    // Rebuilds the box from the settings and selects the given name ignoring case, so the box
    // shows the stored spelling. An empty name selects nothing.
    void refillLibrary (const juce::String& select)
    {
        library.clear (juce::dontSendNotification);
        const auto entries = block.readLibrary();
        for (int i = 0; i < entries.size(); ++i)
        {
            // Ids start at 1 because the combo box uses 0 for "nothing selected", which Load and
            // Delete test for.
            library.addItem (entries.getAllKeys()[i], i + 1);
            if (entries.getAllKeys()[i].equalsIgnoreCase (select))
                library.setSelectedId (i + 1, juce::dontSendNotification);
        }
    }

    void timerCallback() override
    {
        const auto captured = block.takeCaptured();
        if (pause > 0)
        {
            --pause;
            return;
        }
        // An empty result must not clear the field, and an identical one would restart the pause
        // for nothing. New messages replace the text rather than being added to it.
        if (captured.isNotEmpty() && captured != field.getText())
            field.setText (captured, true);
    }

    void chooseImport()
    {
        // launchAsync() returns at once, so the chooser is held in a member to outlive this method
        // while its dialog is open.
        chooser = std::make_unique<juce::FileChooser> ("Please select the SysEx file you want to load", juce::File::getCurrentWorkingDirectory(), "*.syx");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<MIDISysExEditor> (this)] (const juce::FileChooser& fc)
                              {
                                  // The editor may have been closed while the dialog was open,
                                  // which makes safe null. A cancelled dialog gives an empty file.
                                  if (safe != nullptr && fc.getResult() != juce::File())
                                      safe->importChosen (fc.getResult());
                              });
    }

    void chooseExport()
    {
        chooser = std::make_unique<juce::FileChooser> ("Save SysEx", juce::File::getCurrentWorkingDirectory(), "*.syx");
        chooser->launchAsync (MIDISysEx::exportChooserFlags(), [safe = juce::Component::SafePointer<MIDISysExEditor> (this)] (const juce::FileChooser& fc)
        {
            // A successful export gives an empty message, which clears any earlier problem.
            if (safe != nullptr && fc.getResult() != juce::File())
                safe->showProblem (safe->block.exportTo (fc.getResult()));
        });
    }

    MIDISysEx& block;
    sysex_editor::HexField field;
    juce::ComboBox library;
    juce::TextButton loadButton { "Load" }, saveButton { "Save" }, deleteButton { "Delete" },
                     sendButton { "Send" }, importButton { "Import" }, exportButton { "Export" };
    juce::Label problem;
    std::unique_ptr<juce::FileChooser> chooser;
    int pause = 0;   // timer ticks during which captured SysEx is not shown (the user types)
};

juce::AudioProcessorEditor* MIDISysEx::createEditor()
{
    return new MIDISysExEditor (*this);
}

} // namespace deduvave

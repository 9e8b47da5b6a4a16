#pragma once

#include "blocks/expression/ExprCodeTokeniser.h"
#include "blocks/expression/ScriptBlockBase.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** The editor of "Script" and "MIDI Script" blocks: a coloured code editor compiled on every
    edit (tinted red, with the language's message and position underneath, while the script
    does not compile), "Load", "Save" and "Delete" over the shared saved-scripts library with
    a name box, and a panel with the script's variables. Its 142 ms timer shows texts
    restored from outside (not within about a second of the user's last keystroke) and
    refreshes the panel. Message thread. */
class ScriptEditor final : public InternalPluginEditor,
                           private juce::Timer,
                           private juce::Button::Listener,
                           private juce::CodeDocument::Listener
{
public:
    static constexpr int timerMs = 142;

    explicit ScriptEditor (ScriptBlockBase& block);
    ~ScriptEditor() override;

    void resized() override;
    void timerCallback() override;

    /** The panel's text for a snapshot of the variables. */
    static juce::String panelText (const ScriptPanelSnapshot&);

    /** Upper-case hexadecimal, at least `digits` digits; negatives as 32-bit two's complement. */
    static juce::String toHex (int value, int digits, bool prefix);

    juce::CodeDocument& getDocument() noexcept            { return document; }
    juce::CodeEditorComponent& getCodeEditor() noexcept   { return *codeEditor; }
    juce::ComboBox& getNameBox() noexcept                  { return nameBox; }
    juce::Label& getPanel() noexcept                       { return panel; }
    juce::Label& getStatusLabel() noexcept                 { return status; }
    juce::TextButton& getLoadButton() noexcept             { return loadButton; }
    juce::TextButton& getSaveButton() noexcept             { return saveButton; }
    juce::TextButton& getDeleteButton() noexcept           { return deleteButton; }
    bool hasTokeniser() const noexcept                     { return tokeniser != nullptr; }

    /** The tint over the code editor's background while the script does not compile. */
    static juce::Colour errorTint()   { return juce::Colour (0x22FF0000); }

private:
    void codeDocumentTextInserted (const juce::String&, int) override   { editorsUpdated(); }
    void codeDocumentTextDeleted (int, int) override                    { editorsUpdated(); }
    void buttonClicked (juce::Button*) override;

    void editorsUpdated();
    void showBlockText();
    void refreshVariablesDisplay();
    void reloadLibrary();
    void fillNameBox();

    ScriptBlockBase& block;
    juce::TextButton loadButton { "Load" }, saveButton { "Save" }, deleteButton { "Delete" };
    juce::ComboBox nameBox;
    juce::Label panel, status;
    juce::CodeDocument document;
    std::unique_ptr<ExprCodeTokeniser> tokeniser;
    std::unique_ptr<juce::CodeEditorComponent> codeEditor;
    juce::int64 skipCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptEditor)
};

} // namespace deduvave

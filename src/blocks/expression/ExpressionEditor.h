#pragma once

#include "blocks/expression/Expression.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** The editor of an "Expression" block: the text, compiled as the user types (tinted red
    while it does not compile, with the language's message and its position underneath), the
    last result and "Recalculate". A 200 ms timer shows texts restored from outside and the
    newest result. Message thread. */
class ExpressionEditor final : public InternalPluginEditor,
                               private juce::Timer,
                               private juce::TextEditor::Listener,
                               private juce::Button::Listener
{
public:
    explicit ExpressionEditor (Expression& block);
    ~ExpressionEditor() override;

    void resized() override;

    /** The red the text box takes while its text does not compile (alpha 0x4C). */
    static juce::Colour errorTint()   { return juce::Colours::red.withAlpha ((juce::uint8) 0x4C); }

    juce::TextEditor& getTextBox() noexcept      { return textBox; }
    juce::TextEditor& getResultBox() noexcept    { return resultBox; }
    juce::Label& getStatusLabel() noexcept       { return status; }
    juce::TextButton& getRecalculateButton() noexcept { return recalculate; }

    void timerCallback() override;

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;
    void showStatus();

    Expression& block;
    juce::TextEditor textBox, resultBox;
    // The block's text as this editor last gave or took it: only a change made elsewhere
    // (a restore, undo) is pulled in, never over typing whose notice is still on its way.
    juce::String blockTextShown;
    juce::Label expressionLabel { {}, "Expression: " }, resultLabel { {}, "Result: " }, status;
    juce::TextButton recalculate { "Recalculate" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpressionEditor)
};

} // namespace deduvave

#pragma once

#include "blocks/expression/MIDIExpression.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** The editor of a "MIDI Expression" block: one field per data byte, compiled as the user
    types (red while it does not compile, the language's message underneath). A 200 ms timer
    shows texts restored from outside. Fixed size. Message thread. */
class MIDIExpressionEditor final : public InternalPluginEditor,
                                   private juce::Timer,
                                   private juce::TextEditor::Listener
{
public:
    explicit MIDIExpressionEditor (MIDIExpression& block);
    ~MIDIExpressionEditor() override;

    void resized() override;
    void timerCallback() override;

    juce::TextEditor& getField (int byteIndex) noexcept   { return fields[(size_t) (byteIndex & 1)]; }
    juce::Label& getStatusLabel() noexcept                { return status; }

private:
    void textEditorTextChanged (juce::TextEditor&) override;

    MIDIExpression& block;
    std::array<juce::TextEditor, 2> fields;
    // The block's texts as this editor last gave or took them: only a change made elsewhere
    // (a restore, undo) is pulled in, never over typing whose notice is still on its way.
    std::array<juce::String, 2> blockTextsShown;
    std::array<juce::Label, 2> labels;
    juce::Label status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIExpressionEditor)
};

} // namespace deduvave

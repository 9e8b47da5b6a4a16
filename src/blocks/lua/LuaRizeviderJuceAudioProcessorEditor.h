#pragma once

#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "ui/inspector/InternalPluginEditor.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace deduvave
{

/** The script's window: the code with Lua colouring, "Compile", the state of the script and its
    log. Compile hands the code to the block; the log and the state follow every 100 ms. */
class LuaRizeviderJuceAudioProcessorEditor final : public InternalPluginEditor,
                                                   private juce::Timer
{
public:
    explicit LuaRizeviderJuceAudioProcessorEditor (LuaRizeviderJuceAudioProcessor& owner);
    ~LuaRizeviderJuceAudioProcessorEditor() override;

    void resized() override;

    /** Compiles the code shown, as the button does. */
    void compile();
    /** One refresh of the log and the state line (the timer's work). */
    void refresh();

    juce::CodeDocument& getDocument() noexcept { return document; }
    juce::String getStatusText() const { return status.getText(); }
    juce::String getShownLog() const { return logView.getText(); }

private:
    void timerCallback() override { refresh(); }

    LuaRizeviderJuceAudioProcessor& block;
    juce::CodeDocument document;
    juce::LuaTokeniser tokeniser;
    juce::CodeEditorComponent code { document, &tokeniser };
    juce::TextButton compileButton { "Compile" };
    juce::Label status;
    juce::TextEditor logView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaRizeviderJuceAudioProcessorEditor)
};

} // namespace deduvave

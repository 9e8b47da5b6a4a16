#pragma once

#include "blocks/lua/LabelOfOtherComponent.h"
#include "scripting/lua/LuaLink.h"

namespace deduvave
{

/** The bottom of the script window: the script's log, the "> " prompt that runs a line in the
    script's interpreter (Up and Down step through the lines typed before, kept by the link),
    and "Compile", shown after the code was edited. Message thread. */
class BottomPane final : public juce::Component,
                         private juce::TextEditor::Listener,
                         private juce::KeyListener
{
public:
    /** `compile` copies the code into the link and compiles it (the window's job). */
    BottomPane (LuaLink& link, std::function<void()> compile);
    ~BottomPane() override;

    void resized() override;

    /** The log view shows the link's whole log, newest line in sight. */
    void showLog();
    /** Runs the prompt's line as Return does. */
    void runPromptLine();

    void setPromptVisible (bool shouldBeVisible);
    bool isPromptVisible() const noexcept { return promptVisible; }

    /** Up and Down in the prompt step through the history; whether the key was used. */
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    juce::TextEditor& getLogView() noexcept       { return logView; }
    juce::TextEditor& getPrompt() noexcept        { return prompt; }
    juce::TextButton& getCompileButton() noexcept { return compileButton; }
    juce::Label& getPromptLabel() noexcept        { return promptLabel; }

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override { runPromptLine(); }

    LuaLink& link;
    std::function<void()> compile;
    int historyIndex = -1;
    bool promptVisible = true;
    juce::TextEditor logView, prompt;
    juce::TextButton compileButton { "Compile", "Compile the script" };
    LabelOfOtherComponent promptLabel { "> ", &prompt };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomPane)
};

} // namespace deduvave

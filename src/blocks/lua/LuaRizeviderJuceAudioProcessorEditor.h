#pragma once

#include "blocks/lua/ProtoWindow.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** The script's window: a frame around its content (ProtoWindow). The content can leave for a
    window of its own (a double click on the "code" tab, command 1) and come back (the same, or
    closing that window); meanwhile the frame is small and offers "bring to front" and "pop back
    in". Message thread. */
class LuaRizeviderJuceAudioProcessorEditor final : public InternalPluginEditor
{
public:
    explicit LuaRizeviderJuceAudioProcessorEditor (LuaRizeviderJuceAudioProcessor& owner);
    ~LuaRizeviderJuceAudioProcessorEditor() override;

    void resized() override;
    void handleCommandMessage (int id) override;

    void popOut();
    void popIn();
    bool isPoppedOut() const noexcept { return popout != nullptr; }
    DockablePopout* getPopout() const noexcept { return popout.get(); }

    ProtoWindow& getWindow() noexcept { return window; }

    /** Compiles the code shown, as "Compile" does. */
    void compile() { window.compileFromDocument(); }
    juce::CodeDocument& getDocument() noexcept { return window.getDocument(); }
    juce::String getStatusText() const { return block.statusText(); }
    juce::String getShownLog() { return window.getBottomPane().getLogView().getText(); }

private:
    LuaRizeviderJuceAudioProcessor& block;
    ProtoWindow window;
    std::unique_ptr<DockablePopout> popout;
    juce::TextButton bringToFront { "bring to front" }, popBackIn { "pop back in" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaRizeviderJuceAudioProcessorEditor)
};

} // namespace deduvave

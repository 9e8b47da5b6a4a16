#pragma once

#include "blocks/lua/DockablePopout.h"

namespace deduvave
{

/** A pane of the script window that can leave it for a window of its own (command message 1
    toggles) and come back when that window is closed. It does not own its content. */
class Dockable final : public juce::Component
{
public:
    /** Where the pane's window opens and whether it stays on top. */
    struct Placement { juce::Point<int> position { 60, 60 }; bool onTop = false; };

    Dockable (const juce::String& paneName, juce::Component& paneContent, std::function<Placement()> placement);
    ~Dockable() override;

    bool isPoppedOut() const noexcept { return window != nullptr; }
    DockablePopout* getWindow() const noexcept { return window.get(); }
    const juce::String& getPaneName() const noexcept { return name; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void handleCommandMessage (int id) override;

private:
    juce::Component& content;
    std::unique_ptr<DockablePopout> window;
    juce::String name;
    std::function<Placement()> placement;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dockable)
};

} // namespace deduvave

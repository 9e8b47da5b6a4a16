#pragma once

#include "blocks/value/MonitorDebugger.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** The Monitor\Debugger's log window: every 100 ms the recorded events become lines;
    the newest 20 are shown, sorted by pass and position. */
class MonitorDebugger::MonitorDebuggerEditor final : public InternalPluginEditor,
                                                     private juce::Timer
{
public:
    explicit MonitorDebuggerEditor (MonitorDebugger& owner);
    ~MonitorDebuggerEditor() override;

    void resized() override;

    /** Runs one refresh at once (the timer's work). */
    void refresh();
    juce::String getShownText() const { return text.getText(); }

private:
    void timerCallback() override { refresh(); }

    MonitorDebugger& monitor;
    juce::TextEditor text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorDebuggerEditor)
};

} // namespace deduvave

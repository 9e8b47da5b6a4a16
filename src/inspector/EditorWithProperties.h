#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>

#include "engine/properties/WithProperties.h"

namespace deduvave
{

class ProcessorWithProperties;

/** The editor-side view of a block's properties: reads and writes go to the block, and the
    editor hears, through onPropertySet(), every change of the properties it subscribed to in
    initProperties(). Message thread; the block must outlive the editor. */
class EditorWithProperties : public WithProperties
{
public:
    explicit EditorWithProperties (ProcessorWithProperties* processorProperties = nullptr);
    ~EditorWithProperties() override;

    /** Sets the block's property; when notify is on and the text changed, also delivers this
        editor's onPropertySet() with the block's value at the time of delivery. */
    void setProperty (const juce::String& name, const juce::var& value, bool notify = true) override;
    juce::var getProperty (const juce::String& name, const juce::var& defaultValue = {}) override;

    /** Panel blocks' editors answer true. */
    virtual bool isPanelEditor() { return false; }

    /** Delivers every property of the block once and subscribes to each name's broadcaster.
        Call once after the editor is built. Names first set later are not subscribed. */
    void initProperties();

    ProcessorWithProperties* getProcessorProperties() const noexcept { return processorProperties; }

protected:
    /** For editors that learn their block after construction; call before initProperties(). */
    void setProcessorProperties (ProcessorWithProperties* p) noexcept { processorProperties = p; }

private:
    class Listener : public juce::ChangeListener
    {
    public:
        explicit Listener (EditorWithProperties& e) : editor (e) {}
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    private:
        EditorWithProperties& editor;
    };

    void deliver (const juce::String& name, const juce::var& valueIfAbsent, bool readCurrent);

    ProcessorWithProperties* processorProperties;   // not owned
    Listener listener { *this };
    std::shared_ptr<std::atomic<bool>> alive { std::make_shared<std::atomic<bool>> (true) };

    JUCE_DECLARE_NON_COPYABLE (EditorWithProperties)
};

} // namespace deduvave

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

class ProcessingBlockComponent;
class StructurePanel;

/** The canvas's commands: names, keys, enabled and ticked states, and what each one does. The
    canvas owns one and hands it its command target calls. Message thread. */
class CanvasCommands
{
public:
    explicit CanvasCommands (StructurePanel& canvas);

    void getAllCommands (juce::Array<juce::CommandID>& ids) const;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) const;
    /** False for a command that is not the canvas's. */
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info);

private:
    /** Stores the negation of a bool setting (read with the default) and saves at once; returns it. */
    bool flipSetting (const juce::String& key, bool defaultValue);
    void setOrientation (int orientation);
    ProcessingBlockComponent* firstSelectedBlock() const;

    StructurePanel& canvas;
    bool allCompact = false;

    JUCE_DECLARE_NON_COPYABLE (CanvasCommands)
};

} // namespace deduvave

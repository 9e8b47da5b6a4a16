#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** The kinds of editor a node can show; the number is part of the window keys. */
enum PluginGUIType : int
{
    Normal = 0,    // the processor's own editor
    Generic,       // a generic parameter editor
    Programs,      // the program list
    IO,            // the bus layout window
    numPluginGUITypes
};

/** "Normal", "Generic", "Programs" or "IO". */
inline juce::String getPluginGUITypeName (PluginGUIType type)
{
    switch (type)
    {
        case Normal:   return "Normal";
        case Generic:  return "Generic";
        case Programs: return "Programs";
        case IO:       return "IO";
        case numPluginGUITypes: break;
    }

    jassertfalse;
    return {};
}

/** The node properties in which a window of one kind remembers its state. */
namespace WindowKeys
{
    inline juce::String open (PluginGUIType t)        { return "uiopen_" + getPluginGUITypeName (t); }
    inline juce::String lastX (PluginGUIType t)       { return "uiLastX_" + getPluginGUITypeName (t); }
    inline juce::String lastY (PluginGUIType t)       { return "uiLastY_" + getPluginGUITypeName (t); }
    inline juce::String lastW (PluginGUIType t)       { return "uiLastW_" + getPluginGUITypeName (t); }
    inline juce::String lastH (PluginGUIType t)       { return "uiLastH_" + getPluginGUITypeName (t); }
    inline juce::String alwaysOnTop (PluginGUIType t) { return "uiAlwaysOnTop_" + getPluginGUITypeName (t); }

    /** The four bounds keys and the two flags of a kind, in the order project files write them. */
    inline juce::StringArray boundsKeys (PluginGUIType t) { return { lastW (t), lastH (t), lastX (t), lastY (t) }; }
}

} // namespace deduvave

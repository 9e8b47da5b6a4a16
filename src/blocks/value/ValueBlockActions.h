#pragma once

#include "engine/InternalPlugin.h"

#include <functional>

namespace deduvave
{

/** Installs a value block's custom actions (label, mouse gestures, pin-change action)
    from plain callables, so that each block states only the hooks it uses. */
struct ValueBlockActions
{
    struct Hooks
    {
        std::function<juce::String()> label;
        bool showNameInLabel = true;
        std::function<void()> altClick;
        std::function<void (const juce::MouseEvent&)> altDrag;
        std::function<void (const juce::MouseEvent&)> doubleClick;
        std::function<void()> altDoubleClick;
        std::function<juce::String (const juce::String&)> refreshPorts;

        Hooks withLabel (std::function<juce::String()> fn, bool showName) &&
        {
            label = std::move (fn);
            showNameInLabel = showName;
            return std::move (*this);
        }
        Hooks withAltClick (std::function<void()> fn) &&                          { altClick = std::move (fn); return std::move (*this); }
        Hooks withAltDrag (std::function<void (const juce::MouseEvent&)> fn) &&    { altDrag = std::move (fn); return std::move (*this); }
        Hooks withDoubleClick (std::function<void (const juce::MouseEvent&)> fn) && { doubleClick = std::move (fn); return std::move (*this); }
        Hooks withAltDoubleClick (std::function<void()> fn) &&                    { altDoubleClick = std::move (fn); return std::move (*this); }
        Hooks withRefreshPorts (std::function<juce::String (const juce::String&)> fn) && { refreshPorts = std::move (fn); return std::move (*this); }
    };

    /** Gives the block's custom actions these hooks (those not given stay as they are). Message
        thread (or the constructing thread, before the block is in a graph). */
    static void install (InternalPlugin& block, Hooks hooks);

    /** Asks the block's canvas component for a pin change: the first half of the
        pin-change protocol, sent from onPropertySet. */
    static void requestPinChange (InternalPlugin& block);

    /** Sent at the end of a pin-change action. */
    static void pinChangeDone (InternalPlugin& block);
};

} // namespace deduvave

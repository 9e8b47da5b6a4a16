#pragma once

#include "engine/block/InternalPlugin.h"

#include <functional>

namespace deduvave
{

/** Installs a value block's custom actions (label, mouse gestures, pin-change action)
    from plain callables, so that each block states only the hooks it uses. */
struct ValueBlockActions
{
    struct Hooks
    {
        using GestureHook = InternalPlugin::CustomActions::GestureHook;

        std::function<juce::String()> label;
        bool showNameInLabel = true;
        GestureHook altClick;
        GestureHook altDrag;
        GestureHook doubleClick;
        GestureHook altDoubleClick;
        std::function<juce::String (const juce::String&)> refreshPorts;

        Hooks withLabel (std::function<juce::String()> fn, bool showName) &&
        {
            label = std::move (fn);
            showNameInLabel = showName;
            return std::move (*this);
        }
        // The two gestures take no event: the callable is wrapped as it is given, so that a
        // small one (a capture of `this`) stays inside the hook, where a std::function wrapped
        // again took a heap piece for every block.
        template <typename Fn>
        Hooks withAltClick (Fn fn) &&                                              { altClick = withoutEvent (std::move (fn)); return std::move (*this); }
        Hooks withAltDrag (GestureHook fn) &&                                      { altDrag = std::move (fn); return std::move (*this); }
        Hooks withDoubleClick (GestureHook fn) &&                                  { doubleClick = std::move (fn); return std::move (*this); }
        template <typename Fn>
        Hooks withAltDoubleClick (Fn fn) &&                                        { altDoubleClick = withoutEvent (std::move (fn)); return std::move (*this); }
        Hooks withRefreshPorts (std::function<juce::String (const juce::String&)> fn) && { refreshPorts = std::move (fn); return std::move (*this); }

    private:
        template <typename Fn>
        static GestureHook withoutEvent (Fn fn)
        {
            return [fn = std::move (fn)] (const BlockGesture&) { fn(); };
        }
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

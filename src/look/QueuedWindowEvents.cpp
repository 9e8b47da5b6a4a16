// The library's own X layer, which it opens to code that hosts windows of others.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "look/QueuedWindowEvents.h"

namespace deduvave
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    class Watch final : private juce::Timer,
                        private juce::DeletedAtShutdown
    {
    public:
        Watch() : wakeAtom (internWakeAtom())  { startTimer (intervalMs); }

    private:
        // Short beside a hand's click, long beside the check, which reads a counter.
        static constexpr int intervalMs = 15;

        // Taken once: interning asks the server, a round trip each time.
        const Atom wakeAtom;

        static Atom internWakeAtom()
        {
            auto* display = juce::XWindowSystem::getInstance()->getDisplay();
            if (display == nullptr)
                return None;
            juce::XWindowSystemUtilities::ScopedXLock lock;
            return juce::X11Symbols::getInstance()->xInternAtom (display, "DEDUVAVE_READ_QUEUED", False);
        }

        void timerCallback() override
        {
            auto* display = juce::XWindowSystem::getInstance()->getDisplay();
            auto& x = *juce::X11Symbols::getInstance();
            if (display == nullptr || wakeAtom == None || x.xEventsQueued (display, QueuedAlready) == 0)
                return;

            // Any window of the program will do: the loop reads the whole queue for it.
            for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
                if (auto* peer = juce::ComponentPeer::getPeer (i))
                {
                    XEvent wake {};
                    wake.xclient.type = ClientMessage;
                    wake.xclient.window = (::Window) peer->getNativeHandle();
                    wake.xclient.message_type = wakeAtom;
                    wake.xclient.format = 32;
                    juce::XWindowSystemUtilities::ScopedXLock lock;
                    x.xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
                    x.xFlush (display);
                    return;
                }
        }
    };
}

void QueuedWindowEvents::watch()
{
    static auto* const watch = new Watch();
    juce::ignoreUnused (watch);
}
#else
void QueuedWindowEvents::watch() {}
#endif

} // namespace deduvave

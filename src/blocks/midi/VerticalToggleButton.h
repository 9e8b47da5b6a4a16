#pragma once

#include "blocks/midi/SharedLook.h"
#include "look/CustomLookAndFeel.h"

namespace deduvave
{

/** Toggle look (the system's look otherwise) with the tick box in the bottom-left corner and the text above it, for
    rows of narrow, tall switches (the channel filter's 16 channels).

    One shared instance (SharedLook). Message thread only. */
class VerticalToggleButton : public CustomLookAndFeel,
                             public SharedLook<VerticalToggleButton>
{
public:
    // The system's look has a shared instance of its own: these name this look's.
    using Shared = SharedLook<VerticalToggleButton>;
    using Shared::instance;
    using Shared::usages;
    using Shared::getInstance;
    using Shared::create;
    using Shared::releaseSharedInstance;
    using Shared::deleteInstance;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

} // namespace deduvave

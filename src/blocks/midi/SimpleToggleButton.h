#pragma once

#include "blocks/midi/SharedLook.h"
#include "look/CustomLookAndFeel.h"

namespace deduvave
{

/** Toggle look (the system's look otherwise) for grids of crosspoints: no text, a thin
    outline, a filled square when on and a tint while the mouse is over or down. One shared
    instance (SharedLook). Message thread only. */
class SimpleToggleButton : public CustomLookAndFeel,
                           public SharedLook<SimpleToggleButton>
{
public:
    // The system's look has a shared instance of its own: these name this look's.
    using Shared = SharedLook<SimpleToggleButton>;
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

#pragma once

#include "ui/look/CustomLookAndFeel.h"

namespace deduvave
{

/** Toggle look (the system's look otherwise) with the tick box in the bottom-left corner and the text above it, for
    rows of narrow, tall switches (the channel filter's 16 channels).

    One shared instance for the whole application. Message thread only. */
class VerticalToggleButton : public CustomLookAndFeel
{
public:
    /** The shared instance, created on first use (which counts as one usage). */
    static VerticalToggleButton* getInstance();

    /** Start-up: creates the shared instance when there is none and counts one usage. */
    static void create();

    /** Shut-down: deletes the shared instance when its use count is exactly 1. Every
        component using it must be gone. */
    static void releaseSharedInstance();

    /** Deletes the shared instance whatever its count (tests). */
    static void deleteInstance();

    static VerticalToggleButton* instance;
    static int usages;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

} // namespace deduvave

#pragma once

#include "look/CustomLookAndFeel.h"

namespace deduvave::test
{

/** The application's look as the default of every window, alert and menu while it lives, as
    the application sets it. */
struct DefaultCustomLook
{
    DefaultCustomLook()  { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~DefaultCustomLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    CustomLookAndFeel look;
};

} // namespace deduvave::test

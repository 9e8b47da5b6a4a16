#pragma once

#include <juce_core/juce_core.h>

namespace deduvave::test
{

/** The checkout the test program was built from (its README, fixtures, scripts). */
juce::File sourceFolder();

/** The folder the test program was built into (the application, the example project, the
    pictures the tests write). */
juce::File buildFolder();

} // namespace deduvave::test

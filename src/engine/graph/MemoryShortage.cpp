#include "engine/graph/MemoryShortage.h"

#include <juce_core/juce_core.h>

namespace deduvave
{

void MemoryShortage::report (const char* what, const char* consequence) noexcept
{
    try
    {
        juce::Logger::writeToLog (juce::String (what) + ": " + text + consequence);
    }
    catch (...)
    {
        // Memory is still short: the work itself was already left as it was.
    }
}

} // namespace deduvave

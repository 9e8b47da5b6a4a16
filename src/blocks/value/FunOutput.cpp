/*
 * Sends function results on and keeps the latest, asking for a new label when it changes or a NaN
 * is involved.
 */
#include "blocks/value/FunOutput.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace deduvave
{

void FunOutput::emitResult (double y) noexcept
{
    const auto previous = last.load (std::memory_order_relaxed);
    if (y != previous || std::isnan (y) || std::isnan (previous))
    {
        last.store (y, std::memory_order_relaxed);
        owner.raiseLabelRefresh();
    }
    emitLast();
}

juce::String FunOutput::format (double value)
{
    std::ostringstream stream;
    // Keeps the decimal point independent of the global locale.
    stream.imbue (std::locale::classic());
    stream << value;
    return stream.str();
}

} // namespace deduvave

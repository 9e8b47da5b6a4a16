#include "document/LoadProblems.h"

#include <limits>

namespace deduvave
{

void LoadProblems::clear()
{
    told.clear();
    restoring = false;
    forgetListed();
}

void LoadProblems::forgetListed()
{
    listed.clear();
    notListed = 0;
    lines.clear();
    linesMadeFor = -1;
    lastRefusingBlock = nullptr;
    lastRefusals.clear();
}

void LoadProblems::clearForRestore()
{
    // What the user was told stays told until the next open; a bounded memory of it (a hostile
    // preset recalled again and again adds at most a report's worth each time).
    constexpr int maxTold = 10 * maxListed;

    if (told.size() + listed.size() <= maxTold)
        told.addArray (listed);

    forgetListed();
    restoring = true;
}

void LoadProblems::add (const juce::String& problem)
{
    if (restoring && told.contains (problem))
        return;

    if (isFull())
        countOneMore();
    else
        listed.add (problem);
}

void LoadProblems::addRefusals (const void* block, const juce::StringArray& refusalLines)
{
    if (block != lastRefusingBlock)
    {
        lastRefusingBlock = block;
        lastRefusals.clear();
    }

    for (const auto& line : refusalLines)
    {
        if (lastRefusals.contains (line))
            continue;

        lastRefusals.add (line);
        add (line);
    }
}

const juce::StringArray& LoadProblems::getLines() const
{
    if (linesMadeFor != getTotal())
    {
        lines = listed;

        if (notListed > 0)
            lines.add (moreLine (notListed));

        linesMadeFor = getTotal();
    }

    return lines;
}

juce::String LoadProblems::moreLine (int notListed)
{
    return "... and " + juce::String (notListed) + " more not listed";
}

juce::String LoadProblems::alertText (const juce::String& heading, const juce::StringArray& lines)
{
    // A count already in the lines goes on counting what does not fit.
    auto listedLines = lines.size();
    int counted = 0;
    const auto last = lines[listedLines - 1];

    if (const auto count = last.fromFirstOccurrenceOf ("... and ", false, false).getIntValue(); count > 0 && last == moreLine (count))
    {
        counted = count;
        --listedLines;
    }

    const auto room = alertCharacters - moreLine (std::numeric_limits<int>::max()).length() - 1;
    auto text = heading;
    int shown = 0;

    while (shown < listedLines && shown < alertLines && text.length() + lines[shown].length() + 1 <= room)
        text << lines[shown++] << "\n";

    const auto rest = counted + listedLines - shown;
    return rest > 0 ? text + moreLine (rest) : text.trimEnd();
}

} // namespace deduvave

#include "document/LoadProblems.h"

#include <limits>

namespace deduvave
{

void LoadProblems::clear()
{
    listed.clear();
    notListed = 0;
    lines.clear();
    linesMadeFor = -1;
}

void LoadProblems::add (const juce::String& problem)
{
    if (isFull())
        countOneMore();
    else
        listed.add (problem);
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

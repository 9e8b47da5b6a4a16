#include "document/LoadProblems.h"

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
            lines.add ("... and " + juce::String (notListed) + " more not listed");

        linesMadeFor = getTotal();
    }

    return lines;
}

} // namespace deduvave

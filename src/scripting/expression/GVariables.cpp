#include "scripting/expression/GVariables.h"

namespace deduvave
{

namespace
{
    const char* const globalNames[] = { "ga", "gb", "gc", "gi", "gj", "gk", "gx", "gy", "gz" };

    /** atoi's reading (leading blanks, a sign, digits, anything after ignored; no number gives 0),
        without its undefined behaviour on overflow: the result saturates. */
    long long readLeadingInteger (const juce::String& text)
    {
        auto p = text.getCharPointer();
        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = (p.getAndAdvance() == '-');

        long long value = 0;
        while (juce::CharacterFunctions::isDigit (*p))
        {
            value = juce::jmin (value * 10 + (long long) (p.getAndAdvance() - '0'), (long long) 1 << 40);
        }

        return negative ? -value : value;
    }

    /** The bracketed tokens of the text, split at '[' and ']' with '"' quoting, empty ones dropped. */
    juce::StringArray bracketTokens (const juce::String& text)
    {
        juce::StringArray tokens;
        tokens.addTokens (text, "[]", "\"");
        tokens.removeEmptyStrings (false);
        return tokens;
    }

    bool inRange (long long index, unsigned int limit)
    {
        // Compared as unsigned, so negative indices are out of range.
        return index >= 0 && (unsigned long long) index < limit;
    }
}

GVariables::GVariables()
    : vectors (numVectors, std::vector<double> (vectorLength, 0.0))
{
}

const double* GVariables::find (const juce::String& name) const
{
    if (name.startsWith ("gvectors[") && name.endsWith ("]"))
    {
        const auto tokens = bracketTokens (name.substring (8));
        if (tokens.size() >= 2)
        {
            const auto vectorIndex = readLeadingInteger (tokens[0]);
            const auto elementIndex = readLeadingInteger (tokens[1]);

            if (inRange (vectorIndex, numVectors) && inRange (elementIndex, vectorLength))
                return &vectors[(size_t) vectorIndex][(size_t) elementIndex];
        }
    }

    for (size_t i = 0; i < globals.size(); ++i)
        if (name == globalNames[i])
            return &globals[i];

    return nullptr;
}

double& GVariables::getVariableReference (const juce::String& name)
{
    if (auto* found = find (name))
        return *const_cast<double*> (found);

    return globals[0];
}

std::vector<double>* GVariables::getVectorReference (const juce::String& name)
{
    const auto tokens = bracketTokens (name.substring (8));
    if (tokens.isEmpty())
        return nullptr;

    const auto index = readLeadingInteger (tokens[0]);
    return inRange (index, numVectors) ? &vectors[(size_t) index] : nullptr;
}

double GVariables::getVariableValue (const juce::String& name) const
{
    if (auto* found = find (name))
        return *found;

    return 0.0;
}

void GVariables::setVariableValue (const juce::String& name, double value)
{
    if (auto* found = find (name))
        *const_cast<double*> (found) = value;
}

} // namespace deduvave

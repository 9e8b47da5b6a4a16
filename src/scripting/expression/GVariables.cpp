#include "scripting/expression/GVariables.h"

namespace deduvave
{

namespace
{
    using CharPointer = juce::String::CharPointerType;

    /** atoi's reading of [p, end) (leading blanks, a sign, digits, anything after ignored; no
        number gives 0), without its undefined behaviour on overflow: the result saturates. */
    long long readLeadingInteger (CharPointer p, CharPointer end)
    {
        while (p != end && juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        bool negative = false;
        if (p != end && (*p == '-' || *p == '+'))
            negative = (p.getAndAdvance() == '-');

        long long value = 0;
        while (p != end && juce::CharacterFunctions::isDigit (*p))
            value = juce::jmin (value * 10 + (long long) (p.getAndAdvance() - '0'), (long long) 1 << 40);

        return negative ? -value : value;
    }

    /** Reads up to maxIndices bracketed indices from the text: it is split at '[' and ']'
        outside double quotes, empty pieces are dropped, and each piece is read as atoi would.
        Returns how many were read. Works in place: the Read and Write Variable blocks look
        names up on the audio thread. */
    int readBracketIndices (CharPointer p, long long* indices, int maxIndices) noexcept
    {
        int found = 0;

        while (found < maxIndices && ! p.isEmpty())
        {
            auto end = p;
            bool quoted = false;

            while (! end.isEmpty() && (quoted || (*end != '[' && *end != ']')))
            {
                if (*end == '"')
                    quoted = ! quoted;
                ++end;
            }

            if (end != p)
                indices[found++] = readLeadingInteger (p, end);

            if (end.isEmpty())
                break;

            p = end + 1;
        }

        return found;
    }

    /** The text after the first `count` characters, or an empty text when it is shorter. */
    CharPointer skipCharacters (CharPointer p, int count) noexcept
    {
        for (int i = 0; i < count && ! p.isEmpty(); ++i)
            ++p;
        return p;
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
    if (name.startsWith ("gvectors[") && name.endsWithChar (']'))
    {
        long long indices[2];
        if (readBracketIndices (skipCharacters (name.getCharPointer(), 8), indices, 2) == 2
             && inRange (indices[0], numVectors) && inRange (indices[1], vectorLength))
            return &vectors[(size_t) indices[0]][(size_t) indices[1]];
    }

    for (size_t i = 0; i < globals.size(); ++i)
        if (name == GVariables::numberNames[i])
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
    long long index = -1;
    if (readBracketIndices (skipCharacters (name.getCharPointer(), 8), &index, 1) != 1)
        return nullptr;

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

#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <vector>

namespace deduvave
{

/** The application-wide script globals: nine numbers ("ga", "gb", "gc", "gi", "gj", "gk",
    "gx", "gy", "gz") and 128 vectors of 1024 numbers, all starting at 0.

    Blocks bind these doubles and vectors into their script symbol tables by address, so the
    storage is allocated once here and never moves or resizes. There is no locking: scripts
    read and write plain doubles from the audio thread, as they do their own variables.
    The lookups by name parse the name in place and never allocate, so getVariableValue() and
    setVariableValue() may be called on the audio thread with a name that already exists. */
class GVariables
{
public:
    static constexpr unsigned int numVectors = 128;
    static constexpr unsigned int vectorLength = 1024;

    /** The nine numbers' names, in the order the blocks list them. */
    static constexpr std::array<const char*, 9> numberNames { "ga", "gb", "gc", "gi", "gj", "gk", "gx", "gy", "gz" };

    GVariables();

    /** The number or vector element of that name ("gx", "gvectors[3][17]"); any other name,
        including a malformed or out-of-range element, gives "ga". Never fails. */
    double& getVariableReference (const juce::String& name);

    /** Vector n for the name "gvectors[n]" with n from 0 to 127, else null. */
    std::vector<double>* getVectorReference (const juce::String& name);

    /** The current value of a number or element name; 0 for any other name. */
    double getVariableValue (const juce::String& name) const;

    /** Writes a number or element of that name; any other name writes nothing. */
    void setVariableValue (const juce::String& name, double value);

    unsigned int getNumVectors() const noexcept     { return numVectors; }
    unsigned int getVectorLength() const noexcept   { return vectorLength; }

private:
    const double* find (const juce::String& name) const;

    std::array<double, 9> globals {};
    std::vector<std::vector<double>> vectors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GVariables)
};

} // namespace deduvave

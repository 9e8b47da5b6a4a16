#pragma once

#include "engine/InternalPlugin.h"

#include <memory>

namespace deduvave
{

/** The value and event family's part of the block factory: its type names and a maker
    for each. Until the factory takes registrations from each family, it calls create()
    for every name it does not know itself. */
struct ValueBlocks
{
    /** Every type this family builds, "MIDI->Gate" (which the catalogue does not list) included. */
    static const juce::StringArray& getTypeNames();

    /** A new block of the type, or null when the name is not one of this family's. */
    static std::unique_ptr<InternalPlugin> create (const juce::String& typeName);
};

} // namespace deduvave

#include "catalogue/BlockHelp.h"

#include "catalogue/BlockCatalogue.h"

namespace deduvave
{

juce::String BlockHelp::getHelp (const juce::String& typeName, const juce::String& category)
{
    // Device nodes are named after hardware, which may collide with a block type name.
    if (category == "MIDI Input" || category == "MIDI Output")
        return category;

    if (const auto* row = BlockCatalogue::findRow (typeName))
        return row->help;

    return typeName;
}

} // namespace deduvave

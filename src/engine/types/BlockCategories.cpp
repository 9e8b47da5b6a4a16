/*
 * Holds the fixed table of block categories and answers lookups on it. The table is built on the
 * first call to all and never changes after that; find matches a row by exact name, isDevice by
 * prefix. startingArgb weighs the row found against the block's role, and iconOf turns a missing
 * row or icon into an empty string.
 */
#include "engine/types/BlockCategories.h"

namespace deduvave
{

const std::vector<BlockCategory>& BlockCategories::all()
{
    using K = BlockCategory::Kind;
    static const std::vector<BlockCategory> table {
        //  name                kind       menu                 within  colour      by role  icon
        { "Audio Input",      K::device, "Audio Inputs",      nullptr, inputArgb,  false, "Audio Input" },
        { "Audio Output",     K::device, "Audio Outputs",     nullptr, outputArgb, false, "Audio Output" },
        { "MIDI Input",       K::device, "MIDI Inputs",       nullptr, inputArgb,  false, "MIDI Input" },
        { "MIDI Output",      K::device, "MIDI Outputs",      nullptr, outputArgb, false, "MIDI Output" },
        { "Parameters",       K::device, nullptr,             nullptr, 0,          false, "Parameters" },
        { "MIDI Transformer", K::block,  "MIDI Transformers", nullptr, 0xff1c5741, false, nullptr },
        { "MIDI Generator",   K::block,  "MIDI Generators",   nullptr, 0xffdeaf3a, false, nullptr },
        { "MIDI Monitor",     K::block,  "MIDI Monitors",     nullptr, 0xfff2e1ab, false, nullptr },
        { "MIDI Logic",       K::block,  "MIDI Logic",        nullptr, 0xff723e19, true,  nullptr },
        { "Macro",            K::block,  "Macros",            nullptr, 0xff957dad, true,  nullptr },
        { "Teleport",         K::block,  "Teleports",         nullptr, 0,          true,  nullptr },
        { "Core",             K::block,  "Core",              nullptr, 0,          true,  nullptr },
        { "Audio",            K::block,  "Audio",             "Core",  0xffaa1111, true,  nullptr },
        { "DSP",              K::block,  "DSP",               "Core",  0,          true,  nullptr },
        { "Universal",        K::block,  "Universal",         "Core",  0,          true,  nullptr },
        { "Events",           K::block,  "Events",            "Core",  0,          true,  nullptr },
        { "Panel",            K::block,  "Panel",             "Core",  0,          true,  nullptr },
        { hosted,             K::hosted, "External",          nullptr, 0xff555555, false, "External" },
    };
    return table;
}

const BlockCategory* BlockCategories::find (const juce::String& name)
{
    // Iterates by reference into the static table, so the returned pointer stays valid until the
    // program ends.
    for (const auto& category : all())
        if (name == category.name)
            return &category;
    return nullptr;
}

bool BlockCategories::isDevice (const juce::String& category)
{
    // "Audio Inputs" matches the "Audio Input" row, while plain "Audio" is shorter than that name
    // and does not. Rows of other kinds are skipped.
    for (const auto& row : all())
        if (row.kind == BlockCategory::Kind::device && category.startsWith (row.name))
            return true;
    return false;
}

juce::uint32 BlockCategories::startingArgb (const juce::String& category, GraphRole role)
{
    const auto* row = find (category);

    // A "Macro" block whose role takes from elsewhere gets inputArgb instead of 0xff957dad; a
    // "MIDI Generator" keeps 0xffdeaf3a whatever its role. Taking is tested first, so it wins if
    // both tests hold.
    if (row == nullptr || row->colouredByRole)
    {
        if (takesFromElsewhere (role))
            return inputArgb;
        if (givesToElsewhere (role))
            return outputArgb;
    }

    // An argb of 0 means no colour of its own: "Parameters" ends at defaultArgb for every role.
    return row != nullptr && row->argb != 0 ? row->argb : defaultArgb;
}

juce::String BlockCategories::iconOf (const juce::String& category)
{
    const auto* row = find (category);
    return row != nullptr && row->icon != nullptr ? juce::String (row->icon) : juce::String();
}

} // namespace deduvave

/*
 * Pins down how a block's help text is found from its name and category, first through single
 * cases and then across the whole catalogue. A name without a key comes back as its own help,
 * while a key may hold an empty text. The catalogue test rests on that difference: help equal to
 * the name means a missing key, and an empty result means a key without text.
 */
#include "catalogue/BlockCatalogue.h"
#include "catalogue/BlockHelp.h"

#include <gtest/gtest.h>
#include <set>

namespace deduvave
{
namespace
{

const char* const sendText = "Sends defined MIDI message when the 'Send' button is pressed or any message appears on the trigger input";

TEST (BlockHelp, LookupRules)
{
    struct Case { const char* name; const char* category; const char* expected; const char* why; };
    // Names match whole and by case: "Knob" has a key with an empty text and gives "", while
    // "knob" and "Knob " find no key and come back unchanged.
    const Case cases[] {
        { "Gain", "MIDI Input", "MIDI Input", "a MIDI device category wins over any name" },
        { "MIDI Input (aggregated)", "MIDI Input", "MIDI Input", "aggregated input node" },
        { "MIDI Output (aggregated)", "MIDI Output", "MIDI Output", "aggregated output node" },
        { "USB Keys", "MIDI Output", "MIDI Output", "device output node" },
        { "Audio Input", "Audio Input", "Audio Input", "audio device node falls back to its name" },
        { "Audio Output", "Audio Output", "Audio Output", "audio device node falls back to its name" },
        { "Knob", "Panel", "", "a key with the empty text" },
        { "knob", "Panel", "knob", "case-sensitive" },
        { "Knob ", "Panel", "Knob ", "no trimming" },
        { "My Synth", "External", "My Synth", "hosted plug-in" },
        { "Gain", "Synth", "Gainleveler with internal (mouse controlled) and external (incoming value events) level control.",
          "a hosted plug-in named like a key gets the key's text" },
        { "Gate", "MIDI Logic", sendText, "shares its text with MIDI (N)RPN" },
        { "MIDI (N)RPN", "MIDI Generator", sendText, "shares its text with Gate" },
        { "MIDI->Gate", "Events", "", "unlisted type still has a key" },
        { "MIDI Store\\Recall", "MIDI Generator", "", "literal backslash" },
        { "LUA Script", "", "LUA MIDI and audio processor", "category unused after the device test" },
        { "MIDI Merger 8x1", "MIDI Transformer", "A 8-to-1 MIDI merging box", "text kept as written" },
        { "", "", "", "empty name falls back to itself" },
    };
    for (auto& c : cases)
        EXPECT_EQ (BlockHelp::getHelp (c.name, c.category), juce::String (c.expected)) << c.why;
}

TEST (BlockHelp, EveryTypeHasItsKeyAndExactlySeventeenAreEmpty)
{
    // Whole sets are compared, so giving one of these types a text, or emptying the text of
    // another, fails until this list changes with it.
    const std::set<juce::String> expectedEmpty {
        "Time Display", "MIDI Store\\Recall", "Switch 1->2", "Switch 2->1", "Unpack MIDI", "Audio->Value",
        "Iterator", "Accumulator", "MIDI->Gate", "Monitor\\Debugger", "MIDI Note Gate",
        "Slider", "Knob", "Button", "Grid", "Display", "Meter",
    };

    std::set<juce::String> empty;
    auto check = [&] (const BlockCatalogueRow& row)
    {
        const auto d = BlockCatalogue::describe (row);
        const auto help = BlockHelp::getHelp (d.name, d.category);
        if (help.isEmpty())
            empty.insert (d.name);
        else
            EXPECT_NE (help, d.name) << "no key for " << d.name;
    };
    // Both lists must be walked: MIDI->Gate is unlisted yet belongs to the expected set, so the
    // catalogue rows alone would leave the sets unequal.
    for (auto& row : BlockCatalogue::getRows())          check (row);
    for (auto& row : BlockCatalogue::getUnlistedRows())  check (row);

    EXPECT_EQ (empty, expectedEmpty);
}

} // namespace
} // namespace deduvave

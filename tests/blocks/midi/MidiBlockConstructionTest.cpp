/*
 * Creates the MIDI blocks by type name through InternalPluginFormat and compares what they expose
 * with tables of expected values. The first test covers pin counts, names, labels, parameter
 * counts and state tags, and also compares its own list of types with the registered ones, so a
 * newly registered type fails until it is listed. The second test picks parameters by index and
 * checks their id, name, range and default, then loops over the defaults that follow a pattern.
 * Nothing is rendered here; the blocks are only built and queried.
 */
#include "blocks/macro/MacroBlocks.h"
#include "blocks/midi/MidiBlocks.h"
#include "catalogue/InternalPluginFormat.h"
#include "engine/block/InternalPlugin.h"
#include "support/FamilyRig.h"

#include <gtest/gtest.h>

namespace deduvave
{
namespace
{

// Creates a block by its type name and hands ownership over from the format's pointer to one typed
// as InternalPlugin, which the pin and state tag queries need. The pins test asserts that the
// result is not null before using it.
std::unique_ptr<InternalPlugin> make (InternalPluginFormat& format, const juce::String& typeName)
{
    auto instance = format.createInstance (typeName, {}, 44100.0, 256);
    return std::unique_ptr<InternalPlugin> (dynamic_cast<InternalPlugin*> (instance.release()));
}

// Builds a string array in the given order. The order matters, because the pin lists are compared
// element by element.
juce::StringArray list (std::initializer_list<const char*> items)
{
    juce::StringArray a;
    for (auto* s : items)
        a.add (s);
    return a;
}

// Counts from 1, as the pins are numbered for the user: numbered ("Out", 2) gives "Out1" and
// "Out2". A trailing space in the prefix is kept, so "In Port " gives "In Port 1".
juce::StringArray numbered (const char* prefix, int count)
{
    juce::StringArray a;
    for (int i = 1; i <= count; ++i)
        a.add (prefix + juce::String (i));
    return a;
}

// The transposers' output pin names, in steps of one semitone from 1 to 12. Up and Down share the
// same list, since only the direction differs.
const juce::StringArray intervals = list ({ "Minor 2nd", "Major 2nd", "Minor 3rd", "Major 3rd", "Perfect 4th", "Diminished 5th",
                                            "Perfect 5th", "Minor 6th", "Major 6th", "Minor 7th", "Major 7th", "Perfect octave" });
// Short labels for the same twelve pins; entry i here belongs to entry i of the intervals list.
const juce::StringArray intervalLabels = list ({ "Min2nd", "Maj2nd", "Min3rd", "Maj3rd", "4th", "Dim5th",
                                                 "5th", "Min6th", "Maj6th", "Min7th", "Maj7th", "Octave" });
// Output pin names of "MIDI Filter" in pin order, thirteen in all with Thru last. Changing the
// order here means the block's outputs have changed place.
const juce::StringArray kinds = list ({ "Note On", "Note Off", "Channel Pressure", "Polyphonic Key Pressure", "Control Change",
                                        "Program Change", "Pitch Bend", "SysEx", "System Real-Time", "System Common",
                                        "MIDI Machine Control", "Other", "Thru" });
// Short labels that run parallel to the kinds list, entry by entry.
const juce::StringArray kindLabels = list ({ "NoteOn", "NoteOff", "ChPress", "KeyPress", "CC", "PC", "PitchBend", "SysEx",
                                             "RealTime", "SysComm", "MMC", "Other", "Thru" });

// What one block type must expose right after construction.
struct PinsCase
{
    const char* type;
    // Counts of MIDI pins in and out, followed by the size of the block's parameter list.
    int ins, outs, parameters;
    // Names are the long pin texts and labels the short ones. Each list must be as long as its pin
    // count, as in "MIDI Merger 2x1" with two input names and one output name.
    juce::StringArray inNames, outNames, inLabels, outLabels;
    // Compared with getStateTag(). The tag is spelled out per row rather than built from the type
    // name, because the two do not always match: "Switch 1->2" has a tag ending in "Switch12".
    const char* stateTag;
};

TEST (MidiBlockConstruction, PinsNamesAndParameterCounts)
{
    InternalPluginFormat format (nullptr);
    // The parameter counts follow from the layout of each block: 16 channels with a minimum and a
    // maximum make 32 for the notes filter, a third switch per channel makes 48 for the zones, two
    // conditions of six make 12 for a switch, and a patchbay has one per crosspoint, so 8 * 8 =
    // 64. The switches' control signal counts as a MIDI input, which is why "Switch 2->1" has
    // three.
    const PinsCase cases[] {
        { "MIDI Merger 2x1", 2, 1, 0, numbered ("In Port ", 2), list ({ "Merged signal" }), numbered ("In", 2), list ({ "Out" }), "PLUGINSETTINGSMIDIMerger2x1" },
        { "MIDI Merger 4x1", 4, 1, 0, numbered ("In Port ", 4), list ({ "Merged signal" }), numbered ("In", 4), list ({ "Out" }), "PLUGINSETTINGSMIDIMerger4x1" },
        { "MIDI Merger 8x1", 8, 1, 0, numbered ("In Port ", 8), list ({ "Merged signal" }), numbered ("In", 8), list ({ "Out" }), "PLUGINSETTINGSMIDIMerger8x1" },
        { "MIDI Splitter 1x2", 1, 2, 0, list ({ "Input signal" }), numbered ("Out Port ", 2), list ({ "In" }), numbered ("Out", 2), "PLUGINSETTINGSMIDISplitter1x2" },
        { "MIDI Splitter 1x4", 1, 4, 0, list ({ "Input signal" }), numbered ("Out Port ", 4), list ({ "In" }), numbered ("Out", 4), "PLUGINSETTINGSMIDISplitter1x4" },
        { "MIDI Splitter 1x8", 1, 8, 0, list ({ "Input signal" }), numbered ("Out Port ", 8), list ({ "In" }), numbered ("Out", 8), "PLUGINSETTINGSMIDISplitter1x8" },
        { "MIDI Transposer Up", 1, 12, 0, list ({ "Input notes" }), intervals, list ({ "In" }), intervalLabels, "PLUGINSETTINGSMIDITransposerUp" },
        { "MIDI Transposer Down", 1, 12, 0, list ({ "Input notes" }), intervals, list ({ "In" }), intervalLabels, "PLUGINSETTINGSMIDITransposerDown" },
        { "MIDI Ch Splitter", 1, 16, 0, list ({ "Input signal" }), numbered ("Channel ", 16), list ({ "In" }), numbered ("Ch", 16), "PLUGINSETTINGSMIDIChSplitter" },
        { "MIDI Ch Filter", 1, 1, 16, list ({ "Input" }), list ({ "Output" }), list ({ "In" }), list ({ "Out" }), "PLUGINSETTINGSMIDIChFilter" },
        { "MIDI Ch Remap", 1, 1, 16, list ({ "Input" }), list ({ "Output" }), list ({ "In" }), list ({ "Out" }), "PLUGINSETTINGSMIDIChRemap" },
        { "MIDI Filter", 1, 13, 7, list ({ "Input signal" }), kinds, list ({ "In" }), kindLabels, "PLUGINSETTINGSMIDIFilter" },
        { "MIDI Notes Filter", 1, 1, 32, list ({ "Input" }), list ({ "Output" }), list ({ "In" }), list ({ "Out" }), "PLUGINSETTINGSMIDINotesFilter" },
        { "MIDI Velocity Amplifier", 1, 1, 5, list ({ "Input signal" }), list ({ "Output signal" }), list ({ "In" }), list ({ "Out" }), "PLUGINSETTINGSMIDIVelocityAmplifier" },
        { "MIDI Zones", 1, 1, 48, list ({ "Input" }), list ({ "Output" }), list ({ "In" }), list ({ "Out" }), "PLUGINSETTINGSMIDIZones" },
        { "Gate", 1, 1, 6, list ({ "Input/Gate signal" }), list ({ "Output" }), list ({ "In/Ctrl" }), list ({ "Out" }), "PLUGINSETTINGSGate" },
        { "Switch 1->2", 2, 2, 12, list ({ "Input signal", "Switching signal" }), list ({ "Output 1", "Output 2" }),
          list ({ "In", "Control" }), list ({ "Out1", "Out2" }), "PLUGINSETTINGSSwitch12" },
        { "Switch 2->1", 3, 1, 12, list ({ "Input 1", "Input 2", "Switching signal" }), list ({ "Output" }),
          list ({ "In1", "In2", "Control" }), list ({ "Out" }), "PLUGINSETTINGSSwitch21" },
        { "MIDI Patchbay 4x4", 4, 4, 16, numbered ("In Port ", 4), numbered ("Out Port ", 4), numbered ("In", 4), numbered ("Out", 4), "PLUGINSETTINGSMIDIPatchbay4x4" },
        { "MIDI Patchbay 8x8", 8, 8, 64, numbered ("In Port ", 8), numbered ("Out Port ", 8), numbered ("In", 8), numbered ("Out", 8), "PLUGINSETTINGSMIDIPatchbay8x8" },
    };

    // Blocks whose pins are not MIDI only, or change kind, have construction tests of their own.
    juce::StringArray covered { "Send", "Receive", "Macro", "Macro Input (MIDI)", "Macro Output (MIDI)", "Macro Input (Audio)",
                                "Macro Output (Audio)", "Macro Input (Value)", "Macro Output (Value)" };
    // The rows plus the names excused above must equal the registered types exactly. A type
    // missing from the table, a row for a type that is not registered and a name listed twice all
    // make the comparison fail.
    for (auto& c : cases)
        covered.add (c.type);
    auto family = test::FamilyRig::typesOf ({ MidiBlocks::registerTypes, MacroBlocks::registerTypes });
    // Both lists are sorted the same way, with case taken into account, so the order of
    // registration does not matter.
    covered.sort (false);
    family.sort (false);
    EXPECT_EQ (covered, family) << "a row for every type of the family";

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto block = make (format, c.type);
        // Stops the whole test at a type that cannot be created, since the checks below
        // dereference the block.
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (block->getName(), c.type);
        EXPECT_EQ (block->getNumMidiIns(), c.ins);
        EXPECT_EQ (block->getNumMidiOuts(), c.outs);
        // Counts cannot cancel each other out, so a sum of zero means there is no audio or value
        // pin of either direction.
        EXPECT_EQ (block->getNumAudioIns() + block->getNumAudioOuts() + block->getNumValueIns() + block->getNumValueOuts(), 0);
        // The same holds for the host's view: a block with MIDI pins only must not ask for audio
        // channels.
        EXPECT_EQ (block->getTotalNumInputChannels() + block->getTotalNumOutputChannels(), 0);
        EXPECT_TRUE (block->acceptsMidi());
        EXPECT_TRUE (block->producesMidi());
        EXPECT_EQ (block->getParameters().size(), c.parameters);
        EXPECT_EQ (block->getInputPinNames(), c.inNames);
        EXPECT_EQ (block->getOutputPinNames(), c.outNames);
        EXPECT_EQ (block->getInputPinLabels(), c.inLabels);
        EXPECT_EQ (block->getOutputPinLabels(), c.outLabels);
        EXPECT_EQ (block->getStateTag(), c.stateTag);
        EXPECT_FALSE (block->isCompactViewDefault());
    }
}

// One parameter, addressed by its place in the block's parameter list. Limits and default are in
// the parameter's own units, not normalised.
struct ParameterCase
{
    const char* type;
    int index;
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
};

TEST (MidiBlockConstruction, ParameterIdsNamesRangesAndDefaults)
{
    InternalPluginFormat format (nullptr);
    // The indices show the layout. Notes filter rows come in pairs, so Ch16Max is 2 * 15 + 1 = 31;
    // zones come in threes, so Ch2Active is 3 * 1 + 2 = 5. A switch has condition A at 0 to 5 and
    // B at 6 to 11. Patchbay crosspoints run through the outputs of one input first, so I2O2 of
    // the 8x8 is 8 * 1 + 1 = 9.
    const ParameterCase cases[] {
        { "MIDI Ch Filter", 0, "Channel1", "Channel 1", 0, 1, 1 },
        { "MIDI Ch Filter", 15, "Channel16", "Channel 16", 0, 1, 1 },
        { "MIDI Ch Remap", 0, "Channel1", "Channel 1", 1, 16, 1 },
        { "MIDI Ch Remap", 2, "Channel3", "Channel 3", 1, 16, 3 },
        { "MIDI Ch Remap", 15, "Channel16", "Channel 16", 1, 16, 16 },
        { "MIDI Filter", 0, "channelRangeMin", "Lower channel", 1, 16, 1 },
        { "MIDI Filter", 1, "channelRangeMax", "Upper channel", 1, 16, 16 },
        { "MIDI Filter", 2, "data1RangeMin", "Lower data1", 0, 127, 0 },
        { "MIDI Filter", 3, "data1RangeMax", "Upper data1", 0, 127, 127 },
        { "MIDI Filter", 4, "data2RangeMin", "Lower data2", 0, 127, 0 },
        { "MIDI Filter", 5, "data2RangeMax", "Upper data2", 0, 127, 127 },
        { "MIDI Filter", 6, "AllButMode", "All but mode", 0, 1, 0 },
        { "MIDI Notes Filter", 0, "Ch1Min", "Channel 1 Min", 0, 127, 0 },
        { "MIDI Notes Filter", 1, "Ch1Max", "Channel 1 Max", 0, 127, 127 },
        { "MIDI Notes Filter", 31, "Ch16Max", "Channel 16 Max", 0, 127, 127 },
        { "MIDI Velocity Amplifier", 0, "rangeMin", "Lowest velocity", 0, 127, 0 },
        { "MIDI Velocity Amplifier", 1, "rangeMax", "Highest velocity", 0, 127, 127 },
        { "MIDI Velocity Amplifier", 2, "velocityAmp", "Velocity multiply factor", 0, 10, 1 },
        { "MIDI Velocity Amplifier", 3, "includeNoteOffs", "Include Note Off messages", 0, 1, 0 },
        { "MIDI Velocity Amplifier", 4, "includeZeros", "Include messages with 0 velocity", 0, 1, 0 },
        { "MIDI Zones", 0, "Ch1Min", "Channel 1 Min", 0, 127, 0 },
        { "MIDI Zones", 1, "Ch1Max", "Channel 1 Max", 0, 127, 127 },
        { "MIDI Zones", 2, "Ch1Active", "Channel 1 Active", 0, 1, 1 },
        { "MIDI Zones", 5, "Ch2Active", "Channel 2 Active", 0, 1, 0 },
        { "MIDI Zones", 47, "Ch16Active", "Channel 16 Active", 0, 1, 0 },
        { "Gate", 0, "Status", "Status", 8, 14, 11 },
        { "Gate", 1, "Channel", "Channel", 1, 16, 1 },
        { "Gate", 3, "Data1Max", "Data1Max", 0, 127, 127 },
        { "Gate", 4, "Data2Min", "Data2Min", 0, 127, 0 },
        { "Switch 1->2", 0, "StatusA", "StatusA", 8, 14, 11 },
        { "Switch 1->2", 7, "ChannelB", "ChannelB", 1, 16, 1 },
        { "Switch 2->1", 11, "Data2MaxB", "Data2MaxB", 0, 127, 127 },
        { "MIDI Patchbay 4x4", 0, "I1O1", "I1O1", 0, 1, 1 },
        { "MIDI Patchbay 4x4", 1, "I1O2", "I1O2", 0, 1, 0 },
        { "MIDI Patchbay 4x4", 4, "I2O1", "I2O1", 0, 1, 0 },
        { "MIDI Patchbay 8x8", 63, "I8O8", "I8O8", 0, 1, 1 },
        { "MIDI Patchbay 8x8", 9, "I2O2", "I2O2", 0, 1, 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " #" + juce::String (c.index));
        auto block = make (format, c.type);
        // The range and the conversion belong to RangedAudioParameter, hence the cast. An index
        // past the end yields a null pointer from the JUCE array, which the assertion below
        // reports.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (block->getParameters()[c.index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), c.id);
        // 100 is the longest text the caller accepts, ample for the names in the table, so none
        // comes back shortened.
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_TRUE (parameter->getLabel().isEmpty());
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, c.minimum);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, c.maximum);
        // getValue() is normalised to 0..1 and has to be converted back first. A default of 3 in
        // the range 1..16 is held as 2/15, about 0.133.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), c.defaultValue);
    }

    // Only the first zone starts active; every remap channel starts on itself.
    auto zones = make (format, "MIDI Zones");
    // Starts at 1 because the table already checks that the first zone is on. The third parameter
    // of each group is the switch, so k = 1 reads index 5 and k = 15 reads index 47.
    for (int k = 1; k < 16; ++k)
        EXPECT_EQ (zones->getParameters()[3 * k + 2]->getValue(), 0.0f) << k;
    // A new patchbay connects each input to the output of the same number only. k / n is the input
    // and k % n the output: for n = 4, k = 5 gives 1 and 1 and is on, while k = 6 gives 1 and 2
    // and is off.
    for (int n : { 4, 8 })
    {
        auto patchbay = make (format, "MIDI Patchbay " + juce::String (n) + "x" + juce::String (n));
        for (int k = 0; k < n * n; ++k)
            EXPECT_EQ (patchbay->getParameters()[k]->getValue(), k / n == k % n ? 1.0f : 0.0f) << n << ": crosspoint " << k;
    }
    auto remap = make (format, "MIDI Ch Remap");
    // Goes through all sixteen, where the table samples three. The index counts from 0 and the
    // channels from 1, so index 9 must start at 10.
    for (int n = 0; n < 16; ++n)
        EXPECT_FLOAT_EQ (dynamic_cast<juce::RangedAudioParameter*> (remap->getParameters()[n])->convertFrom0to1 (remap->getParameters()[n]->getValue()), (float) n + 1);
}

} // namespace
} // namespace deduvave

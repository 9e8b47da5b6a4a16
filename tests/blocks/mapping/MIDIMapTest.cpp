// The MIDI Map through a real graph: the rows' matching and what they send on "Mapped",
// "Filtered" and "Unmapped", over every run setup; saved state (also written by hand), the
// preset library shared through the settings, and the table handed to a running audio thread.
#include "blocks/mapping/MIDIMap.h"
#include "document/DocumentFixture.h"
#include "document/GraphHolderDocument.h"
#include "look/LookTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/FamilyRig.h"

#include <atomic>
#include <thread>

namespace deduvave::test::midi_map_test
{
namespace
{

using Bytes = std::vector<juce::uint8>;

// A source number of 128 takes any number. A destination number is one higher than the one sent,
// so 8 makes controller 7, and 129 takes the number from the input: controller 7 with value 42
// mapped to type 0xc0 becomes program 42.
MappingTuple standardRow (int sourceT, int sourceC, int destT, int destC, int destMappingType = 0, bool stop = true)
{
    MappingTuple t;
    t.sourceT = sourceT;
    t.sourceC = sourceC;
    t.destT = destT;
    t.destC = destC;
    t.destMappingType = destMappingType;
    t.stopIfMapped = stop;
    return t;
}

// An empty destination text makes the row a filtering one, type 2; any other text makes it a
// custom destination, type 1. The source is a pattern in both cases.
MappingTuple customRow (const juce::String& source, const juce::String& dest, bool stop = true)
{
    MappingTuple t;
    t.sourceMappingType = 1;
    t.sourceData = source;
    t.destData = dest;
    t.destMappingType = dest.isEmpty() ? 2 : 1;
    t.stopIfMapped = stop;
    return t;
}

// Destination type 2 passes the input on as it came to the "Filtered" output, so the 0xf0 and 0
// given here do not shape what is sent.
MappingTuple filteredRow (int sourceT, int sourceC, bool stop = true)
{
    return standardRow (sourceT, sourceC, 0xf0, 0, 2, stop);
}

// The three lists stand for the block's outputs 0, 1 and 2. They are checked independently, since
// one input may reach more than one of them, for instance when a row has sent its message and a
// later custom source fails to match.
struct MapCase
{
    const char* what;
    MappingsModel rows;
    Bytes in;
    std::vector<Bytes> mapped, filtered, unmapped;
};

std::vector<MapCase> mapCases()
{
    // This combines a standard source with a custom destination text, which neither of the row
    // helpers above can build.
    const auto customDest = [] (int sourceT, int sourceC, const juce::String& dest)
    {
        auto t = standardRow (sourceT, sourceC, 0xb0, 0, 1);
        t.destData = dest;
        return t;
    };

    // The channel comes from the input: 92 3C 64 through a row to controller 7 gives B2 07 64. In
    // custom texts a token reads the input byte at its own place. With input 93 3C 64, "B* 07 **"
    // takes the digit 3 from the first byte and 64 from the third, giving B3 07 64. With input 90
    // 3C 64, "F0 ** ** ** F7" finds no fourth byte and puts 00 there.
    return {
        { "empty table", {}, { 0x92, 60, 100 }, {}, {}, { { 0x92, 60, 100 } } },
        { "a new row matches nothing", { MappingTuple() }, { 0x92, 60, 100 }, {}, {}, { { 0x92, 60, 100 } } },
        { "note 60 to controller 7", { standardRow (0x90, 60, 0xb0, 8) }, { 0x92, 60, 100 }, { { 0xb2, 7, 100 } }, {}, {} },
        { "note 61 is not note 60", { standardRow (0x90, 60, 0xb0, 8) }, { 0x92, 61, 100 }, {}, {}, { { 0x92, 61, 100 } } },
        { "any controller to the program of its value", { standardRow (0xb0, 128, 0xc0, 129) }, { 0xb0, 7, 42 }, { { 0xc0, 42 } }, {}, {} },
        { "program 5 to a note of its number", { standardRow (0xc0, 5, 0x90, 129) }, { 0xc1, 5 }, { { 0x91, 5, 127 } }, {}, {} },
        { "program 5 to note off 12", { standardRow (0xc0, 5, 0x80, 13) }, { 0xc1, 5 }, { { 0x81, 12, 0 } }, {}, {} },
        { "controller 1 to pitch bend", { standardRow (0xb0, 1, 0xe0, 1) }, { 0xb3, 1, 64 }, { { 0xe3, 64, 64 } }, {}, {} },
        { "pitch bend to channel pressure 9", { standardRow (0xe0, 128, 0xd0, 10) }, { 0xe4, 0, 64 }, { { 0xd4, 9 } }, {}, {} },
        { "filtered", { filteredRow (0x90, 128) }, { 0x90, 60, 100 }, {}, { { 0x90, 60, 100 } }, {} },
        { "two rows without stop both send",
          { standardRow (0x90, 60, 0xb0, 8, 0, false), standardRow (0x90, 128, 0xb0, 10) },
          { 0x90, 60, 100 }, { { 0xb0, 7, 100 }, { 0xb0, 9, 100 } }, {}, {} },
        { "stop ends the search",
          { standardRow (0x90, 60, 0xb0, 8), standardRow (0x90, 128, 0xb0, 10) },
          { 0x90, 60, 100 }, { { 0xb0, 7, 100 } }, {}, {} },
        { "a later custom source that does not match unmaps",
          { standardRow (0x90, 60, 0xb0, 8, 0, false), customRow ("F0 ** F7", {}) },
          { 0x90, 60, 100 }, { { 0xb0, 7, 100 } }, {}, { { 0x90, 60, 100 } } },
        { "a later standard source that does not match does not",
          { standardRow (0x90, 60, 0xb0, 8, 0, false), filteredRow (0xb0, 128) },
          { 0x90, 60, 100 }, { { 0xb0, 7, 100 } }, {}, {} },
        { "9* 3C ** takes every note-on of 60", { customRow ("9* 3C **", {}) }, { 0x95, 0x3c, 0x10 }, {}, { { 0x95, 0x3c, 0x10 } }, {} },
        { "9* 3C ** leaves note 61", { customRow ("9* 3C **", {}) }, { 0x95, 0x3d, 0x10 }, {}, {}, { { 0x95, 0x3d, 0x10 } } },
        { "9* 3C * takes velocity 0", { customRow ("9* 3C *", {}) }, { 0x90, 0x3c, 0x00 }, {}, { { 0x90, 0x3c, 0x00 } }, {} },
        { "9* 3C * leaves other velocities", { customRow ("9* 3C *", {}) }, { 0x90, 0x3c, 0x40 }, {}, {}, { { 0x90, 0x3c, 0x40 } } },
        { "the whole token counts: 190 is not 90", { customRow ("190 3C 40", {}) }, { 0x90, 0x3c, 0x40 }, {}, {}, { { 0x90, 0x3c, 0x40 } } },
        { "a pattern of another length does not match", { customRow ("F0 7E 7F F7", {}) }, { 0xc1, 5 }, {}, {}, { { 0xc1, 5 } } },
        { "an empty pattern does not match", { customRow ("", {}) }, { 0xc1, 5 }, {}, {}, { { 0xc1, 5 } } },
        { "the channel digit comes from the input", { customRow ("** ** **", "B* 07 **") }, { 0x93, 0x3c, 0x64 }, { { 0xb3, 0x07, 0x64 } }, {}, {} },
        { "a token without a byte reads 0", { customRow ("9* ** **", "F0 ** ** ** F7") }, { 0x90, 0x3c, 0x64 },
          { { 0xf0, 0x3c, 0x64, 0x00, 0xf7 } }, {}, {} },
        { "an incomplete custom message sends nothing", { customDest (0x90, 128, "90 3C") }, { 0x90, 60, 100 }, {}, {}, { { 0x90, 60, 100 } } },
        { "a custom message as written", { customDest (0x90, 128, "F0 7E 7F F7") }, { 0x90, 60, 100 }, { { 0xf0, 0x7e, 0x7f, 0xf7 } }, {}, {} },
        { "a 1-byte message has no data byte to compare", { filteredRow (0xf0, 0) }, { 0xf8 }, {}, {}, { { 0xf8 } } },
        { "a 1-byte message matches a row that takes any", { filteredRow (0xf0, 128) }, { 0xf8 }, {}, { { 0xf8 } }, {} },
        { "a destination type past the channel messages sends nothing", { standardRow (0x90, 128, 0xf0, 5, 0) }, { 0x90, 60, 100 }, {}, {}, {} },
    };
}

// All cases of a setup run through the same block one after another, so each also checks that a
// new table leaves nothing of the last one behind.
TEST (MIDIMapBlock, RowsSendWhatTheyMakeToTheirOutputs)
{
    const auto cases = mapCases();
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& setup)
    {
        FamilyRig rig ("MIDI Map", setup);
        auto& block = rig.blockAs<MIDIMap>();
        const auto step = setup.samples (0.01);
        for (auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            block.setMappings (c.rows);
            // The position counts from the start of the rig's run. Half a step in, the message
            // lies well inside the stretch rendered next, and its sample must survive the mapping.
            const auto at = rig.samplesRun + step / 2;
            rig.sendMidi (0, c.in, at);
            rig.render (step);

            // Whatever a row makes carries the position of the message that caused it, so every
            // expected event, even the second of two, stands at the same sample.
            const auto expect = [at] (const std::vector<Bytes>& messages)
            {
                Events events;
                for (auto& m : messages)
                    events.push_back (event (at, m));
                return events;
            };
            EXPECT_EVENTS (expect (c.mapped), rig.midiOut (0));
            EXPECT_EVENTS (expect (c.filtered), rig.midiOut (1));
            EXPECT_EVENTS (expect (c.unmapped), rig.midiOut (2));
            // Without this the next case would also find the events of this one in the outputs.
            rig.clearRecorded();
        }
    });
}

// Events outside the block's time are not the block's to map: they stay in the buffer the
// output shares with the input. Only a direct call can hand a block such events.
TEST (MIDIMapBlock, EventsOutsideTheBlockPassOnMappedUnchanged)
{
    InternalPluginFormat format (nullptr);
    auto instance = format.createInstance ("MIDI Map", {}, 48000.0, 64);
    auto& block = dynamic_cast<MIDIMap&> (*instance);
    block.prepareToPlay (48000.0, 64);
    // The row takes any note-on, so the number of a note cannot be the reason why it is left
    // alone; only its position can.
    block.setMappings ({ filteredRow (0x90, 128) });

    juce::MidiBuffer in, filtered, unmapped;
    // A block of 64 samples covers the positions 0 to 63. So -3 lies just before it, 64 is the
    // first position after it, and only 10 is inside.
    in.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), -3);
    in.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 10);
    in.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 64);
    MidiBuffers ports;
    // The first buffer is both the input and the "Mapped" output; the other two follow in the
    // order of the outputs.
    ports.add (&in, &filtered, &unmapped);
    // MIDI needs no audio channel, but the empty buffer still carries the length of the block, 64
    // samples.
    juce::AudioBuffer<float> audio (0, 64);
    block.processBlockInternal (audio, ports);

    std::vector<int> notes, positions;
    // After the call this buffer is the "Mapped" output. Note 61 has left it for the "Filtered"
    // one, and the two outside notes keep their positions.
    for (const auto e : in)
    {
        notes.push_back (e.data[1]);
        positions.push_back (e.samplePosition);
    }
    EXPECT_EQ (notes, (std::vector<int> { 60, 62 }));
    EXPECT_EQ (positions, (std::vector<int> { -3, 64 }));
    ASSERT_EQ (filtered.getNumEvents(), 1);
    EXPECT_EQ ((*filtered.begin()).data[1], 61);
}

// The first part counts memory allocations while each message produces many others, as an audio
// thread must not wait for the allocator; the second part goes past the number of rows that are
// applied.
TEST (MIDIMapBlock, AMessageFansOutWithoutAllocatingAndATooLargeTableSaysSo)
{
    FamilyRig rig ("MIDI Map", RunSetup { 48000.0, 256 });
    auto& block = rig.blockAs<MIDIMap>();
    MappingsModel rows;
    // Eight rows without stop all match a note-on, so each message runs through the whole table
    // and sends to the controllers 0 to 7.
    for (int k = 0; k < 8; ++k)
        rows.add (standardRow (0x90, 128, 0xb0, k + 1, 0, false));
    rows.add (customRow ("9* ** **", "F0 ** ** ** F7", false));
    rows.add (customRow ("8* ** **", {}, false));
    block.setMappings (rows);

    // The notes begin at sample 19200, right where the warm-up below ends, so none of them is used
    // up before the counting starts.
    for (int k = 0; k < 64; ++k)
        rig.sendMidi (0, { 0x90, (juce::uint8) (k % 128), 100 }, 300 * 64 + k * 100);
    rig.render (300 * 64);   // warm
    for (auto& recorded : rig.sink->midi)
        recorded.reserve (4096);   // the recording sink's own room, made before counting
    // Both buffers are made before the counter starts, so their own memory is not counted as the
    // block's.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    {
        const ScopedAllocationCounter allocations;
        // This comes to 6656 / 256 = 26 blocks, or 6656 samples. The last note is at 63 * 100 =
        // 6300, so all 64 fall within the counted stretch.
        for (int k = 0; k < (64 * 100 + 256) / 256; ++k)
            GraphHarness::render (rig.graph, buffer, midi);
        EXPECT_EQ (allocations.getCount(), 0u);
    }
    // The graph was rendered directly and not through the rig, so the rig's position has to be
    // moved on by the same 6656 samples. Later messages are placed relative to it.
    rig.samplesRun += (64 * 100 + 256) / 256 * 256;
    // Each of the 64 notes gives nine messages: eight controllers and the one made by the custom
    // row.
    EXPECT_EQ (rig.midiOut (0).size(), 64u * 9u);
    EXPECT_EQ (rig.midiOut (2).size(), 64u) << "the last row does not match, so each message is also unmapped";

    // This makes 256 + 3 = 259 rows that all match and do not stop, so the number of messages sent
    // for one note equals the number of rows applied.
    MappingsModel tooMany;
    for (int k = 0; k < MappingTable::maxMappings + 3; ++k)
        tooMany.add (standardRow (0x90, 60, 0xb0, 8, 0, false));
    block.setMappings (tooMany);
    EXPECT_TRUE (block.getProblem().startsWith ("The mapping table is too large: only its first 256 rows are applied")) << block.getProblem();
    EXPECT_EQ (block.getMappings().size(), MappingTable::maxMappings + 3) << "the table itself is kept";
    rig.clearRecorded();
    rig.sendMidi (0, { 0x90, 60, 1 }, rig.samplesRun + 1);
    rig.render (256);
    EXPECT_EQ (rig.midiOut (0).size(), (size_t) MappingTable::maxMappings);

    // The problem describes the current table, so it must go away once a table that fits is set.
    block.setMappings ({});
    EXPECT_TRUE (block.getProblem().isEmpty());
}

// While an editor changes the table, the audio thread applies whole tables only: every message
// comes out of all the rows of one table, never of rows of two.
TEST (MIDIMapBlock, ATableChangedWhileMidiFlowsIsAppliedWhole)
{
    FamilyRig rig ("MIDI Map", RunSetup { 48000.0, 64 });
    auto& block = rig.blockAs<MIDIMap>();
    // All four rows of a table send to the same controller, and the next table uses another one.
    // Four equal messages for a note therefore mean that one table made them all; a change between
    // two rows would show as a difference within the group.
    const auto tableFor = [] (int k)
    {
        MappingsModel rows;
        for (int r = 0; r < 4; ++r)
            rows.add (standardRow (0x90, 128, 0xb0, 1 + k % 100, 0, false));
        return rows;
    };
    constexpr int messages = 3000;
    // The whole input is queued before the audio thread starts, so the other thread touches
    // nothing but the table. A note every 16 samples puts four into each block of 64.
    for (int k = 0; k < messages; ++k)
        rig.sendMidi (0, { 0x90, 60, 100 }, k * 16);
    // A first table has to be in place before the thread runs; notes that met an empty table would
    // go out unmapped and be missing from the count below.
    block.setMappings (tableFor (0));

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        rig.render (messages * 16 + 64);
        done = true;
    });
    // The table is replaced as fast as this thread can until the rendering is over, so that
    // changes fall at many different moments of it.
    for (int k = 1; ! done.load(); ++k)
        block.setMappings (tableFor (k));
    // The recorded events are read only after the thread has ended, as it writes them while it
    // renders.
    audio.join();

    const auto out = rig.midiOut (0);
    // The exact count, 3000 * 4 = 12000, shows that no note was lost or met a partial table. It
    // also keeps the groups of four below in step with the notes.
    ASSERT_EQ (out.size(), (size_t) messages * 4);
    for (size_t i = 0; i < out.size(); i += 4)
        for (size_t r = 1; r < 4; ++r)
            ASSERT_EQ (out[i + r].bytes, out[i].bytes) << "message " << i / 4;
}

//==============================================================================
juce::MemoryBlock stateOf (MIDIMap& block)
{
    juce::MemoryBlock state;
    block.getStateInformation (state);
    return state;
}

// The test covers the written form as well as the round trip: the tag and attribute names, with
// their order, are part of the saved format and must stay as they are.
TEST (MIDIMapBlock, StateRoundTripsAndRestoringReplacesTheTable)
{
    InternalPluginFormat format (nullptr);
    auto a = format.createInstance ("MIDI Map", {}, 48000.0, 64);
    auto& block = dynamic_cast<MIDIMap&> (*a);
    // One row of each kind, and one with stop switched off, so that each field that matters to a
    // kind has to survive.
    const MappingsModel rows { standardRow (0x90, 60, 0xb0, 8, 0, false), customRow ("9* 3C **", "B* 07 **"), filteredRow (0xc0, 128) };
    block.setMappings (rows);
    const auto state = stateOf (block);

    const auto xml = BlockStateFormat::parse (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDIMap");
    auto* first = xml->getChildByName ("CurrentPreset")->getChildByName ("Mapping");
    ASSERT_NE (first, nullptr);
    juce::StringArray names;
    for (int i = 0; i < first->getNumAttributes(); ++i)
        names.add (first->getAttributeName (i));
    EXPECT_EQ (names.joinIntoString (","), "sourceC,destC,sourceT,destT,sourceData,destData,sourceMappingType,destMappingType,stopIfMapped");

    auto b = format.createInstance ("MIDI Map", {}, 48000.0, 64);
    auto& restored = dynamic_cast<MIDIMap&> (*b);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    restored.setStateInformation (state.getData(), (int) state.getSize());   // as undo and redo do
    EXPECT_EQ (restored.getMappings(), rows) << "restoring replaces the table, never adds to it";

    // Half the bytes do not form a complete state. The rows restored before must remain, so the
    // old table may not be cleared before the new one has been read.
    restored.setStateInformation (state.getData(), (int) state.getSize() / 2);
    EXPECT_EQ (restored.getMappings(), rows) << "a damaged state changes nothing";

    // The tag is the right one but there is no table inside, which must count as nothing to
    // restore and not as an empty table.
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("PLUGINSETTINGSMIDIMap"), other);
    restored.setStateInformation (other.getData(), (int) other.getSize());
    EXPECT_EQ (restored.getMappings(), rows) << "a state without a table changes nothing";
}

// The state comes in through a project file, as a person might have edited it, with attributes
// left out and values out of range.
TEST (MIDIMapBlock, AHandWrittenProjectTakesDefaultsAndBringsRangesIn)
{
    DocumentFixture f;
    // The root tag, the lower-case "currentpreset" and the "Row" element all differ from what the
    // block itself writes, and the rows must be read all the same.
    const auto state = juce::String ("<CUSTOMPLUGINSETTINGSMIDIMap><currentpreset>")
                     + "<Mapping sourceC=\"60\" destC=\"8\" sourceT=\"144\"/>"                 // destT 176, rebuilt
                     + "<Mapping sourceC=\"61\"/>"                                            // CC 61, filtered
                     + "<Row sourceC=\"900\" destC=\"-4\" sourceT=\"1000\" destT=\"149\" stopIfMapped=\"no\"/>"
                     + "</currentpreset></CUSTOMPLUGINSETTINGSMIDIMap>";
    const auto text = "<FILTERGRAPH>" + DocumentFixture::blockFilter (1, "m1", "MIDI Map", "", state) + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("map.ndg", text)).wasOk()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
    auto* block = dynamic_cast<MIDIMap*> (f.doc->getGraph().getNodeForUuid ("m1", false, false, {})->getProcessor());
    ASSERT_NE (block, nullptr);

    const auto& rows = block->getMappings();
    ASSERT_EQ (rows.size(), 3);
    // 144 is 0x90. The destination type was left out and becomes 0xb0, the mapping type becomes 0
    // and stop is on.
    EXPECT_EQ (rows[0], standardRow (0x90, 60, 0xb0, 8, 0, true));
    EXPECT_EQ (rows[1], filteredRow (0xb0, 61));
    // Numbers out of range go to the nearest end: 900 becomes 128, which takes any number, and -4
    // becomes 0.
    EXPECT_EQ (rows[2].sourceC, 128);
    EXPECT_EQ (rows[2].destC, 0);
    EXPECT_EQ (rows[2].sourceT, 0) << "no status type at all: matches nothing";
    // 149 is 0x95; without its channel digit it is 0x90.
    EXPECT_EQ (rows[2].destT, 0x90) << "the channel bits of a type are dropped";
    EXPECT_FALSE (rows[2].stopIfMapped);
}

//==============================================================================
struct LibraryBlocks
{
    LibraryBlocks()
    {
        for (int i = 0; i < 2; ++i)
        {
            // The instance comes as a general processor. Its ownership is released, the pointer is
            // cast to the block's own type, and a new unique pointer takes it over.
            blocks.push_back (std::unique_ptr<MIDIMap> (dynamic_cast<MIDIMap*> (format.createInstance ("MIDI Map", {}, 48000.0, 64).release())));
            blocks.back()->setContext (&settings.settings);
        }
    }

    // This is the raw stored text, so a test can see what was written without going through a
    // block's own copy of the presets.
    juce::String library() { return settings.user().getValue (MIDIMap::libraryKey); }

    TempSettings settings;
    InternalPluginFormat format { nullptr };
    std::vector<std::unique_ptr<MIDIMap>> blocks;
};

// Each block keeps its own copy of the presets, and both copies are read while the library is
// still empty. Saving or deleting from such an old copy would drop what the other block has
// written, so each change has to start from the library as it is now.
TEST (MIDIMapBlock, PresetsOfTwoBlocksLiveSideBySideInTheLibrary)
{
    LibraryBlocks lib;
    auto& a = *lib.blocks[0];
    auto& b = *lib.blocks[1];
    a.reloadPresets();
    b.reloadPresets();   // both editors open, the library empty

    a.setMappings ({ filteredRow (0x90, 60) });
    a.savePreset ("Keys");
    b.setMappings ({ filteredRow (0xb0, 7), filteredRow (0xb0, 8) });
    b.savePreset ("Faders");
    a.savePreset ("keys");   // names differ by case: two presets

    EXPECT_EQ (a.getPresets().size(), 3) << "a's save kept the preset b saved in the meantime";
    // The stored text is checked too, since the names of its elements are what other blocks read:
    // a preset named by its attribute, with one "Recall" element for each row.
    const auto written = juce::parseXML (lib.library());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "MIDIMAPPRESETS");
    EXPECT_EQ (written->getNumChildElements(), 3);
    auto* faders = written->getChildByAttribute ("PresetName", "Faders");
    ASSERT_NE (faders, nullptr);
    EXPECT_EQ (faders->getNumChildElements(), 2);
    EXPECT_EQ (faders->getChildElement (0)->getTagName(), "Recall");

    EXPECT_TRUE (b.deletePreset ("Keys"));
    EXPECT_TRUE (a.deletePreset ("Faders")) << "a sees b's preset although its copy was read before";
    // The preset is already gone and an empty name fits none, so both calls must report that
    // nothing was deleted.
    EXPECT_FALSE (a.deletePreset ("Faders"));
    EXPECT_FALSE (a.deletePreset (""));
    EXPECT_EQ (a.getPresetNames(), juce::StringArray ("keys"));

    // Loading replaces the table.
    b.setMappings ({ MappingTuple(), MappingTuple(), MappingTuple() });
    // The copy is read again first, and the preset saved by the other block is then loaded from
    // it.
    b.reloadPresets();
    EXPECT_TRUE (b.loadPreset ("keys"));
    // The three new rows are gone, and what remains is the single row the first block had when it
    // saved "keys".
    EXPECT_EQ (b.getMappings(), (MappingsModel { filteredRow (0x90, 60) }));
    EXPECT_FALSE (b.loadPreset ("Keys"));
    EXPECT_FALSE (b.loadPreset (""));
}

// The library may hold repeated names, elements without a name, other tags or no XML at all; the
// cases show what is still taken from it and when the block falls back to its own copy.
TEST (MIDIMapBlock, ALibraryWrittenByHandLoadsTheLastPresetOfAName)
{
    // In the first case the second "A" wins with its two rows, and the element without a name is
    // listed under an empty one. In the second, neither the case of the root tag nor the names of
    // the elements inside matter. A rowsOfA of 0 means there is no "A" to look at.
    struct Case { const char* library; juce::StringArray names; int rowsOfA; };
    const Case cases[] {
        { "<MIDIMAPPRESETS><Preset PresetName=\"A\"><Recall sourceC=\"1\"/></Preset>"
          "<Preset PresetName=\"A\"><Recall sourceC=\"2\"/><Recall sourceC=\"3\"/></Preset><Preset/></MIDIMAPPRESETS>",
          { "", "A" }, 2 },
        { "<midimappresets><Whatever PresetName=\"A\"><X/></Whatever></midimappresets>", { "A" }, 1 },
        { "<SOMETHINGELSE/>", { "Mine" }, 0 },   // not a library: the block's copy stays
        { "not xml at all", { "Mine" }, 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.library);
        // New blocks and settings for each case keep the library of one from reaching the next.
        LibraryBlocks lib;
        auto& block = *lib.blocks[0];
        block.savePreset ("Mine");   // written, then overwritten by hand below
        // The block now holds "Mine" in its copy while the settings hold the text of the case, so
        // the names after reloading show which of the two was used.
        lib.settings.user().setValue (MIDIMap::libraryKey, c.library);
        block.reloadPresets();
        auto names = block.getPresetNames();
        // Sorting makes the comparison independent of the order in which the presets are kept; the
        // empty name comes first.
        names.sort (false);
        EXPECT_EQ (names, c.names);
        if (c.rowsOfA > 0)
        {
            EXPECT_EQ (block.getPresets()["A"].size(), c.rowsOfA);
        }
    }
}

} // namespace
} // namespace deduvave::test

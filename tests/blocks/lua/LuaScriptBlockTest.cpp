#include "blocks/lua/LuaBlocks.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "catalogue/BlockCatalogue.h"
#include "support/AllocationCounter.h"
#include "support/FamilyRig.h"
#include "support/GraphTestProcessors.h"

#include "engine/threads/ThreadChecks.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace deduvave::test::lua_script_block_test
{
namespace
{

using LuaBlock = LuaRizeviderJuceAudioProcessor;
using Clock = std::chrono::steady_clock;

LuaBlock& luaBlockOf (FamilyRig& rig)  { return rig.blockAs<LuaBlock>(); }

TEST (LuaBlocks, TheScriptBlockIsMadeByNameWithItsPinsAndDescribesItselfAsTheCatalogueDoes)
{
    EXPECT_EQ (FamilyRig::typesOf (LuaBlocks::registerTypes), juce::StringArray ({ "LUA Script" }));

    FamilyRig rig ("LUA Script");
    auto& block = luaBlockOf (rig);
    EXPECT_EQ (block.getName(), "LUA Script");
    EXPECT_EQ (block.getPluginDescriptionX().uniqueId, BlockCatalogue::describe (*BlockCatalogue::findRow ("LUA Script")).uniqueId);
    EXPECT_TRUE (block.acceptsMidi());
    EXPECT_TRUE (block.producesMidi());
    EXPECT_EQ (block.getNumAudioIns() + block.getNumAudioOuts(), 4);
    EXPECT_EQ (block.getNumMidiIns() + block.getNumMidiOuts(), 2);
    EXPECT_EQ (block.getNumValueIns() + block.getNumValueOuts(), 4);
    EXPECT_EQ (block.getInputPinLabels(), juce::StringArray ({ "In1", "In2", "MIDI In", "ParamIdx", "ParamVal" }));
    EXPECT_TRUE (block.getLink().isCompiled());
    EXPECT_EQ (block.statusText(), "running");
    EXPECT_EQ (block.getParameterTextOf (3), "0.5000");
    EXPECT_EQ (block.getParameterTextOf (127), "");
}

// The script's work is per sample and per message, so every rate, split and precision must give
// the same result.
TEST (LuaBlocks, AScriptProcessesAudioAndMidiThroughTheGraph)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        FamilyRig rig ("LUA Script", setup);
        ASSERT_TRUE (luaBlockOf (rig).setScript (
            "function plugin_processBlock (n)\n"
            "  for i = 0, n - 1 do audio_set (0, i, audio_get (0, i) * 2); audio_set (1, i, -audio_get (1, i)) end\n"
            "  local events = {}\n"
            "  for k = 1, midi_count () do events[k] = { midi_get (k) } end\n"
            "  midi_clear ()\n"
            "  for _, e in ipairs (events) do\n"
            "    if e[2] >= 0x80 and e[2] < 0xA0 then midi_add (e[1], e[2], e[3] + 12, e[4]) end\n"
            "  end\n"
            "end\n")) << luaBlockOf (rig).getLink().getLog();
        rig.source->setLevel (0, 0.25f);
        rig.source->setLevel (1, 0.125f);
        rig.sendMidi (0, { 0x90, 60, 100 }, setup.samples (0.25));
        rig.sendMidi (0, { 0xB0, 7, 1 }, setup.samples (0.25));   // dropped by the script
        rig.sendMidi (0, { 0x80, 60, 0 }, setup.samples (0.5));
        rig.render (setup.samples (1.0));

        EXPECT_EVENTS ((Events { event (setup.samples (0.25), { 0x90, 72, 100 }), event (setup.samples (0.5), { 0x80, 72, 0 }) }),
                       rig.midiOut (0));
        ASSERT_FALSE (rig.audioOut (0).empty());
        EXPECT_FLOAT_EQ (rig.audioOut (0).back(), 0.5f);
        EXPECT_FLOAT_EQ (rig.audioOut (1).back(), -0.125f);
        EXPECT_TRUE (luaBlockOf (rig).getLink().isCompiled());
    });
}

TEST (LuaBlocks, ValueInputsSetParametersAndEveryChangeGoesOutOnePassLater)
{
    RunSetup setup;
    FamilyRig rig ("LUA Script", setup);
    auto& block = luaBlockOf (rig);
    const auto pass = (juce::int64) setup.preparedBlockSize();

    rig.render (pass);
    const auto first = rig.valueOut (0);
    ASSERT_EQ (first.size(), 127u);   // a new block reports all its parameters once
    EXPECT_EQ (first.back().value, 126.0);
    EXPECT_EQ (first.back().time, 126.0);
    EXPECT_EQ (rig.valueOut (1).front().value, 0.5);
    rig.clearRecorded();

    struct Case { std::vector<double> indices, values; std::vector<std::pair<int, double>> expected; int lastIndex; };
    const Case cases[] {
        { { 5, 7 }, { 0.2, 0.9, 1.5 }, { { 5, 0.2 }, { 7, 1.0 } }, 7 },   // the last index serves the extra value
        { {}, { 0.3 }, { { 7, 0.3 } }, 7 },                               // no index: the one named last
        { { 300 }, { 0.4 }, { { 126, 0.4 } }, 126 },
        { { -3 }, { -1.0 }, { { 0, 0.0 } }, 0 },
    };
    for (const auto& c : cases)
    {
        const auto at = rig.samplesRun;
        for (const auto index : c.indices)
            rig.sendValue (0, index, at);
        for (const auto value : c.values)
            rig.sendValue (1, value, at);
        rig.render (pass);
        for (const auto& [index, value] : c.expected)
            EXPECT_DOUBLE_EQ (block.getParameterValue (index), value) << index;
        EXPECT_TRUE (rig.valueOut (0).empty());   // not yet: one pass later
        rig.render (pass);
        std::vector<double> reported;
        for (const auto& e : rig.valueOut (0))
            reported.push_back (e.value);
        EXPECT_EQ (reported.back(), (double) c.expected.back().first);
        EXPECT_DOUBLE_EQ (rig.valueOut (1).back().value, c.expected.back().second);
        rig.clearRecorded();
    }
}

TEST (LuaBlocks, AFailingOrEndlessScriptStopsPassesAudioAndSaysWhyInTheBlock)
{
    struct Case { const char* script; const char* expectedInLabel; };
    const Case cases[] {
        { "function plugin_processBlock (n) while true do end end", "ran too long" },
        { "function plugin_processBlock (n) local x = nil; x.y = 1 end", "error calling plugin_processBlock()" },
        { "function plugin_processBlock (n", "')' expected" },                         // syntax
        { "while true do end", "ran too long" },                                           // the chunk itself
        { "function script_init () error ('no luck') end", "error calling script_init() : " },
    };
    for (const auto& c : cases)
    {
        FamilyRig rig ("LUA Script");
        auto& block = luaBlockOf (rig);
        block.setScript (c.script);
        rig.source->setLevel (0, 0.25f);
        rig.sendMidi (0, { 0x90, 60, 100 }, 10);
        rig.render (rig.setup.preparedBlockSize() * 3);
        block.getLink().collectAudioThreadReports();

        EXPECT_FALSE (block.getLink().isCompiled()) << c.script;
        EXPECT_TRUE (block.statusText().startsWith ("script stopped: ")) << block.statusText();
        EXPECT_TRUE (block.statusText().contains (c.expectedInLabel)) << block.statusText();
        EXPECT_TRUE (block.getLink().getLog().contains (block.getLink().getLastError())) << block.getLink().getLog();
        EXPECT_FLOAT_EQ (rig.audioOut (0).back(), 0.25f) << c.script;
        EXPECT_EVENTS ((Events { event (10, { 0x90, 60, 100 }) }), rig.midiOut (0));

        EXPECT_TRUE (block.setScript (LuaBlock::defaultScript));   // the next compile runs again
        EXPECT_EQ (block.statusText(), "running");
    }
}

// A script runs with the user's own rights (files, programs, the loaders), but nothing it
// reaches without the FFI gives it the trace compiler or the interpreter's hook.
TEST (LuaBlocks, AScriptHasTheUsersLibrariesButNotTheJitNorTheHook)
{
    struct Case { const char* attempt; bool runs; };
    const Case cases[] {
        { "local name = os.tmpname () assert (io.open (name, 'w')):close () assert (os.remove (name))", true },
        { "assert (os.execute ('true'))", true },
        { "assert (require ('os') == os and require ('io') == io)", true },
        { "assert (loadstring ('return 1') () == 1 and load ('return 2') () == 2)", true },
        { "dofile ('/etc/passwd')", false },
        { "require ('../../etc/passwd')", false },
        { "debug.getregistry ()", false },
        { "debug.sethook ()", false },
        { "jit.on ()", false },
        { "assert (package.loadlib ('libluajit-5.1.so.2', 'luaopen_jit'))", false },
    };
    FamilyRig rig ("LUA Script");
    auto& block = luaBlockOf (rig);
    for (const auto& c : cases)
    {
        EXPECT_EQ (block.setScript (c.attempt), c.runs) << c.attempt << block.getLink().getLog();
        EXPECT_EQ (block.statusText().startsWith ("script stopped: "), ! c.runs) << c.attempt;
    }
    EXPECT_TRUE (block.setScript ("assert (bit.band (6, 3) == 2); assert (require ('string') == string)"))
        << block.getLink().getLog();
}

TEST (LuaBlocks, PrintLinesReachTheLogAlsoFromTheAudioThread)
{
    FamilyRig rig ("LUA Script");
    auto& block = luaBlockOf (rig);
    ASSERT_TRUE (block.setScript ("print ('hello', 42)\n"
                                  "local done = false\n"
                                  "function plugin_processBlock (n) if not done then print ('block of', n); done = true end end"));
    EXPECT_TRUE (block.getLink().getLog().contains (" - hello    42"));   // a tab shows as four spaces
    rig.render (rig.setup.preparedBlockSize());
    block.getLink().collectAudioThreadReports();
    EXPECT_TRUE (block.getLink().getLog().contains (" - block of    " + juce::String (rig.setup.preparedBlockSize())))
        << block.getLink().getLog();
}

TEST (LuaBlocks, StateRoundTripsTheScriptItsDataAndTheParameters)
{
    const juce::String script = "local kept = 'nothing'\n"
                                "-- grüße, 音\n"
                                "function script_saveData () return 'kept ' .. kept end\n"
                                "function script_loadData (text) kept = 'loaded ' .. text end\n";
    juce::MemoryBlock saved;
    {
        FamilyRig rig ("LUA Script");
        auto& block = luaBlockOf (rig);
        ASSERT_TRUE (block.setScript (script));
        block.setParameterValue (9, 0.75);
        block.getStateInformation (saved);
    }
    FamilyRig rig ("LUA Script");
    auto& block = luaBlockOf (rig);
    block.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (block.getLink().getCode(), script);
    EXPECT_TRUE (block.getLink().isCompiled());
    EXPECT_EQ (block.getParameterValue (9), 0.75);
    EXPECT_EQ (block.getLink().callSaveData(), "kept loaded kept nothing");
    EXPECT_TRUE ((bool) block.getProperty ("ShowMenu"));
}

/** The state handed over as a project trusted here hands it (a state from elsewhere waits for
    the user: ScriptHold). */
void restoreTrusted (juce::AudioProcessor& block, const void* data, int size)
{
    const ScriptHold::Scope trusted ("trusted.ndg", true);
    block.setStateInformation (data, size);
}

// The state as the documented layout gives it, written byte by byte.
juce::MemoryBlock handWrittenLuaState (int n, double value, const char* script, const char* data, juce::uint8 tab, bool withXml)
{
    juce::MemoryOutputStream out;
    out.writeInt (n);
    for (int i = 0; i < n; ++i)
        out.writeDouble (value);
    const auto area = [&out] (const char* text)
    {
        const auto length = (int) std::strlen (text);
        out.writeInt (length + 3);
        out.write (text, (size_t) length);
        for (int k = 0; k < 3; ++k)
            out.writeByte (0);
    };
    area (script);
    area (data);
    out.writeByte (0);     // log hidden
    out.writeByte (1);     // prompt shown
    out.writeByte (0);     // menu hidden
    out.writeByte ((char) tab);
    out.writeInt64 (0);
    if (withXml)
    {
        juce::XmlElement xml ("PLUGINSETTINGSLUAScript");
        xml.createNewChildElement ("PROPERTIES")->setAttribute ("ShowMenu", "0");
        juce::MemoryBlock binary;
        juce::AudioProcessor::copyXmlToBinary (xml, binary);
        out.write (binary.getData(), binary.getSize());
    }
    return out.getMemoryBlock();
}

TEST (LuaBlocks, AHandWrittenStateLoadsAndADamagedOneLeavesTheBlockRunning)
{
    {
        FamilyRig rig ("LUA Script");
        auto& block = luaBlockOf (rig);
        const auto state = handWrittenLuaState (130, 0.25, "seen = ''\nfunction script_loadData (t) seen = t end\n"
                                                           "function script_saveData () return seen end", "from the file", 0xFF, true);
        restoreTrusted (block, state.getData(), (int) state.getSize());
        EXPECT_TRUE (block.getLink().isCompiled()) << block.getLink().getLog();
        EXPECT_EQ (block.getParameterValue (126), 0.25);
        EXPECT_EQ (block.getLink().callSaveData(), "from the file");
        EXPECT_FALSE ((bool) block.getProperty ("ShowMenu"));
    }
    {
        FamilyRig rig ("LUA Script");
        auto& block = luaBlockOf (rig);
        block.setParameterValue (110, 0.125);
        const auto state = handWrittenLuaState (100, 7.0, "", "", 7, false);   // out of range, fewer values
        restoreTrusted (block, state.getData(), (int) state.getSize());
        EXPECT_EQ (block.getParameterValue (0), 1.0);
        EXPECT_EQ (block.getParameterValue (110), 0.125);
    }

    const auto good = handWrittenLuaState (127, 0.5, "function plugin_processBlock (n) end", "", 0, true);
    for (const auto cut : { 1, 3, 8, 600, 1020, 1030 })
    {
        FamilyRig rig ("LUA Script");
        auto& block = luaBlockOf (rig);
        restoreTrusted (block, good.getData(), cut);
        EXPECT_TRUE (block.getLink().isCompiled()) << cut;
        rig.source->setLevel (0, 0.5f);
        rig.render (rig.setup.preparedBlockSize());
        EXPECT_FLOAT_EQ (rig.audioOut (0).back(), 0.5f) << cut;
    }
}

// A script or saved data whose bytes are no UTF-8 text (a damaged file) once went in as the
// library read them, and came back shorter after each save and reopen.
TEST (LuaBlocks, AScriptOrDataThatIsNoTextCountsAsDamagedAndWhatTheBlockSavesReadsTheSame)
{
    const auto script = "-- runs\xdbonce a block on the au\xf0io thread\nfunction plugin_processBlock (n) end";
    struct Case { const char* name; juce::MemoryBlock state; bool keepsDefaultScript; };
    const Case cases[] = {
        { "a script that is no text", handWrittenLuaState (127, 0.25, script, "", 0, true), true },
        { "saved data that is no text", handWrittenLuaState (127, 0.25, "function plugin_processBlock (n) end", "a\xc3", 0, true), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FamilyRig rig ("LUA Script");
        auto& block = luaBlockOf (rig);
        const auto defaultScript = block.getLink().getCode();
        restoreTrusted (block, c.state.getData(), (int) c.state.getSize());
        EXPECT_EQ (block.getLink().getCode() == defaultScript, c.keepsDefaultScript) << block.getLink().getCode();
        EXPECT_TRUE (block.getLink().isCompiled()) << block.getLink().getLog();
        EXPECT_EQ (block.getLink().getSavedData(), "");

        // What it saves now, a block reading it saves again unchanged.
        juce::MemoryBlock saved, again;
        block.getStateInformation (saved);
        FamilyRig other ("LUA Script");
        luaBlockOf (other).setStateInformation (saved.getData(), (int) saved.getSize());
        luaBlockOf (other).getStateInformation (again);
        EXPECT_TRUE (again == saved) << saved.getSize() << " bytes, then " << again.getSize();
    }
}

TEST (LuaBlocks, ARunningScriptDoesNotAllocateOnTheAudioThread)
{
    FamilyRig g;
    auto& source = g.add<SourceBlock> (2, 1, 2);
    source.setLevel (0, 0.5f);
    auto& block = g.make<LuaBlock> ("LUA Script");
    auto& sink = g.add<PassBlock> (2, 1, 2);
    g.wireEach (source, block, 2, 1, 2);
    g.wireEach (block, sink, 2, 1, 2);
    ASSERT_TRUE (block.setScript ("function plugin_processBlock (n)\n"
                                  "  for i = 0, n - 1 do audio_set (0, i, audio_get (0, i) * 0.5) end\n"
                                  "  for k = 1, midi_count () do local t, s, d1, d2 = midi_get (k); midi_add (t, s, d1 + 1, d2) end\n"
                                  "  plugin_setParameter (1, 1 - plugin_getParameter (1))\n"
                                  "end\n"));
    g.prepare();

    constexpr int blocks = 300;
    for (juce::int64 b = 0; b < blocks; ++b)
    {
        source.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), b * 64 + 3);
        source.scheduleMidi (0, juce::MidiMessage::noteOff (1, 60), b * 64 + 40);
        source.scheduleValue (0, (double) (b % 127), b * 64 + 5);
        source.scheduleValue (1, 0.25, b * 64 + 6);
    }
    g.run (100);   // warm-up
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    {
        const ScopedAllocationCounter allocations;
        for (int b = 100; b < blocks; ++b)
            GraphHarness::render (g.graph, buffer, midi);
        EXPECT_EQ (allocations.getCount(), 0u);
    }
    EXPECT_TRUE (block.getLink().isCompiled()) << block.getLink().getLog();
}

/** A graph a thread of its own plays as a device does: audio in (0.5 on both channels) -> a
    "LUA Script" block -> audio out on the left, the right wired past the block, one pass every
    `pace`. Meanwhile this thread is the message thread: it picks up what the script leaves (the
    heap's top-ups among it) as the frame poll does, unless told not to. */
struct PlayedScript
{
    explicit PlayedScript (const char* script)
    {
        auto& audioIn = g.addDevice (AudioGraphIOProcessor::audioInputNode);
        auto& audioOut = g.addDevice (AudioGraphIOProcessor::audioOutputNode);
        g.wire (audioIn, 0, block, 0);
        g.wire (block, 0, audioOut, 0);
        g.wire (audioIn, 1, audioOut, 1);
        compiled = block.setScript (script);
        g.prepare();
    }

    /** Plays while `goOn (passes played)` holds, looked at from this thread every 200 us; what the
        playing thread allocated (new, malloc, mmap). With `pickUp`, this thread stands for the
        message thread and picks up at each look, and a pass waits until it has looked since the
        pass before: a message thread that keeps up, which a test thread starved on a loaded
        machine would otherwise not be. */
    std::size_t playWhile (const std::function<bool (int)>& goOn, std::chrono::microseconds pace, bool pickUp = true)
    {
        std::atomic<bool> playing { true };
        std::atomic<int> played { 0 }, looks { 0 };
        std::atomic<std::size_t> allocated { 0 };
        std::thread audio ([&]
        {
            const ScopedAudioThread audioThread;
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            const ScopedAllocationCounter allocations;
            int looksSeen = -1;
            while (playing.load())
            {
                if (pickUp)
                {
                    while (playing.load() && looks.load() == looksSeen)
                        std::this_thread::sleep_for (std::chrono::microseconds (50));
                    looksSeen = looks.load();
                }

                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 64);
                const auto start = Clock::now();
                GraphHarness::render (g.graph, buffer, midi);
                longest.store (std::max (longest.load(), (Clock::now() - start).count()));
                lastLeft = buffer.getSample (0, 63);
                lastRight = buffer.getSample (1, 63);
                ++played;
                std::this_thread::sleep_for (pace);
            }
            allocated.store (allocations.getCount());
        });
        while (goOn (played.load()))
        {
            if (pickUp)
                LuaLink::pickUpAll();
            ++looks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        playing = false;
        audio.join();
        if (pickUp)
            LuaLink::pickUpAll();
        return allocated.load();
    }

    std::size_t play (int passes, std::chrono::microseconds pace, bool pickUp = true)
    {
        return playWhile ([passes] (int played) { return played < passes; }, pace, pickUp);
    }

    double longestPassMs() const   { return std::chrono::duration<double, std::milli> (Clock::duration (longest.load())).count(); }

    FamilyRig g { RunSetup { 48000.0, 64, false, 1 } };
    LuaBlock& block = g.make<LuaBlock> ("LUA Script");
    bool compiled = false;
    std::atomic<float> lastLeft { 0.0f }, lastRight { 0.0f };
    std::atomic<Clock::rep> longest { 0 };
};

// Tables, closures, short strings and a 200 kB string every block: LuaJIT's own allocator would
// map pages on the audio thread for the large one at least; the script's heap serves them all
// from memory taken before, and the collector gives it back.
TEST (LuaBlocks, AScriptMakingTablesAndStringsEveryBlockTakesNoMemoryFromTheSystemOnTheAudioThread)
{
    PlayedScript played ("local recent = {}\n"
                         "function plugin_processBlock (n)\n"
                         "  local notes = {}\n"
                         "  for k = 1, 40 do notes[k] = { pitch = k, name = 'note ' .. k .. ' of ' .. n } end\n"
                         "  table.sort (notes, function (a, b) return a.pitch > b.pitch end)\n"
                         "  local line = table.concat ({ notes[40].name, notes[1].name }, '; ')\n"
                         "  recent[#recent % 8 + 1] = line\n"
                         "  local large = string.rep ('x', 200000 + #recent)\n"
                         "  for i = 0, n - 1 do audio_set (0, i, audio_get (0, i) * 0.5) end\n"
                         "  plugin_setParameter (2, #line / 100)\n"
                         "  plugin_setParameter (3, (#large - 200000) / 8)\n"
                         "end\n");
    ASSERT_TRUE (played.compiled) << played.block.getLink().getLog();
    const auto& heap = played.block.getLink().getHeap();

    EXPECT_EQ (played.play (1500, std::chrono::microseconds (500)), 0u);
    EXPECT_TRUE (played.block.getLink().isCompiled()) << played.block.getLink().getLog();
    EXPECT_EQ (heap.getRefusedRequests(), 0);
    EXPECT_FLOAT_EQ (played.lastLeft.load(), 0.25f);
    EXPECT_FLOAT_EQ (played.lastRight.load(), 0.5f);
    EXPECT_DOUBLE_EQ (played.block.getParameterValue (2), 0.27);   // "note 1 of 64; note 40 of 64"
    EXPECT_DOUBLE_EQ (played.block.getParameterValue (3), 1.0);
}

// A script that keeps more every block than its heap holds, with no top-up in between: the
// request that finds no room fails on the audio thread without taking anything from the system,
// the script stops with the error in the log and in the block, the block passes its audio
// through and the graph plays on. Compiled again, the script starts with a larger heap.
TEST (LuaBlocks, AScriptThatUsesUpItsHeapOnTheAudioThreadStopsWithTheErrorAndTheGraphPlaysOn)
{
    PlayedScript played ("local keep = {}\n"
                         "function plugin_processBlock (n)\n"
                         "  local t = {}\n"
                         "  for i = 1, 8000 do t[i] = i end\n"
                         "  keep[#keep + 1] = t\n"
                         "  for i = 0, n - 1 do audio_set (0, i, audio_get (0, i) * 0.5) end\n"
                         "end\n");
    ASSERT_TRUE (played.compiled) << played.block.getLink().getLog();
    auto& link = played.block.getLink();

    EXPECT_EQ (played.play (200, std::chrono::microseconds (0), false), 0u);
    EXPECT_EQ (link.getHeap().getRefusedRequests(), 1);
    EXPECT_FLOAT_EQ (played.lastLeft.load(), 0.5f);   // stopped: through unchanged
    EXPECT_FLOAT_EQ (played.lastRight.load(), 0.5f);

    link.collectAudioThreadReports();
    EXPECT_FALSE (link.isCompiled());
    const auto capacityMb = (int) (link.getHeap().getCapacity() >> 20);
    EXPECT_EQ (link.getLastError(), "error calling plugin_processBlock() : "
                                    + juce::String::formatted (LuaLink::outOfMemoryMessage, capacityMb, (int) (ScriptHeap::maxBytes >> 20)));
    EXPECT_TRUE (link.getLog().contains (link.getLastError())) << link.getLog();
    EXPECT_TRUE (played.block.statusText().contains ("not enough memory")) << played.block.statusText();

    EXPECT_TRUE (played.block.setScript (LuaBlock::defaultScript));
    EXPECT_GT (link.getHeap().getChunksTaken(), 1);
}

// A script that keeps a little more every block until it holds three times the first heap: the
// message thread tops the heap up between blocks, before the audio thread runs out, and the
// audio thread takes nothing from the system.
TEST (LuaBlocks, TheScriptsHeapGrowsFromTheMessageThreadWhileTheAudioThreadUsesIt)
{
    PlayedScript played ("local keep = {}\n"
                         "function plugin_processBlock (n)\n"
                         "  if #keep < 96 then\n"
                         "    local t = {}\n"
                         "    for i = 1, 4000 do t[i] = i end\n"
                         "    keep[#keep + 1] = t\n"
                         "  end\n"
                         "  for i = 0, n - 1 do audio_set (0, i, audio_get (0, i) * 0.5) end\n"
                         "  plugin_setParameter (2, #keep / 96)\n"
                         "end\n");
    ASSERT_TRUE (played.compiled) << played.block.getLink().getLog();
    const auto& heap = played.block.getLink().getHeap();
    ASSERT_EQ (heap.getChunksTaken(), 1);

    EXPECT_EQ (played.play (120, std::chrono::milliseconds (5)), 0u);
    EXPECT_TRUE (played.block.getLink().isCompiled()) << played.block.getLink().getLog();
    EXPECT_EQ (heap.getRefusedRequests(), 0);
    EXPECT_DOUBLE_EQ (played.block.getParameterValue (2), 1.0);
    EXPECT_GE (heap.getChunksTaken(), 3);
    EXPECT_GE (heap.getCapacity(), 4 * ScriptHeap::initialBytes);
    EXPECT_FLOAT_EQ (played.lastLeft.load(), 0.25f);
}

// A script that loops for ever on a real audio thread that plays the graph like a device: the
// call is stopped within a bound (the allowance is 50 ms; the bound leaves room for a loaded
// machine), the stop reaches the log, the thread plays on, the block passes audio through, and
// nothing on the audio thread allocates, the stop included.
TEST (LuaBlocks, AnEndlessLoopOnTheAudioThreadIsStoppedInTimeAndTheGraphPlaysOn)
{
    PlayedScript played ("local calls = 0\n"
                         "function plugin_processBlock (n)\n"
                         "  for i = 0, n - 1 do audio_set (0, i, audio_get (0, i) * 0.5) end\n"
                         "  calls = calls + 1\n"
                         "  if calls == 20 then local x = 0; while true do x = x + 1 end end\n"
                         "end\n");
    ASSERT_TRUE (played.compiled);
    auto& block = played.block;

    const auto end = Clock::now() + std::chrono::seconds (20);
    int passesAtStop = -1, passes = 0;
    const auto allocated = played.playWhile ([&] (int passesNow)
    {
        passes = passesNow;
        if (passesAtStop < 0 && ! block.getLink().isCompiled())
            passesAtStop = passesNow;
        return Clock::now() < end && (passesAtStop < 0 || passesNow <= passesAtStop + 50);
    }, std::chrono::microseconds (0), false);
    ASSERT_GE (passesAtStop, 0) << "not stopped";
    EXPECT_GT (passes, passesAtStop + 50) << "the audio thread hangs";

    EXPECT_GE (played.longestPassMs(), (double) LuaLink::audioCallAllowanceMs);
    EXPECT_LT (played.longestPassMs(), 1000.0);   // twenty allowances: on a loaded machine the watchdog waits its turn
    EXPECT_EQ (played.lastLeft.load(), 0.5f);   // stopped: through unchanged
    EXPECT_EQ (allocated, 0u);

    block.getLink().collectAudioThreadReports();
    EXPECT_EQ (block.getLink().getLastError(),
               juce::String ("error calling plugin_processBlock() : [string \"Lua Script\"]:5: ") + LuaLink::tooLongMessage);
    EXPECT_TRUE (block.getLink().getLog().contains (block.getLink().getLastError())) << block.getLink().getLog();
    EXPECT_TRUE (block.statusText().contains ("ran too long")) << block.statusText();
}

// The watchdog looks only while scripts are called: beside a script block the graph does not run,
// it rests with no wake at all; the graph's passes wake it, and it rests again once they end.
TEST (LuaBlocks, TheWatchdogRestsBesideAnIdleScriptBlockAndLooksWhileTheScriptRuns)
{
    using Clock = std::chrono::steady_clock;
    const LuaWatchdog::Holder watchdog;
    const auto waitForRest = [&]
    {
        for (const auto end = Clock::now() + std::chrono::seconds (5); Clock::now() < end && ! watchdog->isResting();)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        return watchdog->isResting();
    };

    RunSetup setup;
    FamilyRig rig ("LUA Script", setup);
    ASSERT_TRUE (luaBlockOf (rig).setScript ("local calls = 0\n"
                                             "function plugin_processBlock (n) calls = calls + 1 end\n"));

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (waitForRest());
        const int wakes = watchdog->getWakes();
        // A wake that should not come marks no moment to wait for: sixty of the ticks it would
        // look at while awake pass, and none may wake it.
        std::this_thread::sleep_for (std::chrono::milliseconds (60 * LuaWatchdog::tickMs));
        EXPECT_EQ (watchdog->getWakes(), wakes) << "woke while no script ran";
        EXPECT_TRUE (watchdog->isResting());

        // A pass every millisecond for 100 ms: the watchdog looks at its ticks meanwhile, and
        // at most once more, woken by the first call.
        const auto start = Clock::now();
        for (int pass = 0; pass < 100; ++pass)
        {
            rig.render (setup.samples (0.001));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        EXPECT_GT (watchdog->getWakes(), wakes);
        EXPECT_LE (watchdog->getWakes() - wakes, (int) (ms / LuaWatchdog::tickMs) + 2) << "looks beyond its tick";
        EXPECT_TRUE (luaBlockOf (rig).getLink().isCompiled());
    }

    // A call that runs away while the watchdog rests wakes it, and is stopped as ever.
    ASSERT_TRUE (luaBlockOf (rig).setScript ("function plugin_processBlock (n) while true do end end\n"));
    ASSERT_TRUE (waitForRest());
    const auto start = Clock::now();
    rig.render (setup.samples (0.001));
    const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    EXPECT_GE (ms, (double) LuaLink::audioCallAllowanceMs);
    EXPECT_LT (ms, 1000.0);   // twenty allowances: on a loaded machine the watchdog waits its turn
    EXPECT_FALSE (luaBlockOf (rig).getLink().isCompiled());
    EXPECT_TRUE (waitForRest()) << "rests again once the call has gone";
}

// What plugin_processBlock receives, read the way the Lua folder's FFI declarations read it: the
// channels and the block's MIDI buffer in place, the player's play head, the parameters, and
// the block itself as `plugin_effect`.
TEST (LuaBlocks, AScriptReadsThePlayHeadTheMidiBufferAndItsBlockThroughTheFfi)
{
    RunSetup setup;
    FamilyRig rig ("LUA Script", setup);
    auto& block = luaBlockOf (rig);
    ASSERT_TRUE (block.setScript (
        "local ffi = require 'ffi'\n"
        "local plugin = require 'include/plugin'\n"
        "local starts, events = {}, {}\n"
        "function plugin_processBlock (n, channels, midi, playHead, sampleRate)\n"
        "  local left = plugin.channel (channels, 0)\n"
        "  for i = 0, n - 1 do left[i] = left[i] * 2 end\n"
        "  for time, bytes, size in plugin.events (midi) do\n"
        "    if size == 3 and bytes[0] == 0x90 then bytes[1] = bytes[1] + 7 end\n"
        "    events[#events + 1] = string.format ('%d %d', time, bytes[1])\n"
        "  end\n"
        "  local p = plugin.position (playHead)\n"
        "  if p and p.isPlaying then\n"
        "    starts[#starts + 1] = string.format ('%d %g %d/%d', tonumber (p.timeInSamples), p.bpm, p.timeSigNumerator, p.timeSigDenominator)\n"
        "  end\n"
        "  plugin.params[5] = sampleRate / 1e6\n"
        "end\n"
        "function script_saveData ()\n"
        "  return string.format ('%.0f', tonumber (ffi.cast ('uintptr_t', plugin_effect))) .. '|' .. table.concat (starts, ',')\n"
        "    .. '|' .. table.concat (events, ',')\n"
        "end\n")) << block.getLink().getLog();

    rig.throughPlayer = true;
    rig.source->setLevel (0, 0.25f);
    const auto pass = (juce::int64) setup.preparedBlockSize();
    rig.render (pass);                      // stopped: no position yet
    rig.player.transportPlay (true);
    rig.sendMidi (0, { 0x90, 60, 100 }, pass + 5);
    rig.sendMidi (0, { 0x80, 60, 0 }, 2 * pass + 1);
    rig.render (2 * pass);

    juce::StringArray starts;
    for (juce::int64 k = 0; k < 2; ++k)
        starts.add (juce::String (k * pass) + " 120 4/4");   // the transport counts from where it started
    const auto expected = juce::String ((juce::uint64) reinterpret_cast<std::uintptr_t> (&block)) + "|"
                          + starts.joinIntoString (",") + "|5 67,1 60";   // each event as the script saw it, after its own edit
    EXPECT_EQ (block.getLink().callSaveData(), expected);
    EXPECT_EVENTS ((Events { event (pass + 5, { 0x90, 67, 100 }), event (2 * pass + 1, { 0x80, 60, 0 }) }), rig.midiOut (0));
    EXPECT_FLOAT_EQ (rig.audioOut (0).back(), 0.5f);
    EXPECT_DOUBLE_EQ (block.getParameterValue (5), setup.sampleRate / 1.0e6);
    EXPECT_TRUE (block.getLink().isCompiled()) << block.getLink().getLog();
}

// A script that leaves the MIDI buffer's bytes out of shape loses that block's MIDI (nothing
// downstream reads past the buffer), says so in the log once, and runs on; a script that fails or
// is stopped halfway through its edit is checked the same way before the buffer goes on.
TEST (LuaBlocks, AMidiBufferLeftOutOfShapeIsEmptiedAndLogged)
{
    struct Case { const char* edit; bool fails; };
    const Case cases[] {
        { "juce.MidiBuffer_resizeData (buffer, size + 3)", false },                                      // half a header
        { "ffi.cast ('int32_t*', juce.MidiBuffer_getDataPointer (buffer))[0] = n", false },              // after the block
        { "juce.MidiBuffer_getDataPointer (buffer)[4] = 200", false },                                   // longer than the buffer
        { "plugin.append (buffer, 20, 0xB0, 1, 2); ffi.cast ('int32_t*', juce.MidiBuffer_getDataPointer (buffer) + 9)[0] = 3", false },   // out of order
        { "juce.MidiBuffer_getDataPointer (buffer)[4] = 200; error ('halfway')", true },
        { "juce.MidiBuffer_getDataPointer (buffer)[4] = 200; while true do end", true },                 // stopped by the watchdog
    };
    for (const auto& c : cases)
    {
        FamilyRig rig ("LUA Script");
        auto& block = luaBlockOf (rig);
        ASSERT_TRUE (block.setScript (juce::String (
            "local ffi = require 'ffi'\n"
            "local juce = require 'include/juce'\n"
            "local plugin = require 'include/plugin'\n"
            "local done = false\n"
            "function plugin_processBlock (n, channels, midi)\n"
            "  local buffer = ffi.cast ('MidiBuffer*', midi)\n"
            "  local size = juce.MidiBuffer_getDataSize (buffer)\n"
            "  if size > 0 and not done then done = true; ") + c.edit + " end\n"
            "end\n")) << block.getLink().getLog();
        rig.sendMidi (0, { 0x90, 60, 100 }, 10);
        rig.sendMidi (0, { 0x90, 62, 100 }, 3 * rig.setup.preparedBlockSize() + 2);
        rig.render (4 * rig.setup.preparedBlockSize());
        block.getLink().collectAudioThreadReports();

        EXPECT_EVENTS ((Events { event (3 * rig.setup.preparedBlockSize() + 2, { 0x90, 62, 100 }) }), rig.midiOut (0));
        EXPECT_TRUE (block.getLink().getLog().contains ("plugin_processBlock left the MIDI buffer out of shape in 1 block: "))
            << c.edit << block.getLink().getLog();
        EXPECT_EQ (block.getLink().isCompiled(), ! c.fails) << c.edit;
    }
}

} // namespace
} // namespace deduvave::test

// Every timing block renders without allocating once warm: busy triggers, values, the transport
// playing, time code on, messages handed over from the editor side.
#include "blocks/timing/MIDIProgram.h"
#include "blocks/timing/MIDITransport.h"
#include "blocks/timing/TimingRig.h"
#include "support/AllocationCounter.h"

namespace deduvave::test
{
namespace
{

TEST (TimingBlocksSteadyState, EveryTypeRendersWithoutAllocatingOnceWarm)
{
    const char* const types[] { "MIDI Program", "MIDI Send Message", "MIDI (N)RPN", "MIDI Clock", "MIDI Transport",
                                "MIDI Delay", "MIDI Buffer", "MIDI Random Generator", "Time Display", "MIDI Player", "MIDI Keyboard", "MIDI SysEx Operator" };
    // Each mode gets a MIDI Buffer of its own, on top of the one in the list above, so 17 blocks
    // render together.
    const int modes[] { 0, 1, 2, 3, 4 };

    GraphHarness g ({ 48000.0, 256, 2, 2, false });
    InternalPluginFormat format { nullptr };
    auto& source = g.add<SourceBlock> (0, 2, 1);
    // Nine MIDI inputs cover the random generator, whose outputs run from 0 to 8. The blocks share
    // these inputs, since output j of each goes to input j.
    auto& sink = g.add<PassBlock> (0, 9, 0);
    std::vector<InternalPlugin*> blocks;

    const auto addBlock = [&] (const juce::String& type)
    {
        auto instance = format.createInstance (type, {}, 48000.0, 256);
        // Taken before the instance moves into the graph, which owns it from then on; the pointer
        // serves for the wiring and for the editor calls below.
        auto* block = dynamic_cast<InternalPlugin*> (instance.get());
        g.graph.addNode (std::move (instance));
        for (int i = 0; i < block->getNumMidiIns(); ++i)
            g.connect (source, GraphHarness::midi (i), *block, GraphHarness::midi (i));
        if (block->getNumValueIns() > 0)
            g.connect (source, GraphHarness::value (0), *block, GraphHarness::value (0));
        for (int j = 0; j < block->getNumMidiOuts(); ++j)
            g.connect (*block, GraphHarness::midi (j), sink, GraphHarness::midi (j));
        blocks.push_back (block);
        return block;
    };

    for (auto* type : types)
        addBlock (type);
    for (int mode : modes)
        addBlock ("MIDI Buffer")->setProperty ("Mode", mode);
    for (auto* b : blocks)
        if (auto* p = findParameter (*b, "mtcEnabled"))
            p->setValueNotifyingHost (1.0f);
    g.prepare();
    g.player.transportPlay (true);

    constexpr int callbacks = 600;
    // The whole run is queued before the first callback, so that scheduling stays outside the
    // counted region. For b = 2 the note-on falls on sample 515, the value 2 on 519, the clock on
    // 562 and the note-off on 612.
    for (juce::int64 b = 0; b < callbacks; ++b)
    {
        source.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), b * 256 + 3);
        source.scheduleMidi (0, juce::MidiMessage::noteOff (1, 60), b * 256 + 100);
        source.scheduleMidi (1, juce::MidiMessage::midiClock(), b * 256 + 50);
        source.scheduleValue (0, (double) (b % 3), (double) (b * 256 + 7));
    }

    juce::AudioBuffer<float> in (2, 256), out (2, 256);
    const auto callback = [&]
    {
        g.player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 256, {});
    };
    const auto editorSends = [&]
    {
        for (auto* b : blocks)
        {
            if (auto* program = dynamic_cast<MIDIProgram*> (b))
                program->send();
            if (auto* transport = dynamic_cast<MIDITransport*> (b))
                transport->sendSongSelect (3);
        }
    };

    // 200 callbacks of 256 samples are 51200 samples, a little over a second at 48 kHz.
    for (int k = 0; k < 200; ++k)   // warm-up: held and waiting messages reach their working size
    {
        editorSends();
        callback();
    }

    for (int k = 200; k < callbacks; ++k)
    {
        editorSends();   // the editor's side may allocate; the audio thread's may not
        // Made after editorSends() and destroyed at the end of each turn, so the count starts
        // afresh and covers one callback. The assertion stops the test at the first callback that
        // allocates and names it.
        const ScopedAllocationCounter allocations;
        callback();
        ASSERT_EQ (allocations.getCount(), 0u) << "callback " << k;
    }
}

} // namespace
} // namespace deduvave::test

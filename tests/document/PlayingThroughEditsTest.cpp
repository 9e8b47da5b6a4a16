// The user edits while the music plays: a sine through a chain no edit touches reaches the output
// sample for sample, on a device thread paced in real time, while the rest of the graph is edited.
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "support/GraphHarness.h"
#include "blocks/audio/Gain.h"
#include "devices/NullAudioDevice.h"
#include "engine/graph/PinKindChange.h"

#include <array>
#include <atomic>
#include <cmath>

using namespace deduvave;
using namespace deduvave::test;

namespace
{
constexpr double editRate = 48000.0;
// At 48000 Hz a block of 64 samples lasts about 1.33 ms, so the device calls back many times while
// edits are under way.
constexpr int editBlockSize = 64;
constexpr float chainGain = 0.25f;   // two Gains at 0.5: exact in float

// The remainder keeps the sine's argument small however long the test runs, so precision does not
// fade as the position grows.
float sineAt (juce::int64 sample)
{
    // 441 Hz repeats every 48000 samples exactly.
    return 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (double) (sample % 48000) / editRate);
}

/** Stands between the device and the player: feeds the sine to the inputs and compares every
    output sample of channel 0 with the sine through the chain, from the first callback that
    matches on. Nothing is allocated on the device thread. */
struct CheckingCallback : juce::AudioIODeviceCallback
{
    // The input buffer is sized here, before the device starts, so that the callback has no need
    // to allocate. A callback longer than 8192 samples is cut to that length.
    explicit CheckingCallback (FullAudioProcessorPlayer& p) : player (p)
    {
        input.setSize (NullAudioDevice::numChannels, 8192);
    }

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        numSamples = juce::jmin (numSamples, input.getNumSamples());

        for (int c = 0; c < input.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                input.setSample (c, i, sineAt (position + i));

        // The player renders straight into the device's outputs, which are then compared at the
        // same positions, so the chain must add no delay. Channel 0 must exist and be non-null.
        player.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), input.getNumChannels(),
                                                 outputs, numOutputs, numSamples, context);

        // A sample is wrong when it is more than 1.0e-5 off, and silent when exactly zero. A zero
        // can be right, as at sample 0 where the sine is zero too, so silence is only reported for
        // blocks that are wrong.
        int wrong = 0, silent = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto got = outputs[0][i];
            wrong += std::abs (got - chainGain * sineAt (position + i)) > 1.0e-5f ? 1 : 0;
            silent += got == 0.0f ? 1 : 0;
        }

        // Blocks that differ before the first full match are start-up and go uncounted. From then
        // on `locked` stays set and every differing block counts. Silence cannot set it, since 64
        // samples of this sine are never all near zero.
        if (locked.load (std::memory_order_relaxed))
        {
            if (wrong > 0)
            {
                // Stored before the counter goes up, so the condition holds just once and the
                // first failure is kept.
                if (wrongCallbacks.load (std::memory_order_relaxed) == 0)
                    firstWrongCallback = callbacks.load (std::memory_order_relaxed);
                ++wrongCallbacks;
                silentCallbacks += silent == numSamples ? 1 : 0;
            }

            // Shows later that the device really ran during the edits; without it, no wrong blocks
            // could simply mean no blocks.
            if (editing.load (std::memory_order_relaxed))
                ++callbacksWhileEditing;
        }
        else if (wrong == 0)
        {
            locked = true;
        }

        // Moves on by the samples rendered, so the next block's sine continues where this one
        // ended.
        position += numSamples;
        ++callbacks;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { player.audioDeviceAboutToStart (device); }
    void audioDeviceStopped() override                                  { player.audioDeviceStopped(); }

    FullAudioProcessorPlayer& player;
    juce::AudioBuffer<float> input;
    juce::int64 position = 0;
    std::atomic<bool> locked { false }, editing { false };
    std::atomic<int> callbacks { 0 }, wrongCallbacks { 0 }, silentCallbacks { 0 }, callbacksWhileEditing { 0 };
    // A plain int, written by the device thread alone; the test reads it only after the device has
    // stopped.
    int firstWrongCallback = -1;
};

/** The rest of the graph, edited at random the ways a session does. The chain's nodes are never
    chosen, nor is any wire touching them. */
struct RandomEditor
{
    // An editor with an empty chain would treat every node as fair game, so it may add blocks but
    // must not call edit() on a graph with a chain to protect.
    RandomEditor (DocumentFixture& f, juce::Array<NodeID> chainNodes) : fixture (f), chain (std::move (chainNodes)) {}

    // The id stays invalid when the block could not be added, and callers check for that.
    NodeID add (const juce::String& type)
    {
        juce::String error;
        NodeID id;
        fixture.doc->addFilterCallback (fixture.formats.createPluginInstance (blockTypeNamed (fixture.formats, type), editRate, editBlockSize, error),
                                        error, { random.nextInt (1000), random.nextInt (1000) }, id);
        return id;
    }

    // Collected anew on each call, because edits and restores change the node list. Null when the
    // chain is all there is.
    GraphNode* randomOtherNode()
    {
        juce::Array<GraphNode*> others;
        for (auto* n : graph().getNodes())
            if (! chain.contains (n->nodeID))
                others.add (n);
        return others.isEmpty() ? nullptr : others[random.nextInt (others.size())];
    }

    // The three kinds of signal are equally likely, whichever has more pins: two audio channels,
    // four MIDI pins and three value pins.
    static int randomPin (juce::Random& r)
    {
        const int kind = r.nextInt (3);
        return kind == 0 ? r.nextInt (2) : kind == 1 ? GraphHarness::midi (r.nextInt (4)) : GraphHarness::value (r.nextInt (3));
    }

    // Makes one edit. Presets and a snapshot must be set beforehand, since a recall picks from the
    // one and an undo reads the other.
    void edit()
    {
        auto& doc = *fixture.doc;
        // Out of 100 draws, about 25 add a block, 15 remove one, 20 wire, 12 unwire, 12 change a
        // pin kind, 8 recall a preset and 8 undo.
        const int kind = random.nextInt (100);

        // With a chain of four, fewer than eight nodes always means an addition, so the other
        // edits have blocks to work on.
        if (kind < 25 || graph().getNumNodes() < chain.size() + 4)
        {
            static const char* types[] = { "MIDI Merger 4x1", "Send", "Receive", "Distributor", "Gain", "Conditional Gate" };
            added += add (types[random.nextInt (6)]).isValid() ? 1 : 0;
        }
        else if (kind < 40)
        {
            if (auto* n = randomOtherNode())
                removed += graph().removeNode (n->nodeID) ? 1 : 0;
        }
        else if (kind < 60)
        {
            // Both draws may give the same node, and the pins may not exist on the blocks chosen;
            // only connections the graph accepts are counted.
            auto* a = randomOtherNode();
            auto* b = randomOtherNode();
            if (a != nullptr && b != nullptr)
            {
                const auto pin = randomPin (random);
                // An audio wire may cross channels, such as 0 to 1, while MIDI and value wires use
                // the same pin number at both ends.
                const auto destPin = PinAddress::of (pin).type == audioSignal ? random.nextInt (2) : pin;
                wired += graph().addConnection (GraphConnection ({ a->nodeID, pin }, { b->nodeID, destPin })) ? 1 : 0;
            }
        }
        else if (kind < 72)
        {
            // Candidates are copied out first, so the removal does not change a list that is being
            // walked. One end in the chain is enough to rule a wire out.
            std::vector<GraphConnection> others;
            for (auto& c : graph().getConnections())
                if (! chain.contains (c.source.nodeID) && ! chain.contains (c.destination.nodeID))
                    others.push_back (c);
            if (! others.empty())
                unwired += graph().removeConnection (others[(size_t) random.nextInt ((int) others.size())]) ? 1 : 0;
        }
        else if (kind < 84)
        {
            // A pin-kind change, handed over as the block's canvas item does.
            if (auto* n = randomOtherNode(); n != nullptr && n->getInternalPlugin() != nullptr
                                               && n->getInternalPlugin()->getCustomActions().portsHook)
            {
                // Both messages go by id and in this order, the second whether or not the first
                // was handled. A Distributor changes its number of outputs (1 to 6) about half the
                // time; otherwise a signal type is drawn, which may be the one already set.
                const auto id = n->nodeID;
                if (n->getProcessor()->getName() == "Distributor" && random.nextBool())
                    n->setProperty ("Outputs", 1 + random.nextInt (6), true);
                else
                    n->setProperty ("SignalType", (int) std::array<SignalType, 3> { audioSignal, midiSignal, valueSignal }[(size_t) random.nextInt (3)], true);

                pinChanges += PinKindChange::handleMessage (graph(), id, "refreshPorts") ? 1 : 0;
                PinKindChange::handleMessage (graph(), id, "postRefreshPorts");
            }
        }
        else if (kind < 92)
        {
            // The same index picks the graph and its uuid, so the two lists must grow together.
            const auto which = random.nextInt (presets.size());
            doc.restoreFromXmlPreserving (*presets[which], presetUuids[which]);
            ++recalls;
        }
        else
        {
            // No uuid is given, as this is an undo and not a recall. The snapshot is kept, so
            // undos in a row return to the same state.
            doc.restoreFromXmlPreserving (*snapshot, {});
            ++undos;
        }

        // About one edit in ten renews the snapshot, so an undo may jump back over many edits at
        // once.
        if (random.nextInt (10) == 0)
            snapshot = doc.createXml();   // what the next undo goes back to
    }

    AudioProcessorGraph& graph() { return fixture.doc->getGraph(); }

    DocumentFixture& fixture;
    const juce::Array<NodeID> chain;
    // A fixed seed gives the same series of draws in each run; how the edits fall against the
    // device's callbacks still varies.
    juce::Random random { 20261214 };
    std::unique_ptr<juce::XmlElement> snapshot;
    juce::OwnedArray<juce::XmlElement> presets;
    juce::StringArray presetUuids;
    // Additions, removals, wires and pin changes count only when they succeeded, so the test can
    // tell that each kind really took effect.
    int added = 0, removed = 0, wired = 0, unwired = 0, pinChanges = 0, recalls = 0, undos = 0;
};
}

// Builds a chain of input, two Gains and output, surrounds it with random blocks, then makes a
// thousand edits on the message thread while a device thread plays and checks the chain.
TEST (PlayingThroughEdits, AChainNoEditTouchesPlaysSampleForSampleThroughAThousandRandomEdits)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    auto& graph = doc.getGraph();
    RandomEditor editor (f, {});

    const auto in = editor.add ("Audio Input");
    const auto first = editor.add ("Gain");
    const auto second = editor.add ("Gain");
    const auto out = editor.add ("Audio Output");
    ASSERT_TRUE (in.isValid() && first.isValid() && second.isValid() && out.isValid());

    // Half of a half gives the quarter that the callback expects.
    for (auto id : { first, second })
        dynamic_cast<Gain*> (graph.getNodeForId (id)->getProcessor())->setLevel (0.5);

    // Device nodes take their channels when prepared: as for the stereo device below.
    f.prepareGraph (NullAudioDevice::numChannels, NullAudioDevice::numChannels, editRate, editBlockSize);
    graph.rebuildNow();

    // Only channel 0 is wired through, which is why the callback looks at that output alone.
    ASSERT_TRUE (graph.addConnection ({ { in, 0 }, { first, 0 } }));
    ASSERT_TRUE (graph.addConnection ({ { first, 0 }, { second, 0 } }));
    ASSERT_TRUE (graph.addConnection ({ { second, 0 }, { out, 0 } }));
    // A second editor is needed because the chain's ids exist only once its blocks have been
    // added.
    RandomEditor chainEditor (f, { in, first, second, out });

    // Presets and an undo point, each with other blocks around the chain (the edits that make
    // them may recall or undo already).
    chainEditor.snapshot = doc.createXml();
    // The first preset holds the bare chain, and the next two are taken after six further edits
    // each. All contain the chain, so recalling one should leave it sounding.
    chainEditor.presets.add (doc.createXml());
    chainEditor.presetUuids.add (juce::Uuid().toString());
    for (int i = 0; i < 2; ++i)
    {
        for (int k = 0; k < 6; ++k)
            chainEditor.edit();
        chainEditor.presets.add (doc.createXml());
        chainEditor.presetUuids.add (juce::Uuid().toString());
    }
    chainEditor.snapshot = doc.createXml();
    deliverPendingMessages();

    // The player has its graph before the device starts, so the first callbacks can already render
    // the chain.
    doc.getPlayer().setProcessor (&graph);
    CheckingCallback callback (doc.getPlayer());
    NullAudioDevice device (NullAudioDevice::deviceName, NullAudioDevice::deviceName);
    juce::BigInteger channels;
    channels.setRange (0, NullAudioDevice::numChannels, true);
    ASSERT_EQ (device.open (channels, channels, editRate, editBlockSize), juce::String());
    device.start (&callback);
    // Editing starts only after a whole block has matched; otherwise start-up could not be told
    // from a fault caused by an edit.
    ASSERT_TRUE (pumpUntil ([&] { return callback.locked.load(); }, 5000)) << "the chain never played";

    callback.editing = true;
    for (int i = 0; i < 1000; ++i)
    {
        chainEditor.edit();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);   // rebuilds and notices in between
    }
    // Changes still queued belong to the last edits, so they count as editing until the graph has
    // none pending.
    pumpUntil ([&] { return graph.getPendingChangeCount() == 0; });
    callback.editing = false;
    // More than 20 further callbacks, about 28 ms of sound, give a fault from the last rebuild
    // time to show.
    const auto callbacksAfter = callback.callbacks.load();
    pumpUntil ([&] { return callback.callbacks.load() > callbacksAfter + 20; });

    // The device stops before the player lets go of the graph and before the results are read, so
    // no callback is running by then.
    device.stop();
    device.close();
    doc.getPlayer().setProcessor (nullptr);

    EXPECT_EQ (callback.wrongCallbacks.load(), 0) << "first at callback " << callback.firstWrongCallback << ", "
                                                  << callback.silentCallbacks.load() << " of them silent";
    // 200 blocks are about 267 ms of audio, far less than a thousand edits should take, so the
    // bound allows for a slow machine.
    EXPECT_GT (callback.callbacksWhileEditing.load(), 200) << "the device should have played through the edits";

    // Every kind of edit was made, and the chain is still whole.
    for (auto count : { chainEditor.added, chainEditor.removed, chainEditor.wired, chainEditor.unwired,
                        chainEditor.pinChanges, chainEditor.recalls, chainEditor.undos })
        EXPECT_GT (count, 0);
    EXPECT_TRUE (graph.isConnected ({ { first, 0 }, { second, 0 } }));
    // More than the chain's own four nodes shows that the edits left other blocks around it.
    EXPECT_GT (graph.getNumNodes(), 4);
}

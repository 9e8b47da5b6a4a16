/*
 * Runs audio callbacks on a second thread while the test's own thread changes the same graph at
 * random for 600 ms, then checks what is left. The two threads share the harness and two atomics,
 * one to end the loop and one to count callbacks. The graph is prepared before the thread starts,
 * and the thread is joined before the connections are examined.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "support/GraphHarness.h"
#include "support/MessagePump.h"

using namespace deduvave;
using namespace deduvave::test;
using H = GraphHarness;
using IO = AudioGraphIOProcessor;

// The audio thread renders without pause while the message thread edits the graph, swaps MIDI
// outputs, queues panics and device MIDI: nothing may crash, hang or leave the graph inconsistent.
TEST (GraphStress, EditsWhileTheAudioThreadRenders)
{
    H h ({ 48000.0, 64, 2, 2 });
    auto& midiIn = h.addDevice (IO::midiInputNode, "Keys");
    auto& midiOut = h.addDevice (IO::midiOutputNode, "Synth");
    auto& audioOut = h.addDevice (IO::audioOutputNode);
    h.prepare();

    std::atomic<bool> stop { false };
    std::atomic<int> callbacks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> in (2, 64), out (2, 64);
        in.clear();
        while (! stop)
        {
            h.player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 64, {});
            ++callbacks;
        }
    });

    // The fixed seed repeats the sequence of draws, but the clock decides how many rounds run.
    std::mt19937 random (7);
    std::vector<NodeID> added;
    const auto end = juce::Time::getMillisecondCounter() + 600;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto action = std::uniform_int_distribution<int> (0, 7) (random);

        // With fewer than three blocks every draw adds one, so the branches below never index an
        // empty list: a removal at three leaves two, and the next round adds again.
        if (action <= 2 || added.size() < 3)
        {
            auto node = h.graph.addNode (std::make_unique<PassBlock> (2, 1, 1));
            added.push_back (node->nodeID);
            h.graph.addConnection ({ { h.idOf (midiIn), H::midi (0) }, { node->nodeID, H::midi (0) } });
            h.graph.addConnection ({ { node->nodeID, H::midi (0) }, { h.idOf (midiOut), H::midi (0) } });
            h.graph.addConnection ({ { node->nodeID, 0 }, { h.idOf (audioOut), 0 } });
        }
        else if (action == 3)
        {
            const auto i = std::uniform_int_distribution<size_t> (0, added.size() - 1) (random);
            h.graph.removeNode (added[i]);
            // Keeps the list to blocks still in the graph, so later rounds don't pick a removed
            // ID.
            added.erase (added.begin() + (long) i);
        }
        else if (action == 4)
        {
            // Both draws may pick the same block, and later rounds may repeat a pair or close a
            // loop; the result is ignored.
            const auto a = added[std::uniform_int_distribution<size_t> (0, added.size() - 1) (random)];
            const auto b = added[std::uniform_int_distribution<size_t> (0, added.size() - 1) (random)];
            h.graph.addConnection ({ { a, H::value (0) }, { b, H::value (0) } });
        }
        else if (action == 5)
        {
            midiOut.setMidiOutput (new RecordingMidiSink());
        }
        else if (action == 6)
        {
            H::queueMidi (midiIn, juce::MidiMessage::noteOn (1, 60, 0.5f));
            if (random() % 8 == 0)
                h.graph.panic();
        }
        else
        {
            h.graph.removeIllegalConnections();
        }

        h.settle (1);
    }

    // Settles while callbacks still run; stop must then be set before the join, since nothing else
    // ends the thread's loop.
    h.settle (30);
    stop = true;
    audio.join();

    // Guards against a pass in which the audio thread hardly ran.
    EXPECT_GT (callbacks.load(), 100);
    EXPECT_EQ (h.graph.getPendingChangeCount(), 0);
    // A connection that outlived its removed block would show up here as a null node.
    for (auto& c : h.graph.getConnections())
    {
        EXPECT_NE (h.graph.getNodeForId (c.source.nodeID), nullptr);
        EXPECT_NE (h.graph.getNodeForId (c.destination.nodeID), nullptr);
    }
}

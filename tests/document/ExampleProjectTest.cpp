/*
 * Opens the Welcome example project, plays one MIDI note into it and checks what comes out. The
 * graph is prepared before the file is opened, and a sink then records the output. The note is
 * queued only after pending messages are delivered and the graph is rebuilt, and blocks are
 * rendered until something is received.
 */
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "support/GraphHarness.h"
#include "support/BuildFolders.h"

using namespace deduvave;
using namespace deduvave::test;

TEST (ExampleProject, WelcomeOpensCompletelyAndPassesMidiThrough)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    auto& graph = f.prepareGraph (0, 2, 48000.0, 256);

    const auto welcome = test::sourceFolder().getChildFile ("resources/Resources/Examples/Welcome.ndg");
    ASSERT_TRUE (f.open (doc, welcome).wasOk());
    EXPECT_TRUE (doc.getLastLoadProblems().isEmpty()) << doc.getLastLoadProblems().joinIntoString ("\n");
    EXPECT_EQ (graph.getNumNodes(), 9);
    EXPECT_EQ (graph.getConnections().size(), 7u);

    auto* input = ioNodeNamed (graph, "MIDI Input (aggregated)");
    auto* output = ioNodeNamed (graph, "MIDI Output (aggregated)");
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);

    RecordingSink::Ptr sink (new RecordingSink());
    recordOutput (graph, sink);

    deliverPendingMessages();
    graph.rebuildNow();
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;

    input->queueMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // At most 8 blocks of 256 samples, about 43 ms of audio at 48 kHz, so the test ends even if
    // nothing arrives.
    for (int block = 0; block < 8 && sink->received.isEmpty(); ++block)
    {
        audio.clear();
        midi.clear();
        deduvave::test::GraphHarness::render (graph, audio, midi);
        juce::Thread::sleep (5);
    }

    ASSERT_FALSE (sink->messages.isEmpty());
    // Keeps each pitch once and sorts them, so repeats and the order of arrival don't matter: 60
    // and 60 + 12 = 72.
    juce::Array<int> notes;
    for (const auto& m : sink->messages)
    {
        EXPECT_TRUE (m.isNoteOn()) << m.getDescription();
        notes.addIfNotAlreadyThere (m.getNoteNumber());
    }
    notes.sort();
    // One branch goes up an octave, the other keeps the pitch and scales the velocity.
    EXPECT_EQ (notes, (juce::Array<int> { 60, 72 }));

    graph.releaseResources();
}

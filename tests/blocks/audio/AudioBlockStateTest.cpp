/*
 * Loads blocks from saved state and checks that they take on the saved settings and render
 * accordingly. One test opens a complete project written by hand, one carries state from the
 * blocks of one graph to those of another, and one feeds a block damaged and out-of-range states.
 * Property and state changes are followed by a delivery of pending messages before the block's
 * level is read, because the level is updated through the message thread.
 */
#include "AudioGraph.h"
#include "engine/threads/ThreadChecks.h"

#include "blocks/audio/Gain.h"
#include "blocks/audio/WaveGen.h"
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"

namespace deduvave::test
{
namespace
{


// A block element as the documented project format has it, with its state from hand-written XML.
juce::String filter (int uid, const juce::String& type, const juce::String& format, const juce::String& category,
                     const juce::String& stateXml = {})
{
    // The uid also sets the vertical position, so uid 2 sits at 160 and blocks do not share a
    // place. Without state XML the state text is "0.", JUCE's encoding of zero bytes.
    return "<FILTER uid=\"" + juce::String (uid) + "\" xAsInt=\"40\" yAsInt=\"" + juce::String (uid * 80) + "\" bypassed=\"0\">"
           "<PLUGIN name=\"" + type + "\" format=\"" + format + "\" category=\"" + category + "\" manufacturer=\"Deduvave\" "
           "version=\"1.5.3\" file=\"" + (format == "Internal" ? type : juce::String()) + "\" uniqueId=\"0\" isInstrument=\"0\" "
           "fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"0\" numOutputs=\"0\" isShell=\"0\"/>"
           "<STATE>" + (stateXml.isEmpty() ? juce::String ("0.") : DocumentFixture::stateText (stateXml)) + "</STATE></FILTER>";
}

// Both ends are named by the uid given to filter(), so those have to agree.
juce::String wire (int from, int fromChannel, int to, int toChannel)
{
    return "<CONNECTION srcFilter=\"" + juce::String (from) + "\" srcChannel=\"" + juce::String (fromChannel)
         + "\" dstFilter=\"" + juce::String (to) + "\" dstChannel=\"" + juce::String (toChannel) + "\"/>";
}

// Returns the first match in node order, or null, so it identifies a block only while the graph
// holds one of its type.
template <typename Block>
Block* blockOf (AudioProcessorGraph& graph)
{
    for (auto* node : graph.getNodes())
        if (auto* b = dynamic_cast<Block*> (node->getProcessor()))
            return b;
    return nullptr;
}

TEST (AudioBlockState, AHandWrittenProjectOpensAndItsBlocksRunAsWritten)
{
    DocumentFixture f;
    auto& graph = f.prepareGraph (0, 2, 48000.0, 256);

    // The wires make one chain, 1 to 2 to 4 to 5, hence three connections for five nodes. Wave Gen
    // 3 stays unwired: only its restored pins and label are checked, and the peak measured later
    // comes from the noise alone.
    const auto project = "<FILTERGRAPH>"
        + filter (1, "Noise", "Internal", "DSP")
        + filter (2, "Gain", "Internal", "Audio", "<PLUGINSETTINGSGain><PROPERTIES Level=\"0.25\"/></PLUGINSETTINGSGain>")
        + filter (3, "Wave Gen", "Internal", "DSP",
                  "<PLUGINSETTINGSWaveGen><PROPERTIES Waveform=\"3\" FreqType=\"0\" AmpType=\"8192\" DCType=\"0\"/></PLUGINSETTINGSWaveGen>")
        + filter (4, "Auto Mixer 4m->1m", "Internal", "Audio")
        + filter (5, "Audio Output", "I/O", "Audio Output")
        + wire (1, 0, 2, 0) + wire (2, 0, 4, 0) + wire (4, 0, 5, 0)
        + "</FILTERGRAPH>";

    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("hand.ndg", project)).wasOk());
    EXPECT_TRUE (f.doc->getLastLoadProblems().isEmpty()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
    ASSERT_EQ (graph.getNumNodes(), 5);
    EXPECT_EQ (graph.getConnections().size(), 3u);

    auto* gain = blockOf<Gain> (graph);
    auto* wave = blockOf<WaveGen> (graph);
    ASSERT_TRUE (gain != nullptr && wave != nullptr);
    EXPECT_EQ (gain->getLevel(), 0.25);
    EXPECT_EQ (wave->getNumAudioIns(), 2) << "FM and Width restored as audio pins";
    // Width is the second of the two audio pins, and the keys count from 0.
    EXPECT_EQ (wave->keyOf (WaveGen::width), "a.1");
    EXPECT_EQ (wave->getCustomActions().labelHook(), "Wave Gen -> Triangle");

    deliverPendingMessages();
    // The graph is brought up to date here, before this thread is marked as the audio thread
    // below.
    graph.rebuildNow();
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    const ScopedAudioThread audioThread;   // these callbacks stand for the device's
    // 40 blocks are 10240 random samples, enough for the peak to come close to its limit of 0.25.
    // A gain left at 1.0 would break the upper bound.
    for (int b = 0; b < 40; ++b)
    {
        audio.clear();
        graph.processBlock (audio, midi);
        peak = std::max (peak, audio.getMagnitude (0, 0, 256));
    }
    EXPECT_GT (peak, 0.2f) << "noise at a quarter of full scale";
    EXPECT_LE (peak, 0.25f);
    graph.releaseResources();
}

TEST (AudioBlockState, ARestoredBlockBehavesAsTheSavedOne)
{
    // Only these bytes outlive the first graph, so whatever the second graph's blocks show must
    // have come from the state.
    juce::MemoryBlock gainState, waveState;
    {
        AudioGraph g;
        auto& gain = g.make<Gain> ("Gain");
        gain.setProperty ("Level", 3.5);
        deliverPendingMessages();
        gain.getStateInformation (gainState);

        auto& wave = g.make<WaveGen> ("Wave Gen");
        wave.setProperty ("Waveform", 1);
        wave.setProperty ("AmpType", 0);
        wave.getStateInformation (waveState);
    }

    AudioGraph g;
    auto& gain = g.make<Gain> ("Gain");
    gain.setStateInformation (gainState.getData(), (int) gainState.getSize());
    deliverPendingMessages();
    EXPECT_EQ (gain.getLevel(), 3.5);

    auto& wave = g.make<WaveGen> ("Wave Gen");
    wave.setStateInformation (waveState.getData(), (int) waveState.getSize());
    deliverPendingMessages();
    // With the amplitude switched to audio it is the only audio pin, which gives it the first key
    // and a count of 1.
    EXPECT_EQ (wave.keyOf (WaveGen::am), "a.0");
    EXPECT_EQ (wave.getNumAudioIns(), 1);
    EXPECT_EQ (wave.getCustomActions().labelHook(), "Wave Gen -> Sawtooth");

    // runs as the saved one: a sawtooth with its amplitude from audio
    auto& source = g.add<SourceBlock> (1, 0, 2);
    auto& sink = g.add<SinkBlock> (1, 0, 0);
    source.setLevel (0, 0.5f);
    g.wire (source, 0, wave, 0);
    g.wire (source, GraphHarness::value (0), wave, GraphHarness::value (0));
    g.wire (wave, 0, sink, 0);
    g.prepare();
    source.scheduleValue (0, 480.0, 0);
    g.run (10, 64);
    // 480 Hz at 48 kHz is 100 samples a period, so the 640 samples hold more than six. A sawtooth
    // between -0.5 and 0.5 moves 0.01 per sample, so the highest sample may miss the peak by up to
    // that much.
    EXPECT_NEAR (peakOf (sink.audio[0]), 0.5f, 0.01f);
}

TEST (AudioBlockState, ADamagedStateLeavesTheBlockAsItWas)
{
    AudioGraph g;
    auto& gain = g.make<Gain> ("Gain");
    gain.setProperty ("Level", 2.0);
    deliverPendingMessages();

    const char junk[] = "not a state at all";
    gain.setStateInformation (junk, (int) sizeof (junk));
    juce::MemoryBlock cut;
    gain.getStateInformation (cut);
    // Keeps the first half of a valid state, so the data begins correctly and then breaks off,
    // unlike the junk above, which is wrong from its first byte.
    cut.setSize (cut.getSize() / 2);
    gain.setStateInformation (cut.getData(), (int) cut.getSize());
    deliverPendingMessages();
    // One check serves both attempts: either of them taking effect would have moved the level from
    // 2.0.
    EXPECT_EQ (gain.getLevel(), 2.0);

    // a state of another type, and values out of range
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<PLUGINSETTINGSGain><PROPERTIES Level=\"-40\"/></PLUGINSETTINGSGain>"), other);
    gain.setStateInformation (other.getData(), (int) other.getSize());
    deliverPendingMessages();
    // This state is well formed and is applied, with -40 limited to the lowest level, 0. The
    // result differs from the earlier 2.0, so an ignored state would fail here.
    EXPECT_EQ (gain.getLevel(), 0.0);
}

} // namespace
} // namespace deduvave::test

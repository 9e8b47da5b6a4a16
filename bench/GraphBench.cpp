// Our block graph against JUCE 7's own, on the same topologies: chains and fan-out/fan-in of
// pass-through processors (2 audio channels, 1 MIDI port; ours also carry a value pin), 64 MIDI
// events per 256-sample block; and one rebuild of a 1000-node, 2000-wire graph.
#include <benchmark/benchmark.h>
#include "BenchMain.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "support/ProcessorDefaults.h"
#include "engine/AudioProcessorGraph.h"
#include "engine/EventMerge.h"
#include "engine/InternalPlugin.h"
#include "engine/ThreadChecks.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int eventsPerBlock = 64;

    void pump()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    juce::MidiBuffer makeBlockMidi()
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < eventsPerBlock; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 1, i), i * (blockSize / eventsPerBlock));
        return midi;
    }

    //==============================================================================
    struct OurPass : deduvave::InternalPlugin
    {
        OurPass() : InternalPlugin ("Pass", 1, 1, 1, 1, {}, {}, {}, {},
                                    BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                     .withOutput ("Out", juce::AudioChannelSet::stereo()))
        {
            setPortsActivityEnabled (showActivity);
        }
        static inline bool showActivity = true;   // the canvas turns pin activity on only while it shows it
        int getNumAudioIns() const override  { return 2; }
        int getNumAudioOuts() const override { return 2; }
        int getNumMidiIns() const override   { return 1; }
        int getNumMidiOuts() const override  { return 1; }
        int getNumValueIns() const override  { return 1; }
        int getNumValueOuts() const override { return 1; }
        using InternalPlugin::processBlockInternal;
        void processBlockInternal (juce::AudioBuffer<float>&, deduvave::MidiBuffers&, deduvave::ValueBuffers&) override {}
    };

    struct JucePass : deduvave::test::ProcessorDefaults<juce::AudioProcessor>
    {
        JucePass() : ProcessorDefaults (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                         .withOutput ("Out", juce::AudioChannelSet::stereo())) {}
        const juce::String getName() const override { return "Pass"; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return true; }
    };

    enum class Shape { chain, fan };

    //==============================================================================
    struct OurRig
    {
        using Graph = deduvave::AudioProcessorGraph;
        using IO = deduvave::AudioGraphIOProcessor;

        OurRig (Shape shape, int n)
        {
            graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
            auto audioIn = graph.addNode (std::make_unique<IO> (IO::audioInputNode))->nodeID;
            auto midiIn = graph.addNode (std::make_unique<IO> (IO::midiInputHostNode))->nodeID;
            auto audioOut = graph.addNode (std::make_unique<IO> (IO::audioOutputNode))->nodeID;
            auto sink = graph.addNode (std::make_unique<OurPass>())->nodeID;   // where MIDI ends

            auto wire = [this] (Graph::NodeID s, Graph::NodeID d, bool toAudioOut = false)
            {
                for (int c = 0; c < 2; ++c)
                    graph.addConnection ({ { s, c }, { d, c } });
                if (! toAudioOut)
                    graph.addConnection ({ { s, deduvave::midiSignal }, { d, deduvave::midiSignal } });
            };

            std::vector<Graph::NodeID> ids;
            for (int i = 0; i < n; ++i)
                ids.push_back (graph.addNode (std::make_unique<OurPass>())->nodeID);

            if (shape == Shape::chain)
            {
                for (int c = 0; c < 2; ++c) graph.addConnection ({ { audioIn, c }, { ids.front(), c } });
                graph.addConnection ({ { midiIn, deduvave::midiSignal }, { ids.front(), deduvave::midiSignal } });
                for (int i = 1; i < n; ++i)
                    wire (ids[(size_t) i - 1], ids[(size_t) i]);
                wire (ids.back(), audioOut, true);
                graph.addConnection ({ { ids.back(), deduvave::midiSignal }, { sink, deduvave::midiSignal } });
            }
            else
            {
                for (auto id : ids)
                {
                    for (int c = 0; c < 2; ++c) graph.addConnection ({ { audioIn, c }, { id, c } });
                    graph.addConnection ({ { midiIn, deduvave::midiSignal }, { id, deduvave::midiSignal } });
                    wire (id, audioOut, true);
                    graph.addConnection ({ { id, deduvave::midiSignal }, { sink, deduvave::midiSignal } });
                }
            }

            graph.prepareToPlay (sampleRate, blockSize);
            pump();
            graph.rebuildNow();
        }

        ~OurRig() { graph.releaseResources(); graph.clear(); pump(); }

        Graph graph;
    };

    struct JuceRig
    {
        using Graph = juce::AudioProcessorGraph;
        using IO = Graph::AudioGraphIOProcessor;

        JuceRig (Shape shape, int n)
        {
            const auto async = Graph::UpdateKind::async;
            graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
            auto audioIn = graph.addNode (std::make_unique<IO> (IO::audioInputNode), {}, async)->nodeID;
            auto midiIn = graph.addNode (std::make_unique<IO> (IO::midiInputNode), {}, async)->nodeID;
            auto audioOut = graph.addNode (std::make_unique<IO> (IO::audioOutputNode), {}, async)->nodeID;
            auto midiOut = graph.addNode (std::make_unique<IO> (IO::midiOutputNode), {}, async)->nodeID;
            const auto midi = Graph::midiChannelIndex;

            auto connect = [&] (Graph::NodeID s, int sc, Graph::NodeID d, int dc) { graph.addConnection ({ { s, sc }, { d, dc } }, async); };

            std::vector<Graph::NodeID> ids;
            for (int i = 0; i < n; ++i)
                ids.push_back (graph.addNode (std::make_unique<JucePass>(), {}, async)->nodeID);

            if (shape == Shape::chain)
            {
                for (int c = 0; c < 2; ++c) connect (audioIn, c, ids.front(), c);
                connect (midiIn, midi, ids.front(), midi);
                for (int i = 1; i < n; ++i)
                {
                    for (int c = 0; c < 2; ++c) connect (ids[(size_t) i - 1], c, ids[(size_t) i], c);
                    connect (ids[(size_t) i - 1], midi, ids[(size_t) i], midi);
                }
                for (int c = 0; c < 2; ++c) connect (ids.back(), c, audioOut, c);
                connect (ids.back(), midi, midiOut, midi);
            }
            else
            {
                for (auto id : ids)
                {
                    for (int c = 0; c < 2; ++c) { connect (audioIn, c, id, c); connect (id, c, audioOut, c); }
                    connect (midiIn, midi, id, midi);
                    connect (id, midi, midiOut, midi);
                }
            }

            graph.prepareToPlay (sampleRate, blockSize);   // rebuilds at once on the message thread
        }

        ~JuceRig() { graph.releaseResources(); }

        Graph graph;
    };

    /** What every rendered block gets: silence in, the same 64 MIDI events. */
    struct BlockFeed
    {
        BlockFeed() { midi.ensureSize (1 << 20); }

        template <typename Graph>
        void render (Graph& graph)
        {
            // A plain copy: MidiBuffer::addEvents inserts one by one from the front, and that
            // quadratic refill is the harness's cost, not either graph's.
            deduvave::EventMerge::copy (midi, blockMidi);
            audio.clear();
            const deduvave::ScopedAudioThread audioThread;
            graph.processBlock (audio, midi);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }

        juce::AudioBuffer<float> audio { 2, blockSize };
        const juce::MidiBuffer blockMidi = makeBlockMidi();
        juce::MidiBuffer midi;
    };

    template <typename Rig>
    void renderBlocks (benchmark::State& state, Shape shape)
    {
        Rig rig (shape, (int) state.range (0));
        BlockFeed feed;

        for (auto _ : state)
            feed.render (rig.graph);
    }

    /** Both graphs in alternating rounds of 32 blocks, so that both see the same machine: on a
        shared machine the neighbours' load swings single runs by a factor of two. Reports the
        median time per block of each and the median of the per-round ratios. */
    void sideBySide (benchmark::State& state, Shape shape)
    {
        const auto n = (int) state.range (0);
        OurRig ours (shape, n);
        JuceRig theirs (shape, n);
        BlockFeed feed;

        auto timeRound = [&] (auto& graph)
        {
            constexpr int blocksPerRound = 32;
            const auto start = std::chrono::steady_clock::now();
            for (int b = 0; b < blocksPerRound; ++b)
                feed.render (graph);
            return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count() / blocksPerRound;
        };

        std::vector<double> ourTimes, theirTimes, ratios;
        for (auto _ : state)
        {
            const auto a = timeRound (ours.graph);
            const auto b = timeRound (theirs.graph);
            ourTimes.push_back (a);
            theirTimes.push_back (b);
            ratios.push_back (a / b);
        }

        auto median = [] (std::vector<double> v)
        {
            if (v.empty())
                return 0.0;
            std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) (v.size() / 2), v.end());
            return v[v.size() / 2];
        };

        state.counters["ours_us"] = median (ourTimes);
        state.counters["juce_us"] = median (theirTimes);
        state.counters["ours_pct_of_juce"] = 100.0 * median (ratios);
    }

    void BM_ChainSideBySide (benchmark::State& s) { sideBySide (s, Shape::chain); }

    void BM_OurChain (benchmark::State& s)  { renderBlocks<OurRig> (s, Shape::chain); }
    void BM_OurChainNoActivity (benchmark::State& s)
    {
        OurPass::showActivity = false;
        renderBlocks<OurRig> (s, Shape::chain);
        OurPass::showActivity = true;
    }
    void BM_JuceChain (benchmark::State& s) { renderBlocks<JuceRig> (s, Shape::chain); }
    void BM_OurFan (benchmark::State& s)    { renderBlocks<OurRig> (s, Shape::fan); }
    void BM_JuceFan (benchmark::State& s)   { renderBlocks<JuceRig> (s, Shape::fan); }

    //==============================================================================
    /** 1000 nodes with 2000 wires, each from a node to a later one, chosen at random (fixed seed). */
    template <typename Graph, typename MakeNode, typename Connect>
    void buildRandomGraph (Graph&, MakeNode makeNode, Connect connect)
    {
        std::mt19937 random (1234);
        std::vector<decltype (makeNode())> ids;
        for (int i = 0; i < 1000; ++i)
            ids.push_back (makeNode());

        for (int w = 0; w < 2000; ++w)
        {
            const auto a = std::uniform_int_distribution<int> (0, 998) (random);
            const auto b = std::uniform_int_distribution<int> (a + 1, 999) (random);
            const auto audioWire = (w % 2) == 0;
            connect (ids[(size_t) a], ids[(size_t) b], audioWire);
        }
    }

    void BM_OurRebuild1000 (benchmark::State& state)
    {
        deduvave::AudioProcessorGraph graph;
        graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        buildRandomGraph (graph,
                          [&] { return graph.addNode (std::make_unique<OurPass>())->nodeID; },
                          [&] (auto a, auto b, bool audioWire)
                          {
                              const auto c = audioWire ? 0 : deduvave::midiSignal;
                              graph.addConnection ({ { a, c }, { b, c } });
                          });
        graph.prepareToPlay (sampleRate, blockSize);
        pump();
        graph.rebuildNow();

        for (auto _ : state)
            graph.rebuildNow();

        graph.releaseResources();
        graph.clear();
        pump();
    }

    void BM_JuceRebuild1000 (benchmark::State& state)
    {
        juce::AudioProcessorGraph graph;
        graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        const auto async = juce::AudioProcessorGraph::UpdateKind::async;
        buildRandomGraph (graph,
                          [&] { return graph.addNode (std::make_unique<JucePass>(), {}, async)->nodeID; },
                          [&] (auto a, auto b, bool audioWire)
                          {
                              const auto c = audioWire ? 0 : juce::AudioProcessorGraph::midiChannelIndex;
                              graph.addConnection ({ { a, c }, { b, c } }, async);
                          });

        for (auto _ : state)
            graph.prepareToPlay (sampleRate, blockSize);   // a full synchronous rebuild

        graph.releaseResources();
    }
}

BENCHMARK (BM_ChainSideBySide)->Arg (10)->Arg (100)->Arg (500)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_OurChain)->Arg (10)->Arg (100)->Arg (500)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_OurChainNoActivity)->Arg (10)->Arg (100)->Arg (500)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceChain)->Arg (10)->Arg (100)->Arg (500)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_OurFan)->Arg (10)->Arg (100)->Arg (500)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceFan)->Arg (10)->Arg (100)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_JuceFan)->Arg (500)->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OurRebuild1000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceRebuild1000)->Iterations (3)->Unit (benchmark::kMillisecond);

DEDUVAVE_BENCHMARK_MAIN()

// Our block graph against JUCE 7's own, on the same topologies, always timed side by side in
// alternating rounds: chains and fan-out/fan-in of pass-through processors (2 audio channels,
// 1 MIDI port; ours also carry a value pin), 64 MIDI events per 256-sample block (a fan: as many
// as fit in the buffer where all copies meet, 0 for a fan of 500); the per-node
// slope fitted over chains of 1000 to 2000, bare and with the same gain in every node; a chain of
// blocks that get no events and have no audio; one rebuild of a 1000-node, 2000-wire graph.
// What both graphs render is checked before and after the timed rounds: a benchmark that
// renders the wrong thing fails.
#include <benchmark/benchmark.h>
#include "BenchMain.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "support/ProcessorDefaults.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/events/EventMerge.h"
#include "engine/block/InternalPlugin.h"
#include "engine/threads/ThreadChecks.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int eventsPerBlock = 64;

    void pump()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    juce::MidiBuffer makeBlockMidi (int numEvents = eventsPerBlock)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < numEvents; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 1, i), i * (blockSize / numEvents));
        return midi;
    }

    /** The events a fan of n may carry per block: all n copies of each meet in one MIDI buffer,
        whose capacity our graph fixes at prepare time (beyond it events are refused and counted)
        while JUCE's grows; so both get as many as fit (a 3-byte event takes 9 bytes). */
    int fanEventsPerBlock (int n)
    {
        return std::min (eventsPerBlock, deduvave::GraphRenderSequence<float>::midiBytesPerBuffer / 9 / n);
    }

    /** Order-sensitive digest of a MIDI buffer's events (positions and bytes). */
    juce::uint64 digest (const juce::MidiBuffer& midi, int& count)
    {
        juce::uint64 h = 1469598103934665603ull;
        count = 0;
        for (const auto m : midi)
        {
            h = (h ^ (juce::uint64) m.samplePosition) * 1099511628211ull;
            for (int i = 0; i < m.numBytes; ++i)
                h = (h ^ m.data[i]) * 1099511628211ull;
            ++count;
        }
        return h;
    }

    /** The same work in both graphs' nodes: pass-through (gain 1) or one multiplication per sample. */
    void applyNodeGain (juce::AudioBuffer<float>& audio, float gain)
    {
        if (gain != 1.0f)
            for (int c = 0; c < audio.getNumChannels(); ++c)
                juce::FloatVectorOperations::multiply (audio.getWritePointer (c), gain, audio.getNumSamples());
    }

    /** Gains alternate 0.5 and 2 along a chain: exact in floating point, no denormals on long chains. */
    float gainOfNode (bool withGain, int index) { return withGain ? (index % 2 == 0 ? 0.5f : 2.0f) : 1.0f; }

    //==============================================================================
    struct OurPass : deduvave::InternalPlugin
    {
        explicit OurPass (float g = 1.0f, int channels = 2)
            : InternalPlugin ("Pass", 1, 1, 1, 1, {}, {}, {}, {},
                              channels > 0 ? BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                              .withOutput ("Out", juce::AudioChannelSet::stereo())
                                           : BusesProperties()),
              gain (g), numChannels (channels)
        {
            setPortsActivityEnabled (showActivity);
        }
        static inline bool showActivity = true;   // the canvas turns pin activity on only while it shows it
        int getNumAudioIns() const override  { return numChannels; }
        int getNumAudioOuts() const override { return numChannels; }
        int getNumMidiIns() const override   { return 1; }
        int getNumMidiOuts() const override  { return 1; }
        int getNumValueIns() const override  { return 1; }
        int getNumValueOuts() const override { return 1; }
        using InternalPlugin::processBlockInternal;
        void processBlockInternal (juce::AudioBuffer<float>& audio, deduvave::MidiBuffers&, deduvave::ValueBuffers&) override
        {
            if (countCalls)   // only while a check runs
                ++calls;
            applyNodeGain (audio, gain);
        }
        static inline bool countCalls = false;
        static inline int calls = 0;
        const float gain;
        const int numChannels;
    };

    /** A block without audio pins whose hook does nothing. */
    struct OurQuiet : OurPass
    {
        OurQuiet() : OurPass (1.0f, 0) {}
        void processBlockInternal (juce::AudioBuffer<float>&, deduvave::MidiBuffers&, deduvave::ValueBuffers&) override
        {
            if (countCalls)
                ++calls;
        }
    };

    /** Where our graph's MIDI ends: remembers what arrived in the last block. */
    struct OurSink : OurPass
    {
        void processBlockInternal (juce::AudioBuffer<float>&, deduvave::MidiBuffers& midi, deduvave::ValueBuffers&) override
        {
            received = digest (*midi[0], numReceived);
        }
        juce::uint64 received = 0;
        int numReceived = -1;
    };

    struct JucePass : deduvave::test::ProcessorDefaults<juce::AudioProcessor>
    {
        explicit JucePass (float g = 1.0f)
            : ProcessorDefaults (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                  .withOutput ("Out", juce::AudioChannelSet::stereo())),
              gain (g) {}
        const juce::String getName() const override { return "Pass"; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return true; }
        void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer&) override { applyNodeGain (audio, gain); }
        const float gain;
    };

    enum class Shape { chain, fan };

    //==============================================================================
    struct OurRig
    {
        using Graph = deduvave::AudioProcessorGraph;
        using IO = deduvave::AudioGraphIOProcessor;

        OurRig (Shape shape, int n, bool withGain = false)
        {
            graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
            auto audioIn = graph.addNode (std::make_unique<IO> (IO::audioInputNode))->nodeID;
            auto midiIn = graph.addNode (std::make_unique<IO> (IO::midiInputHostNode))->nodeID;
            auto audioOut = graph.addNode (std::make_unique<IO> (IO::audioOutputNode))->nodeID;
            auto sinkNode = std::make_unique<OurSink>();
            sink = sinkNode.get();
            auto sinkID = graph.addNode (std::move (sinkNode))->nodeID;

            auto wire = [this] (Graph::NodeID s, Graph::NodeID d, bool toAudioOut = false)
            {
                for (int c = 0; c < 2; ++c)
                    graph.addConnection ({ { s, c }, { d, c } });
                if (! toAudioOut)
                    graph.addConnection ({ { s, deduvave::midiSignal }, { d, deduvave::midiSignal } });
            };

            std::vector<Graph::NodeID> ids;
            for (int i = 0; i < n; ++i)
                ids.push_back (graph.addNode (std::make_unique<OurPass> (gainOfNode (withGain, i)))->nodeID);

            if (shape == Shape::chain)
            {
                for (int c = 0; c < 2; ++c) graph.addConnection ({ { audioIn, c }, { ids.front(), c } });
                graph.addConnection ({ { midiIn, deduvave::midiSignal }, { ids.front(), deduvave::midiSignal } });
                for (int i = 1; i < n; ++i)
                    wire (ids[(size_t) i - 1], ids[(size_t) i]);
                wire (ids.back(), audioOut, true);
                graph.addConnection ({ { ids.back(), deduvave::midiSignal }, { sinkID, deduvave::midiSignal } });
            }
            else
            {
                for (auto id : ids)
                {
                    for (int c = 0; c < 2; ++c) graph.addConnection ({ { audioIn, c }, { id, c } });
                    graph.addConnection ({ { midiIn, deduvave::midiSignal }, { id, deduvave::midiSignal } });
                    wire (id, audioOut, true);
                    graph.addConnection ({ { id, deduvave::midiSignal }, { sinkID, deduvave::midiSignal } });
                }
            }

            graph.prepareToPlay (sampleRate, blockSize);
            pump();
            graph.rebuildNow();
        }

        ~OurRig() { graph.releaseResources(); graph.clear(); pump(); }

        Graph graph;
        OurSink* sink = nullptr;
    };

    struct JuceRig
    {
        using Graph = juce::AudioProcessorGraph;
        using IO = Graph::AudioGraphIOProcessor;

        JuceRig (Shape shape, int n, bool withGain = false)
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
                ids.push_back (graph.addNode (std::make_unique<JucePass> (gainOfNode (withGain, i)), {}, async)->nodeID);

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

    //==============================================================================
    /** What every rendered block gets: the same audio (exact multiples of 1/16) and the same 64
        MIDI events; and what came out of the last one. */
    struct BlockFeed
    {
        explicit BlockFeed (int numEvents = eventsPerBlock) : blockMidi (makeBlockMidi (numEvents))
        {
            midi.ensureSize (1 << 20);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    input.setSample (c, i, (float) ((i + 5 * c) % 16 - 8) / 16.0f);
        }

        template <typename Graph>
        void render (Graph& graph)
        {
            // A plain copy: MidiBuffer::addEvents inserts one by one from the front, and that
            // quadratic refill is the harness's cost, not either graph's.
            deduvave::EventMerge::copy (midi, blockMidi);
            for (int c = 0; c < 2; ++c)
                audio.copyFrom (c, 0, input, c, 0, blockSize);
            const deduvave::ScopedAudioThread audioThread;
            graph.processBlock (audio, midi);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }

        /** Empty when the audio out is `scale` times the input, else what differs. */
        juce::String audioDiffers (float scale) const
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (audio.getSample (c, i) != scale * input.getSample (c, i))
                        return "audio out " + juce::String (audio.getSample (c, i)) + " at channel " + juce::String (c)
                               + " sample " + juce::String (i) + ", expected " + juce::String (scale * input.getSample (c, i));
            return {};
        }

        juce::AudioBuffer<float> input { 2, blockSize }, audio { 2, blockSize };
        const juce::MidiBuffer blockMidi;
        juce::MidiBuffer midi;
    };

    /** The MIDI a chain or fan of n should deliver: the block's events, n times in a fan (each
        event's copies together, as both graphs merge in time order). */
    juce::MidiBuffer expectedMidi (const juce::MidiBuffer& blockMidi, Shape shape, int n)
    {
        juce::MidiBuffer out;
        for (const auto m : blockMidi)
            for (int k = 0; k < (shape == Shape::fan ? n : 1); ++k)
                out.addEvent (m.data, m.numBytes, m.samplePosition);
        return out;
    }

    /** Renders one block through each graph and checks both against what the topology delivers. */
    juce::String checkRigs (OurRig& ours, JuceRig& theirs, BlockFeed& feed, Shape shape, int n)
    {
        const auto scale = shape == Shape::fan ? (float) n : 1.0f;
        int expectedCount = 0;
        const auto expected = digest (expectedMidi (feed.blockMidi, shape, n), expectedCount);

        feed.render (ours.graph);
        if (auto d = feed.audioDiffers (scale); d.isNotEmpty())
            return "ours: " + d;
        if (ours.sink->received != expected)
            return "ours: MIDI at the end differs (" + juce::String (ours.sink->numReceived) + " events, expected "
                   + juce::String (expectedCount) + ")";

        feed.render (theirs.graph);
        if (auto d = feed.audioDiffers (scale); d.isNotEmpty())
            return "JUCE: " + d;
        int count = 0;
        if (digest (feed.midi, count) != expected)
            return "JUCE: MIDI out differs (" + juce::String (count) + " events, expected " + juce::String (expectedCount) + ")";

        return {};
    }

    double median (std::vector<double> v)
    {
        if (v.empty())
            return 0.0;
        std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) (v.size() / 2), v.end());
        return v[v.size() / 2];
    }

    /** Times each contestant in turn, `perRound` calls a round, once per benchmark iteration, so
        that all see the same machine: on a shared machine the neighbours' load swings single runs
        by a factor of two. Returns each contestant's time per call (µs) for every round. */
    std::vector<std::vector<double>> alternate (benchmark::State& state, const std::vector<std::function<void()>>& contestants, int perRound)
    {
        std::vector<std::vector<double>> times (contestants.size());

        // The thread's own CPU time: a neighbour scheduled onto the same core does not count.
        auto now = []
        {
            timespec t {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
            return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
        };

        for (auto _ : state)
        {
            for (size_t k = 0; k < contestants.size(); ++k)
            {
                const auto start = now();
                for (int b = 0; b < perRound; ++b)
                    contestants[k]();
                times[k].push_back ((now() - start) / perRound);
            }
        }

        return times;
    }

    /** Per-round ratios of two contestants' times. */
    std::vector<double> ratios (const std::vector<double>& a, const std::vector<double>& b)
    {
        std::vector<double> r;
        for (size_t i = 0; i < a.size(); ++i)
            r.push_back (a[i] / b[i]);
        return r;
    }

    /** Chains or fans of n (args: n, pin activity shown, blocks per round). Reports the median
        time per block of each and the median of the per-round ratios. */
    void sideBySide (benchmark::State& state, Shape shape)
    {
        const auto n = (int) state.range (0);
        OurPass::showActivity = state.range (1) != 0;
        OurRig ours (shape, n);
        JuceRig theirs (shape, n);
        OurPass::showActivity = true;
        BlockFeed feed (shape == Shape::fan ? fanEventsPerBlock (n) : eventsPerBlock);

        if (auto error = checkRigs (ours, theirs, feed, shape, n); error.isNotEmpty())
            return state.SkipWithError (error.toRawUTF8());

        const auto times = alternate (state, { [&] { feed.render (ours.graph); }, [&] { feed.render (theirs.graph); } },
                                      (int) state.range (2));

        if (auto error = checkRigs (ours, theirs, feed, shape, n); error.isNotEmpty())
            return state.SkipWithError (error.toRawUTF8());

        state.counters["midi_events_in"] = (double) feed.blockMidi.getNumEvents();
        state.counters["ours_us"] = median (times[0]);
        state.counters["juce_us"] = median (times[1]);
        state.counters["ours_pct_of_juce"] = 100.0 * median (ratios (times[0], times[1]));
    }

    void BM_ChainSideBySide (benchmark::State& s) { sideBySide (s, Shape::chain); }
    void BM_FanSideBySide (benchmark::State& s)   { sideBySide (s, Shape::fan); }

    /** Least-squares slope and intercept of times (µs) over chain lengths: ns per node, µs. */
    std::pair<double, double> fitLine (const std::vector<int>& lengths, const std::vector<double>& times)
    {
        const auto n = (double) lengths.size();
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t i = 0; i < lengths.size(); ++i)
        {
            const auto x = (double) lengths[i];
            sx += x; sy += times[i]; sxx += x * x; sxy += x * times[i];
        }
        const auto slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        return { 1000.0 * slope, (sy - slope * sx) / n };
    }

    /** The cost of one more node. Both graphs render chains of 500, 1000, 1500 and 2000 nodes,
        every length of both in each round, in turn, a few blocks each (so that every figure of a
        round saw the same machine). Per round and graph a straight line is fitted by least squares
        through the lengths from 1000 to 2000: its slope is the cost of one more node where a
        graph's working set outgrows the second-level cache; a fixed cost per callback (the
        device nodes, JUCE's MIDI copy) goes into the intercept. (Longer chains would take JUCE
        minutes to build: its builder's time grows faster than the square of the length.) The figures are the medians over
        the rounds: the slopes, the per-round ratio of the slopes, and the per-round ratio of the
        two-point slope from 500 to 2000 (the older measure, which straddles the cache size).
        `*_fit_error_pct` is the largest distance of a length's time from its line, as a share of
        that time: a few per cent says the cost per node is the same along the chain.
        Arg: 0 bare pass-through nodes, 1 the same gain in every node. */
    void BM_ChainSlope (benchmark::State& state)
    {
        const std::vector<int> lengths { 500, 1000, 1500, 2000 };
        const std::vector<int> fitted (lengths.begin() + 1, lengths.end());
        constexpr size_t at500 = 0, at2000 = 3;
        const auto withGain = state.range (0) != 0;
        std::vector<std::unique_ptr<OurRig>> ours;
        std::vector<std::unique_ptr<JuceRig>> theirs;
        for (auto n : lengths)
        {
            ours.push_back (std::make_unique<OurRig> (Shape::chain, n, withGain));
            theirs.push_back (std::make_unique<JuceRig> (Shape::chain, n, withGain));
        }
        BlockFeed feed;

        auto check = [&]
        {
            for (size_t i = 0; i < lengths.size(); ++i)
                if (auto e = checkRigs (*ours[i], *theirs[i], feed, Shape::chain, lengths[i]); e.isNotEmpty())
                    return e;
            return juce::String();
        };

        if (auto error = check(); error.isNotEmpty())
            return state.SkipWithError (error.toRawUTF8());

        std::vector<std::function<void()>> contestants;
        for (size_t i = 0; i < lengths.size(); ++i)
        {
            contestants.push_back ([&, i] { feed.render (ours[i]->graph); });
            contestants.push_back ([&, i] { feed.render (theirs[i]->graph); });
        }

        const auto t = alternate (state, contestants, 8);

        if (auto error = check(); error.isNotEmpty())
            return state.SkipWithError (error.toRawUTF8());

        std::vector<double> slopes[2], intercepts[2], fitErrors[2], secants[2];
        for (size_t r = 0; r < t[0].size(); ++r)
        {
            for (size_t side = 0; side < 2; ++side)
            {
                std::vector<double> times;
                for (size_t i = 1; i < lengths.size(); ++i)
                    times.push_back (t[2 * i + side][r]);

                const auto [slope, intercept] = fitLine (fitted, times);
                double worst = 0.0;
                for (size_t i = 0; i < fitted.size(); ++i)
                    worst = std::max (worst, std::abs (times[i] - (intercept + slope * fitted[i] / 1000.0)) / times[i]);

                slopes[side].push_back (slope);
                intercepts[side].push_back (intercept);
                fitErrors[side].push_back (100.0 * worst);
                secants[side].push_back (1000.0 * (t[2 * at2000 + side][r] - t[2 * at500 + side][r]) / (lengths[at2000] - lengths[at500]));
            }
        }

        state.counters["ours_ns_per_node"] = median (slopes[0]);
        state.counters["juce_ns_per_node"] = median (slopes[1]);
        state.counters["ours_per_node_pct_of_juce"] = 100.0 * median (ratios (slopes[0], slopes[1]));
        state.counters["ours_500_2000_pct_of_juce"] = 100.0 * median (ratios (secants[0], secants[1]));
        state.counters["ours_fixed_us"] = median (intercepts[0]);
        state.counters["juce_fixed_us"] = median (intercepts[1]);
        state.counters["ours_fit_error_pct"] = median (fitErrors[0]);
        state.counters["juce_fit_error_pct"] = median (fitErrors[1]);
        state.counters["ours_500_us"] = median (t[2 * at500]);
        state.counters["juce_500_us"] = median (t[2 * at500 + 1]);
        state.counters["ours_2000_us"] = median (t[2 * at2000]);
        state.counters["juce_2000_us"] = median (t[2 * at2000 + 1]);
    }

    //==============================================================================
    /** A chain of n blocks without audio pins, wired MIDI to MIDI and value to value; nothing is
        sent, so every block gets a block with no events and does no audio work. Its pin activity
        is shown. */
    struct EmptyChain
    {
        using Graph = deduvave::AudioProcessorGraph;

        explicit EmptyChain (int n)
        {
            graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
            std::vector<Graph::NodeID> ids;
            for (int i = 0; i < n; ++i)
            {
                auto block = std::make_unique<OurQuiet>();
                blocks.push_back (block.get());
                ids.push_back (graph.addNode (std::move (block))->nodeID);
            }

            for (int i = 1; i < n; ++i)
            {
                graph.addConnection ({ { ids[(size_t) i - 1], deduvave::midiSignal }, { ids[(size_t) i], deduvave::midiSignal } });
                graph.addConnection ({ { ids[(size_t) i - 1], deduvave::valueSignal }, { ids[(size_t) i], deduvave::valueSignal } });
            }

            graph.prepareToPlay (sampleRate, blockSize);
            pump();
            graph.rebuildNow();
        }

        ~EmptyChain() { graph.releaseResources(); graph.clear(); pump(); }

        /** Empty when every block ran its hook once in one block and nothing came out. */
        juce::String check()
        {
            OurPass::calls = 0;
            OurPass::countCalls = true;
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            {
                const deduvave::ScopedAudioThread audioThread;
                graph.processBlock (audio, midi);
            }
            OurPass::countCalls = false;

            if (OurPass::calls != (int) blocks.size())
                return juce::String (OurPass::calls) + " of " + juce::String ((int) blocks.size()) + " blocks ran";
            if (! midi.isEmpty() || audio.getMagnitude (0, blockSize) != 0.0f)
                return "something came out of a chain that was sent nothing";
            for (auto* b : blocks)
                if (b->getPinActivity (0, true) != 0.0 || b->getPinActivity (1, true) != 0.0)
                    return "a block showed activity on a pin that got nothing";
            return {};
        }

        Graph graph;
        std::vector<OurQuiet*> blocks;
    };

    /** The cost of a block with no events and no audio work, per callback: the slope between
        chains of 500 and 2000 such blocks, through the real render sequence (op loop, step, frame,
        activity of four quiet pins). A frame benchmark that repeats one block keeps that block's
        state in the first-level cache and leaves out the sequence's dispatch; in a graph each block
        is one step among hundreds whose state was last touched a whole callback ago. */
    void BM_EmptyBlockSlope (benchmark::State& state)
    {
        constexpr int shortChain = 500, longChain = 2000;
        EmptyChain small (shortChain), large (longChain);

        for (auto* chain : { &small, &large })
            if (auto error = chain->check(); error.isNotEmpty())
                return state.SkipWithError (error.toRawUTF8());

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        auto render = [&] (EmptyChain& chain)
        {
            const deduvave::ScopedAudioThread audioThread;
            chain.graph.processBlock (audio, midi);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        };

        const auto t = alternate (state, { [&] { render (small); }, [&] { render (large); } }, 32);

        for (auto* chain : { &small, &large })
            if (auto error = chain->check(); error.isNotEmpty())
                return state.SkipWithError (error.toRawUTF8());

        std::vector<double> slopes;
        for (size_t r = 0; r < t[0].size(); ++r)
            slopes.push_back (1000.0 * (t[1][r] - t[0][r]) / (longChain - shortChain));

        state.counters["ns_per_block"] = median (slopes);
        state.counters["chain_500_us"] = median (t[0]);
        state.counters["chain_2000_us"] = median (t[1]);
    }

    //==============================================================================
    /** 1000 nodes with 2000 wires, each from a node to a later one, chosen at random (fixed seed),
        half of them audio (channel 0), half MIDI. Returns, for the check, the node with the most
        audio paths from the first node (at most a million, so that sums of sixteenths stay exact)
        and how many paths there are. */
    template <typename MakeNode, typename Connect>
    std::pair<int, double> buildRandomGraph (MakeNode makeNode, Connect connect)
    {
        constexpr int numNodes = 1000;
        std::mt19937 random (1234);
        std::vector<decltype (makeNode())> ids;
        for (int i = 0; i < numNodes; ++i)
            ids.push_back (makeNode());

        std::vector<std::vector<int>> audioFrom (numNodes);
        for (int w = 0; w < 2000; ++w)
        {
            const auto a = std::uniform_int_distribution<int> (0, numNodes - 2) (random);
            const auto b = std::uniform_int_distribution<int> (a + 1, numNodes - 1) (random);
            const auto audioWire = (w % 2) == 0;
            connect (ids[(size_t) a], ids[(size_t) b], audioWire);
            auto& from = audioFrom[(size_t) b];
            if (audioWire && std::find (from.begin(), from.end(), a) == from.end())   // a wire made twice is one wire
                from.push_back (a);
        }

        std::vector<double> paths (numNodes, 0.0);
        paths[0] = 1.0;
        std::pair<int, double> best { 0, 1.0 };
        for (int b = 1; b < numNodes; ++b)
        {
            for (auto a : audioFrom[(size_t) b])
                paths[(size_t) b] += paths[(size_t) a];
            if (paths[(size_t) b] > best.second && paths[(size_t) b] <= 1.0e6)
                best = { b, paths[(size_t) b] };
        }

        return best;
    }

    /** Both graphs rebuilt in alternating rounds; then both render a block, and each must deliver
        the input times the number of audio paths through the random graph. */
    void BM_RebuildSideBySide (benchmark::State& state)
    {
        using Ours = deduvave::AudioProcessorGraph;
        using Theirs = juce::AudioProcessorGraph;
        const auto async = Theirs::UpdateKind::async;

        Ours ours;
        ours.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        std::vector<Ours::NodeID> ourIds;
        const auto [ourEnd, ourPaths] = buildRandomGraph ([&] { auto id = ours.addNode (std::make_unique<OurPass>())->nodeID; ourIds.push_back (id); return id; },
                                                [&] (auto a, auto b, bool audioWire)
                                                {
                                                    const auto c = audioWire ? 0 : deduvave::midiSignal;
                                                    ours.addConnection ({ { a, c }, { b, c } });
                                                });
        {
            using IO = deduvave::AudioGraphIOProcessor;
            auto in = ours.addNode (std::make_unique<IO> (IO::audioInputNode))->nodeID;
            auto out = ours.addNode (std::make_unique<IO> (IO::audioOutputNode))->nodeID;
            for (int c = 0; c < 2; ++c)
            {
                ours.addConnection ({ { in, c }, { ourIds.front(), c } });
                ours.addConnection ({ { ourIds[(size_t) ourEnd], c }, { out, c } });
            }
        }
        ours.prepareToPlay (sampleRate, blockSize);
        pump();
        ours.rebuildNow();

        Theirs theirs;
        theirs.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        std::vector<Theirs::NodeID> theirIds;
        const auto [theirEnd, theirPaths] = buildRandomGraph ([&] { auto id = theirs.addNode (std::make_unique<JucePass>(), {}, async)->nodeID; theirIds.push_back (id); return id; },
                                                  [&] (auto a, auto b, bool audioWire)
                                                  {
                                                      const auto c = audioWire ? 0 : Theirs::midiChannelIndex;
                                                      theirs.addConnection ({ { a, c }, { b, c } }, async);
                                                  });
        {
            using IO = Theirs::AudioGraphIOProcessor;
            auto in = theirs.addNode (std::make_unique<IO> (IO::audioInputNode), {}, async)->nodeID;
            auto out = theirs.addNode (std::make_unique<IO> (IO::audioOutputNode), {}, async)->nodeID;
            for (int c = 0; c < 2; ++c)
            {
                theirs.addConnection ({ { in, c }, { theirIds.front(), c } }, async);
                theirs.addConnection ({ { theirIds[(size_t) theirEnd], c }, { out, c } }, async);
            }
        }
        theirs.prepareToPlay (sampleRate, blockSize);

        const auto times = alternate (state, { [&] { ours.rebuildNow(); }, [&] { theirs.prepareToPlay (sampleRate, blockSize); } }, 1);

        // Channel 0 carries the input once per path.
        BlockFeed feed;
        for (auto& [name, render, paths] : { std::tuple<const char*, std::function<void()>, double>
                                             { "ours", [&] { feed.render (ours); }, ourPaths },
                                             { "JUCE", [&] { feed.render (theirs); }, theirPaths } })
        {
            render();
            const auto expected = (float) paths * feed.input.getSample (0, 3);
            if (feed.audio.getSample (0, 3) != expected)
                return state.SkipWithError ((juce::String (name) + ": audio out " + juce::String (feed.audio.getSample (0, 3))
                                             + ", expected " + juce::String (expected)).toRawUTF8());
        }

        state.counters["ours_ms"] = median (times[0]) / 1000.0;
        state.counters["juce_ms"] = median (times[1]) / 1000.0;
        state.counters["ours_pct_of_juce"] = 100.0 * median (ratios (times[0], times[1]));

        ours.releaseResources();
        ours.clear();
        pump();
        theirs.releaseResources();
    }
}

BENCHMARK (BM_ChainSideBySide)->ArgsProduct ({ { 10, 100, 500, 2000 }, { 1 }, { 32 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainSideBySide)->Args ({ 500, 0, 32 })->Unit (benchmark::kMicrosecond);   // pin activity not shown
BENCHMARK (BM_ChainSlope)->Arg (0)->Arg (1)->MinTime (4.0)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FanSideBySide)->ArgsProduct ({ { 10, 100, 500 }, { 1 }, { 32 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EmptyBlockSlope)->MinTime (2.0)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RebuildSideBySide)->Iterations (10)->Unit (benchmark::kMillisecond);

DEDUVAVE_BENCHMARK_MAIN()

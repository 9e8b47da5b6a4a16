// 64 voices, each a Wave Gen into an ADSR into a Gain, mixed by four "Auto Mixer 16m->1m" into
// one "Auto Mixer 4m->1m", at 64-sample blocks and 48 kHz. Reports the time per audio block as a
// share of the real-time deadline of one block on one core, and the heap allocations made while
// rendering after warm-up. The output is checked: it must sound and stay finite.
#include <benchmark/benchmark.h>
#include "BenchMain.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "blocks/audio/ADSR.h"
#include "blocks/audio/AutoMixer.h"
#include "blocks/audio/Gain.h"
#include "blocks/audio/WaveGen.h"
#include "engine/graph/AudioProcessorGraph.h"

#include "BenchAllocations.h"

namespace
{
    using namespace deduvave;

    constexpr double sampleRate = 48000.0;
    // At 48 kHz one block lasts 64 / 48000 s, about 1.33 ms, which is the deadline that the result
    // is measured against.
    constexpr int blockSize = 64;
    constexpr int numVoices = 64;

    /** Plays the voices: a frequency per voice once, then shared amplitude, envelope times and a
        gate that opens and closes every 40 blocks (the stand-in for a player). */
    struct VoiceFeeder final : InternalPlugin
    {
        // The first 64 pins, 0 to 63, are the voice frequencies, so amplitudeOut is 64, gateOut 65
        // and numOuts 70. Attack to release must stay adjacent and in this order, because Rig
        // wires them as attackOut + p.
        enum { amplitudeOut = numVoices, gateOut, attackOut, decayOut, sustainOut, releaseOut, numOuts };

        VoiceFeeder() : InternalPlugin ("Voices", 0, 0, 0, numOuts, {}, {}, {}, {}, BusesProperties()) {}
        int getNumValueOuts() const override { return numOuts; }
        using InternalPlugin::processBlockInternal;
        void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers& values) override
        {
            // These values go out in the first block only; later blocks carry nothing but gate
            // events.
            if (block == 0)
            {
                // Voices lie a quarter tone apart, so that they differ in pitch: voice 0 plays 110
                // Hz, voice 24 220 Hz and voice 63 about 679 Hz.
                for (int v = 0; v < numVoices; ++v)
                    values.getUnchecked (v)->addEvent (110.0 * std::pow (2.0, v / 12.0 / 2.0), 0.0);
                values.getUnchecked (amplitudeOut)->addEvent (0.5, 0.0);
                values.getUnchecked (attackOut)->addEvent (5.0, 0.0);
                values.getUnchecked (decayOut)->addEvent (50.0, 0.0);
                values.getUnchecked (sustainOut)->addEvent (0.6, 0.0);
                values.getUnchecked (releaseOut)->addEvent (100.0, 0.0);
            }
            // Block 0 opens the gate, 40 closes it, 80 opens it again. Each phase lasts 40 * 64 =
            // 2560 samples, about 53 ms.
            if (block % 40 == 0)
                values.getUnchecked (gateOut)->addEvent ((block / 40) % 2 == 0 ? 1.0 : 0.0, 0.0);
            ++block;
        }
        long long block = 0;
    };

    struct Rig
    {
        using Graph = AudioProcessorGraph;

        Rig()
        {
            graph.setPlayConfigDetails (0, 2, sampleRate, blockSize);
            const auto add = [this] (std::unique_ptr<juce::AudioProcessor> p) { return graph.addNode (std::move (p))->nodeID; };
            const auto wire = [this] (Graph::NodeID s, int sp, Graph::NodeID d, int dp)
            {
                graph.addConnection ({ { s, sp }, { d, dp } });
            };
            // Value pins are numbered from valueSignal upwards, which keeps them apart from the
            // audio pins that start at 0.
            const auto value = [] (int pin) { return valueSignal + pin; };

            const auto feeder = add (std::make_unique<VoiceFeeder>());
            auto master = std::make_unique<AutoMixer4m>();
            const auto masterId = add (std::move (master));

            std::vector<Graph::NodeID> mixers;
            for (int m = 0; m < 4; ++m)
            {
                mixers.push_back (add (std::make_unique<AutoMixer16m>()));
                wire (mixers.back(), 0, masterId, m);
            }

            // Sixteen voices in a row share a mixer: voice 37 goes to mixer 37 / 16 = 2, input 37
            // % 16 = 5.
            for (int v = 0; v < numVoices; ++v)
            {
                const auto wave = add (std::make_unique<WaveGen>());
                const auto adsr = add (std::make_unique<ADSR>());
                const auto gain = add (std::make_unique<Gain>());
                wire (feeder, value (v), wave, value (WaveGen::frequency));
                wire (feeder, value (VoiceFeeder::amplitudeOut), wave, value (WaveGen::amplitude));
                wire (wave, 0, adsr, 0);
                wire (feeder, value (VoiceFeeder::gateOut), adsr, value (0));
                // Value input 0 of the ADSR takes the gate, so the four envelope settings land on
                // inputs 1 to 4.
                for (int p = 0; p < 4; ++p)
                    wire (feeder, value (VoiceFeeder::attackOut + p), adsr, value (1 + p));
                wire (adsr, 0, gain, 0);
                wire (gain, 0, mixers[(size_t) (v / 16)], v % 16);
            }

            const auto tap = add (std::make_unique<Tap>());
            wire (masterId, 0, tap, 0);

            // The message loop runs for 50 ms so that work posted while the graph was built can be
            // delivered, then the rebuild is made directly, before the first render. This needs a
            // live message manager, which the program's main provides.
            graph.prepareToPlay (sampleRate, blockSize);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            graph.rebuildNow();
        }

        /** Takes the master's output for the check. */
        struct Tap final : InternalPlugin
        {
            Tap() : InternalPlugin ("Tap", 0, 0, {}, {}, {}, {}, BusesProperties().withInput ("Input", juce::AudioChannelSet::mono(), true)) {}
            int getNumAudioIns() const override { return 1; }
            using InternalPlugin::processBlockInternal;
            void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers&) override
            {
                const auto m = audio.getMagnitude (0, 0, audio.getNumSamples());
                // A magnitude that is not finite sets the peak to infinity, and std::max keeps it
                // there, so one bad block still shows at the end of the run.
                peak = std::isfinite (m) ? std::max (peak, m) : INFINITY;
            }
            float peak = 0.0f;
        };

        void render() { graph.processBlock (buffer, midi); }

        Graph graph;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
    };

    // The graph owns the tap, so the pointer holds only as long as the Rig does.
    Rig::Tap* findTap (AudioProcessorGraph& graph)
    {
        for (auto* node : graph.getNodes())
            if (auto* tap = dynamic_cast<Rig::Tap*> (node->getProcessor()))
                return tap;
        return nullptr;
    }

    void BM_SixtyFourVoicesIntoAutoMixers (benchmark::State& state)
    {
        Rig rig;
        auto* tap = findTap (rig.graph);
        // 200 blocks, about 267 ms of audio, take the voices through five gate changes, so both
        // opening and closing have happened before timing starts.
        for (int i = 0; i < 200; ++i)
            rig.render();

        allocations = 0;
        counting = true;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
            rig.render();
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        // Counting ends before the counters are filled in, since adding their entries allocates
        // too.
        counting = false;

        // The peak includes the warm-up. Infinity passes the 0.1 test, hence the separate check
        // for a finite value.
        if (tap == nullptr || ! (tap->peak > 0.1f) || ! std::isfinite (tap->peak))
            state.SkipWithError ("the voices did not sound");

        // If 1000 blocks took 0.2 s, that is 0.2 ms each against 1.33 ms, or 15 percent.
        const double deadlineSeconds = blockSize / sampleRate;
        // The share of each block's real-time deadline that rendering it took, on this one core.
        state.counters["pct_of_deadline"] = 100.0 * elapsed / ((double) state.iterations() * deadlineSeconds);
        // This is the total over all timed blocks, not a figure per block.
        state.counters["allocations"] = (double) allocations.load();
        state.counters["peak"] = tap != nullptr ? tap->peak : 0.0f;
    }
}

BENCHMARK (BM_SixtyFourVoicesIntoAutoMixers)->Unit (benchmark::kMicrosecond);

DEDUVAVE_BENCHMARK_MAIN()

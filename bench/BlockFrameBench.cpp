// One run of the block processing frame for a block with 8 value inputs carrying 64 events
// each: input activity, intake into the internal buffers, the block's work, output activity.
#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/block/InternalPlugin.h"
#include "engine/threads/ThreadChecks.h"

namespace
{
    constexpr int numInputs = 8;
    constexpr int eventsPerInput = 64;
    constexpr int blockSize = 512;

    /** Sums every value input and reports the running sum on value output 0 once per input. */
    class SummingBlock : public deduvave::InternalPlugin
    {
    public:
        SummingBlock()
            : InternalPlugin ("Bench Sum", 0, 0, numInputs, 1, {}, {}, {}, {}, BusesProperties()) {}

        using InternalPlugin::processBlockInternal;

        int getNumValueIns() const override  { return numInputs; }
        int getNumValueOuts() const override { return 1; }

        void processBlockInternal (juce::AudioBuffer<float>& audio, deduvave::MidiBuffers& midi,
                                   deduvave::ValueBuffers& values) override
        {
            takeInputs (audio, midi, values);
            auto* out = values[0];

            for (auto* in : internalValueBuffers)
            {
                const int n = in->getNumEvents();
                for (int k = 0; k < n; ++k)
                    sum += in->getValue (k);

                if (out != nullptr && n > 0)
                    out->addEvent (sum, in->getTime (n - 1));

                in->clear (0, audio.getNumSamples());
            }
        }

        double sum = 0;
    };

    void processBlockWithValueInputs (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juceInit;

        SummingBlock block;
        block.prepareToPlay (48000.0, blockSize);

        juce::AudioBuffer<float> audio (0, blockSize);
        deduvave::MidiBuffers midi;

        // What the graph would hand over: one buffer per input, room for the merged output.
        std::vector<std::unique_ptr<deduvave::ValueBuffer>> buffers;
        deduvave::ValueBuffers values;
        for (int i = 0; i < numInputs; ++i)
        {
            buffers.push_back (std::make_unique<deduvave::ValueBuffer> (2 * numInputs * eventsPerInput + 16));
            values.add (buffers.back().get());
        }

        deduvave::ValueBuffer events (2 * eventsPerInput);
        for (int e = 0; e < eventsPerInput; ++e)
            events.addEvent ((double) e, (double) (e * (blockSize / eventsPerInput)));

        const deduvave::ScopedAudioThread audioThread;   // the device's callback would mark it

        for (auto _ : state)
        {
            for (auto& b : buffers)
                b->copyFrom (events);   // what the previous blocks left for this one

            block.processBlock (audio, midi, values);
            buffers[0]->clearQuick();
            benchmark::DoNotOptimize (block.sum);
        }

        state.SetItemsProcessed (state.iterations() * numInputs * eventsPerInput);
    }
}

BENCHMARK (processBlockWithValueInputs);

BENCHMARK_MAIN();

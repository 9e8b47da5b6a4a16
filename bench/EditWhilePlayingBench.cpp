// The audio callback while the message thread edits: the player runs a 500-block project on
// the silent device at 64 samples / 48 kHz while 1000 random edits are made (blocks and wires
// added and removed, the 500-block project opened again, presets recalled, undo). Reported per
// round: the worst and the 99.9th-percentile callback durations, the longest wait for the
// graph's callback lock seen on the audio thread, and the callbacks in which an audio chain no
// edit touches (input -> Gain -> Gain -> output, fed a constant) came out silent: outside the
// reopenings of the project (silent_untouched, per edit silent_per_edit) and after them until the
// reopened project was rebuilt (silent_reopen). The rounds without edits run as long as the last
// round with edits, in alternation with them.

#include "BenchMain.h"
#include "BenchProject.h"
#include "BenchSilentDevice.h"
#include "devices/NullAudioDevice.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <vector>

namespace
{
using namespace deduvave;
using deduvave::bench::BenchProject;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int numBlocks = 500;
constexpr int numEdits = 1000;

double microseconds (Clock::duration d)
{
    return std::chrono::duration<double, std::micro> (d).count();
}

constexpr float chainInput = 0.5f, chainOutput = 0.125f;   // two Gains at 0.5

/** Stands between the device and the player: times every callback and, first, how long the
    graph's callback lock keeps the audio thread waiting (taken and released at once, so the
    measuring never holds it); feeds the untouched chain its constant and counts the callbacks
    it came out silent. Storage is made before the device starts. */
struct TimedCallback : juce::AudioIODeviceCallback
{
    TimedCallback (FullAudioProcessorPlayer& p, const juce::CriticalSection& lock) : player (p), graphLock (lock)
    {
        durations.resize (1 << 20);
        input.setSize (NullAudioDevice::numChannels, 8192);
        for (int c = 0; c < input.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (input.getWritePointer (c), chainInput, input.getNumSamples());
    }

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* out, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        const auto start = Clock::now();
        {
            const juce::ScopedLock sl (graphLock);
        }
        const auto wait = microseconds (Clock::now() - start);

        numSamples = std::min (numSamples, input.getNumSamples());
        player.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), input.getNumChannels(), out, numOuts, numSamples, context);

        if (! recording.load (std::memory_order_acquire))
            return;

        bool silent = numOuts > 0;
        for (int i = 0; i < numSamples && silent; ++i)
            silent = out[0][i] != chainOutput;

        if (silent)
            ++(reopening.load (std::memory_order_relaxed) ? silentReopen : silentUntouched);

        const auto n = count.load (std::memory_order_relaxed);
        if (n < (int) durations.size())
        {
            durations[(size_t) n] = microseconds (Clock::now() - start);
            count.store (n + 1, std::memory_order_release);
        }
        longestWait.store (std::max (longestWait.load (std::memory_order_relaxed), wait), std::memory_order_relaxed);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { player.audioDeviceAboutToStart (device); }
    void audioDeviceStopped() override                                  { player.audioDeviceStopped(); }

    FullAudioProcessorPlayer& player;
    const juce::CriticalSection& graphLock;
    juce::AudioBuffer<float> input;
    std::atomic<bool> reopening { false };
    std::atomic<int> silentUntouched { 0 }, silentReopen { 0 };
    std::vector<double> durations;
    std::atomic<int> count { 0 };
    std::atomic<double> longestWait { 0.0 };
    std::atomic<bool> recording { false };
};

/** The chain no edit touches, added to the project before it is saved. */
void addUntouchedChain (BenchProject& project)
{
    auto& graph = project.doc->getGraph();
    const auto in = project.addBlock ("Audio Input", { 0, -200 });
    const auto first = project.addBlock ("Gain", { 100, -200 });
    const auto second = project.addBlock ("Gain", { 200, -200 });
    const auto out = project.addBlock ("Audio Output", { 300, -200 });

    for (auto id : { first, second })
        if (auto* node = graph.getNodeForId (id))
            node->setProperty ("Level", 0.5, true);

    // Device nodes take their channels when prepared: as for a stereo device.
    graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    graph.rebuildNow();

    graph.addConnection ({ { in, 0 }, { first, 0 } });
    graph.addConnection ({ { first, 0 }, { second, 0 } });
    graph.addConnection ({ { second, 0 }, { out, 0 } });
}

bool isInChain (const GraphNode& node)
{
    const auto name = node.getProcessor()->getName();
    return name == "Audio Input" || name == "Audio Output" || name == "Gain";
}

/** The user at work: one random edit of the kinds a session makes, never of the chain. */
struct Editor
{
    Editor (BenchProject& p, TimedCallback& c) : project (p), callback (c)
    {
        // Kept here: opening the project again replaces the document's preset list.
        for (int i = 0; i < 2; ++i)
        {
            presets.add (project.doc->createXml());
            presetUuids.add (juce::Uuid().toString());
            project.addMerger ({ 10, 10 });   // the second preset differs by a block
        }

        snapshot = project.doc->createXml();
    }

    void edit()
    {
        auto& doc = *project.doc;
        auto& graph = doc.getGraph();
        juce::ReferenceCountedArray<GraphNode> nodes;
        for (auto* n : graph.getNodes())
            if (! isInChain (*n))
                nodes.add (n);
        const int kind = random.nextInt (100);

        // The chain sounds again once the reopened project's sequence runs.
        if (callback.reopening.load() && graph.getPendingChangeCount() == 0 && graph.isPreparedToRender())
            callback.reopening = false;

        if (kind % 20 == 0)
            snapshot = doc.createXml();   // what the next undo goes back to

        if (kind < 30 || nodes.size() < 4)
        {
            project.addMerger ({ random.nextInt (2000), random.nextInt (2000) });
        }
        else if (kind < 50)
        {
            graph.removeNode (nodes[random.nextInt (nodes.size())]->nodeID);
        }
        else if (kind < 75)
        {
            const auto from = nodes[random.nextInt (nodes.size())]->nodeID;
            const auto to = nodes[random.nextInt (nodes.size())]->nodeID;
            graph.addConnection (GraphConnection ({ from, 4096 }, { to, 4096 + random.nextInt (4) }));
        }
        else if (kind < 90)
        {
            std::vector<GraphConnection> wires;
            for (auto& c : graph.getConnections())
                if (! isInChain (*graph.getNodeForId (c.source.nodeID)) && ! isInChain (*graph.getNodeForId (c.destination.nodeID)))
                    wires.push_back (c);
            if (! wires.empty())
                graph.removeConnection (wires[(size_t) random.nextInt ((int) wires.size())]);
        }
        else if (kind < 95)
        {
            const auto which = random.nextInt (presets.size());
            doc.restoreFromXmlPreserving (*presets[which], presetUuids[which]);
        }
        else if (kind < 99)
        {
            doc.restoreFromXmlPreserving (*snapshot, {});
        }
        else
        {
            callback.reopening = true;
            if (doc.loadFrom (project.file, false, false).wasOk())
                doc.load();
        }
    }

    BenchProject& project;
    TimedCallback& callback;
    juce::Random random { 13 };
    std::unique_ptr<juce::XmlElement> snapshot;
    juce::OwnedArray<juce::XmlElement> presets;
    juce::StringArray presetUuids;
};

double lastEditSeconds = 5.0;

void editWhilePlaying (benchmark::State& state)
{
    const bool withEdits = state.range (0) != 0;
    BenchProject project ([] (BenchProject& p) { p.build (numBlocks); addUntouchedChain (p); });
    auto& doc = *project.doc;

    doc.getPlayer().setProcessor (&doc.getGraph());
    TimedCallback callback (doc.getPlayer(), doc.getGraph().getCallbackLock());
    Editor editor (project, callback);
    deduvave::bench::SilentDevice device (sampleRate, blockSize, callback);

    if (device.error.isNotEmpty())
    {
        state.SkipWithError (device.error.toRawUTF8());
        return;
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);   // prepared and rendering

    double seconds = 0.0;

    for (auto _ : state)
    {
        callback.recording = true;
        const auto start = Clock::now();

        if (withEdits)
        {
            for (int i = 0; i < numEdits; ++i)
            {
                editor.edit();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);   // rebuilds and notifications
            }

            lastEditSeconds = std::chrono::duration<double> (Clock::now() - start).count();
        }
        else
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (lastEditSeconds * 1000.0));
        }

        // The last edit's rebuild is part of the round.
        for (int i = 0; i < 1000 && doc.getGraph().getPendingChangeCount() > 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        callback.recording = false;
        seconds += std::chrono::duration<double> (Clock::now() - start).count();
    }

    device.stop();
    doc.getPlayer().setProcessor (nullptr);

    // The silent device keeps its pace whatever the message thread does: a round that made far
    // fewer callbacks than its length asks for measured a stalled device, not the callback.
    std::vector<double> d (callback.durations.begin(), callback.durations.begin() + callback.count.load());
    if (! deduvave::bench::reportCallbackDurations (state, d, seconds, sampleRate, blockSize))
        return;

    state.counters["lockwait_max_us"] = callback.longestWait.load();
    state.counters["blocks_after"] = doc.getGraph().getNumNodes();
    state.counters["silent_untouched"] = callback.silentUntouched.load();
    state.counters["silent_per_edit"] = withEdits ? callback.silentUntouched.load() / (double) numEdits : 0.0;
    state.counters["silent_reopen"] = callback.silentReopen.load();

    // The chain must have played: a round whose every callback was silent measured nothing.
    if (callback.silentUntouched.load() + callback.silentReopen.load() >= (int) d.size())
        state.SkipWithError ("the untouched chain never sounded");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
}

// Alternating rounds: edits, none, edits, none.
BENCHMARK (editWhilePlaying)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("EditWhilePlaying/edits:1/round:1");
BENCHMARK (editWhilePlaying)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("EditWhilePlaying/edits:0/round:1");
BENCHMARK (editWhilePlaying)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("EditWhilePlaying/edits:1/round:2");
BENCHMARK (editWhilePlaying)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("EditWhilePlaying/edits:0/round:2");

DEDUVAVE_BENCHMARK_MAIN()

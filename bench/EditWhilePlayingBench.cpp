// The audio callback while the message thread edits: the player runs a 500-block project on
// the silent device at 64 samples / 48 kHz while 1000 random edits are made (blocks and wires
// added and removed, the 500-block project opened again, presets recalled, undo). Reported per
// round: the worst and the 99.9th-percentile callback durations, and the longest wait for the
// graph's callback lock seen on the audio thread; the rounds without edits run as long as the
// last round with edits, in alternation with them.

#include "BenchMain.h"
#include "BenchProject.h"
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

/** Stands between the device and the player: times every callback and, first, how long the
    graph's callback lock keeps the audio thread waiting (taken and released at once, so the
    measuring never holds it). Storage is made before the device starts. */
struct TimedCallback : juce::AudioIODeviceCallback
{
    TimedCallback (FullAudioProcessorPlayer& p, const juce::CriticalSection& lock) : player (p), graphLock (lock)
    {
        durations.resize (1 << 20);
    }

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIns, float* const* out, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        const auto start = Clock::now();
        {
            const juce::ScopedLock sl (graphLock);
        }
        const auto wait = microseconds (Clock::now() - start);

        player.audioDeviceIOCallbackWithContext (in, numIns, out, numOuts, numSamples, context);

        if (! recording.load (std::memory_order_acquire))
            return;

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
    std::vector<double> durations;
    std::atomic<int> count { 0 };
    std::atomic<double> longestWait { 0.0 };
    std::atomic<bool> recording { false };
};

/** The user at work: one random edit of the kinds a session makes. */
struct Editor
{
    explicit Editor (BenchProject& p) : project (p)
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
        const auto& nodes = graph.getNodes();
        const int kind = random.nextInt (100);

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
            const auto wires = graph.getConnections();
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
        else if (doc.loadFrom (project.file, false, false).wasOk())
        {
            doc.load();
        }
    }

    BenchProject& project;
    juce::Random random { 13 };
    std::unique_ptr<juce::XmlElement> snapshot;
    juce::OwnedArray<juce::XmlElement> presets;
    juce::StringArray presetUuids;
};

double lastEditSeconds = 5.0;

void editWhilePlaying (benchmark::State& state)
{
    const bool withEdits = state.range (0) != 0;
    BenchProject project (numBlocks);
    auto& doc = *project.doc;
    Editor editor (project);

    doc.getPlayer().setProcessor (&doc.getGraph());
    TimedCallback callback (doc.getPlayer(), doc.getGraph().getCallbackLock());
    NullAudioDevice device (NullAudioDevice::deviceName, NullAudioDevice::deviceName);
    juce::BigInteger channels;
    channels.setRange (0, NullAudioDevice::numChannels, true);

    if (const auto error = device.open (channels, channels, sampleRate, blockSize); error.isNotEmpty())
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    device.start (&callback);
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

        callback.recording = false;
        seconds += std::chrono::duration<double> (Clock::now() - start).count();
    }

    device.stop();
    device.close();
    doc.getPlayer().setProcessor (nullptr);

    std::vector<double> d (callback.durations.begin(), callback.durations.begin() + callback.count.load());

    // The silent device keeps its pace whatever the message thread does: a round that made far
    // fewer callbacks than its length asks for measured a stalled device, not the callback.
    if ((double) d.size() < 0.5 * seconds * sampleRate / blockSize)
    {
        state.SkipWithError ("the device made too few callbacks");
        return;
    }

    std::sort (d.begin(), d.end());
    const auto percentile = [&d] (double p) { return d[std::min (d.size() - 1, (size_t) (p * (double) d.size()))]; };
    state.counters["callbacks"] = (double) d.size();
    state.counters["worst_us"] = d.back();
    state.counters["p999_us"] = percentile (0.999);
    state.counters["median_us"] = percentile (0.5);
    state.counters["lockwait_max_us"] = callback.longestWait.load();
    state.counters["deadline_us"] = 1.0e6 * blockSize / sampleRate;
    state.counters["blocks_after"] = doc.getGraph().getNumNodes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
}

// Alternating rounds: edits, none, edits, none.
BENCHMARK (editWhilePlaying)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("EditWhilePlaying/edits:1/round:1");
BENCHMARK (editWhilePlaying)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("EditWhilePlaying/edits:0/round:1");
BENCHMARK (editWhilePlaying)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("EditWhilePlaying/edits:1/round:2");
BENCHMARK (editWhilePlaying)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("EditWhilePlaying/edits:0/round:2");

DEDUVAVE_BENCHMARK_MAIN()

/*
 * Plays a sine through real installed plug-ins hosted in the graph and compares its level before
 * and after. Each test hands a format name and a file or identifier to one helper, which scans it
 * out of process, creates an instance, wires it between device nodes, runs the harness and returns
 * two RMS values. A test is skipped when its plug-in is not installed. A step that fails inside
 * the helper records a test failure and returns two zeros, so the caller's own checks still run
 * afterwards.
 */
#include "app/ExAudioPluginFormatManager.h"
#include "app/OutOfProcessScanner.h"
#include "engine/graph/AudioGraphIOProcessor.h"
#include "support/GraphHarness.h"
#include "support/Installed.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace deduvave;
using namespace deduvave::test;

namespace hosted_plugin_audio_test
{

namespace
{
juce::AudioPluginFormat* formatNamed (ExAudioPluginFormatManager& formats, const juce::String& name)
{
    for (auto* f : formats.getFormats())
        if (f->getName() == name)
            return f;
    return nullptr;
}

double rms (const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];
    // The size is compared before the unsigned subtraction, so a start at or past the end gives 0
    // instead of a wrapped count or a division by zero.
    return samples.size() > from ? std::sqrt (sum / (double) (samples.size() - from)) : 0.0;
}

/** Finds the plug-in as a scan does (in a child process), then plays a 440 Hz sine through it:
    audio input -> plug-in -> audio output. Returns input and output RMS of channel 0 after the
    first 100 ms. */
std::pair<double, double> playThrough (const juce::String& formatName, const juce::String& fileOrIdentifier)
{
    ExAudioPluginFormatManager formats;
    formats.registerFormats (nullptr);
    auto* format = formatNamed (formats, formatName);
    EXPECT_NE (format, nullptr);
    // EXPECT only records the failure, and ASSERT cannot be used in a function that returns a
    // value, so the early return has to be written out.
    if (format == nullptr)
        return {};

    juce::KnownPluginList list;
    auto& scanner = formats.useOutOfProcessScanning (list);
    scanner.setTimeoutMs (30000);
    juce::OwnedArray<juce::PluginDescription> found;
    format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), true, false);
    list.scanAndAddFile (fileOrIdentifier, false, found, *format);
    EXPECT_EQ (found.size(), 1) << fileOrIdentifier;
    if (found.isEmpty())
        return {};

    juce::String error;
    auto instance = formats.createPluginInstance (*found[0], 48000.0, 256, error);
    EXPECT_NE (instance, nullptr) << error;
    if (instance == nullptr)
        return {};

    GraphHarness h ({ 48000.0, 256 });
    auto& in = h.addDevice (AudioGraphIOProcessor::audioInputNode);
    // The reference is taken before the move: afterwards the pointer is empty, but the connections
    // still need the processor.
    auto& plugin = *instance;
    h.graph.addNode (std::move (instance));
    auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
    EXPECT_TRUE (h.connect (in, 0, plugin, 0));
    EXPECT_TRUE (h.connect (plugin, 0, out, 0));

    h.input = [] (int, juce::int64 sample) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) sample / 48000.0); };
    h.prepare();
    h.run (100);

    std::vector<float> input;
    for (juce::int64 i = 0; i < h.samplesRun; ++i)
        input.push_back (h.input (0, i));

    // 4800 samples at 48 kHz are the 100 ms left out. The input is computed again from the same
    // function, not recorded during the run.
    return { rms (input, 4800), rms (h.output[0], 4800) };
}
}

TEST (HostedPluginAudio, Vst3PluginProcessesAudioInTheGraph)
{
    const juce::File bundle ("/usr/lib/vst3/ZamAutoSat.vst3");
    DEDUVAVE_SKIP_UNLESS_INSTALLED (bundle.isDirectory(), "zam-plugins is not installed")

    const auto [inputRms, outputRms] = playThrough ("VST3", bundle.getFullPathName());
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt (2), which is 0.3536.
    EXPECT_NEAR (inputRms, 0.3536, 0.01);
    EXPECT_GT (outputRms, 0.1 * inputRms) << "the plug-in's audio reaches the output";
    EXPECT_TRUE (std::isfinite (outputRms));
}

TEST (HostedPluginAudio, Lv2PluginProcessesAudioInTheGraph)
{
    DEDUVAVE_SKIP_UNLESS_INSTALLED (juce::File ("/usr/lib/lv2/eg-amp.lv2").isDirectory(), "lv2-examples is not installed")

    // eg-amp at its default gain of 0 dB passes the sine unchanged.
    const auto [inputRms, outputRms] = playThrough ("LV2", "http://lv2plug.in/plugins/eg-amp");
    EXPECT_NEAR (outputRms, inputRms, 0.001);
}

} // namespace hosted_plugin_audio_test

// The part of scripts/plugin-soak the program has no command line for: opens a project through
// the real document and plug-in formats, changes every parameter of its hosted plug-ins, plays
// the graph for a while, saves it, reopens what it saved and checks the values came back.
//
//   deduvave_soak_driver <project> <saved project> [seconds]
//
// Prints one line per hosted block: "changed N, kept M" and what differed. Exit status 0 when it
// got through (what a plug-in did not keep is reported, not a failure), 2 when a project did
// not open or save, 1 on wrong use. A crash here is a crash of ours or a plug-in's: the soak
// tells them apart by what the scan said of the plug-in.
#include "app/ExAudioPluginFormatManager.h"
#include "document/GraphHolderDocument.h"
#include "document/PluginWindowHost.h"
#include "engine/threads/ThreadChecks.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using namespace deduvave;

/** No windows: the driver runs without opening editors. */
struct NoWindows final : PluginWindowHost
{
    juce::Component* getOrCreateWindowFor (GraphNode&, PluginGUIType) override    { return nullptr; }
    void removePluginEditor (NodeID) override {}
    bool closeAnyOpenPluginWindows (bool) override                                { return false; }
    void closeNormalOrGenericWindowOf (NodeID) override {}
    void showAlert (const juce::String& title, const juce::String& message) override
    {
        std::printf ("alert: %s: %s\n", title.toRawUTF8(), message.toRawUTF8());
    }
    void askToTrustScripts (const juce::String&, std::function<void (bool)> answer) override   { answer (false); }
};

struct Driver
{
    juce::File folder = juce::File::createTempFile ("soak-driver");
    juce::ApplicationProperties settings;
    ExAudioPluginFormatManager formats;
    NoWindows windows;

    Driver()
    {
        folder.createDirectory();
        juce::PropertiesFile::Options options;
        options.applicationName = "SoakDriver";
        options.filenameSuffix = "settings";
        options.folderName = folder.getFullPathName();
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        settings.setStorageParameters (options);
        formats.registerFormats (&settings);
    }

    ~Driver()
    {
        settings.closeFiles();
        folder.deleteRecursively();
    }

    std::unique_ptr<GraphHolderDocument> open (const juce::File& file)
    {
        auto doc = std::make_unique<GraphHolderDocument> (formats, nullptr, settings);
        doc->setPluginWindowHost (&windows);
        auto result = doc->loadFrom (file, false, false);

        if (result.wasOk())
            result = doc->load();

        if (result.failed())
        {
            std::printf ("could not open %s: %s\n", file.getFullPathName().toRawUTF8(), result.getErrorMessage().toRawUTF8());
            return {};
        }

        // What the open posts (the canvas's sync, the editors' keys) runs as the program would run it.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        for (const auto& problem : doc->getLastLoadProblems())
            std::printf ("load problem: %s\n", problem.toRawUTF8());

        return doc;
    }
};

/** Noise into the device inputs for the time given, as a device would run the graph. */
void play (GraphHolderDocument& doc, double seconds)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto& graph = doc.getGraph();
    graph.setPlayConfigDetails (2, 2, rate, block);
    graph.prepareToPlay (rate, block);
    graph.rebuildNow();

    juce::AudioBuffer<float> audio (2, block);
    juce::Random random (1);

    for (int n = 0; n < (int) (seconds * rate / block); ++n)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                audio.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

        juce::MidiBuffer midi;
        const ScopedAudioThread audioThread;
        graph.processBlock (audio, midi);
    }

    graph.releaseResources();
}

std::vector<GraphNode*> hostedNodes (GraphHolderDocument& doc)
{
    std::vector<GraphNode*> nodes;

    for (auto* node : doc.getGraph().getNodes())
        if (node->isHostedPlugin())
            nodes.push_back (node);

    return nodes;
}

/** Moves each parameter away from where it is (a discrete one by a step), as a user would. The
    values each parameter took, in order. */
std::vector<float> change (juce::AudioProcessor& processor)
{
    std::vector<float> taken;

    for (auto* parameter : processor.getParameters())
    {
        const auto steps = parameter->getNumSteps();
        const auto step = steps > 1 && steps < 1000 ? 1.0f / (float) (steps - 1) : 0.37f;
        const auto now = parameter->getValue();
        const auto wanted = now + step <= 1.0f ? now + step : now - step;
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, wanted));
        taken.push_back (parameter->getValue());
    }

    return taken;
}
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "use: %s <project> <saved project> [seconds]\n", argv[0]);
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File input (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const double seconds = argc > 3 ? std::atof (argv[3]) : 2.0;

    Driver driver;
    std::vector<std::vector<float>> changed;
    {
        auto doc = driver.open (input);
        if (doc == nullptr)
            return 2;

        for (auto* node : hostedNodes (*doc))
            changed.push_back (change (*node->getProcessor()));

        play (*doc, seconds);

        if (const auto saved = doc->saveDocument (output); saved.failed())
        {
            std::printf ("could not save: %s\n", saved.getErrorMessage().toRawUTF8());
            return 2;
        }
    }

    auto reopened = driver.open (output);
    if (reopened == nullptr)
        return 2;

    const auto nodes = hostedNodes (*reopened);
    if (nodes.size() != changed.size())
    {
        std::printf ("reopened with %d hosted blocks, saved with %d\n", (int) nodes.size(), (int) changed.size());
        return 2;
    }

    for (size_t k = 0; k < nodes.size(); ++k)
    {
        auto& processor = *nodes[k]->getProcessor();
        const auto& parameters = processor.getParameters();
        int kept = 0;
        juce::StringArray differing;

        for (int i = 0; i < parameters.size() && i < (int) changed[k].size(); ++i)
        {
            const auto value = parameters[i]->getValue();

            if (std::abs (value - changed[k][(size_t) i]) <= 1.0e-3f)
                ++kept;
            else if (differing.size() < 4)
                differing.add (parameters[i]->getName (40) + " " + juce::String (changed[k][(size_t) i], 3) + " -> " + juce::String (value, 3));
        }

        std::printf ("%s: changed %d, kept %d%s%s\n", processor.getName().toRawUTF8(), (int) changed[k].size(), kept,
                     differing.isEmpty() ? "" : "; differing: ", differing.joinIntoString (", ").toRawUTF8());
    }

    play (*reopened, seconds / 2);
    return 0;
}

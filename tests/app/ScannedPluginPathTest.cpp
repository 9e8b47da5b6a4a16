// A plug-in found by a scan in "Available Plugins" is offered in the main window's Blocks
// menu and block picker at once; chosen from the menu bar it lands on the canvas and plays.
#include "app/BlocksManager.h"
#include "ui/structure/BlocksMenu.h"
#include "app/OpenerRecorder.h"
#include "app/OutOfProcessScanner.h"
#include "app/PluginScanner.h"
#include "engine/graph/AudioGraphIOProcessor.h"
#include "MainWindowRig.h"
#include "support/GraphHarness.h"
#include "support/Installed.h"

#include <cmath>

namespace deduvave::test::scanned_plugin_path_test
{

namespace
{
    /** The id of the item of that text in the menu or its submenus, with the path to it. */
    int findScannedItem (const juce::PopupMenu& menu, const juce::String& text, juce::StringArray& path)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();
            if (item.subMenu != nullptr)
            {
                path.add (item.text);
                if (const auto id = findScannedItem (*item.subMenu, text, path))
                    return id;
                path.removeRange (path.size() - 1, 1);
            }
            else if (item.text == text)
            {
                return item.itemID;
            }
        }
        return 0;
    }

    double rmsFrom (const juce::AudioBuffer<float>& buffer, int channel)
    {
        return (double) buffer.getRMSLevel (channel, 0, buffer.getNumSamples());
    }
}

TEST (DesktopScannedPlugin, AScannedPluginIsInTheBlocksMenuAndPlaysFromTheCanvas)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    const juce::File installed ("/usr/lib/vst3/ZamAutoSat.vst3");
    DEDUVAVE_SKIP_UNLESS_INSTALLED (installed.isDirectory(), "zam-plugins is not installed")

    // The folder the user scans: a link to one installed plug-in.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-scanned-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (installed.createSymbolicLink (folder.getChildFile (installed.getFileName()), true));

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& window = *rig.window;
    window.loadPlugins();   // the start-up's known list: blocks and ports, nothing hosted yet
    deliverPendingMessages();
    juce::StringArray path;
    ASSERT_EQ (findScannedItem (window.getMenuForIndex (2, {}), "ZamAutoSat (VST3)", path), 0);

    // ctrl+P: "Available Plugins"; its options menu starts the VST3 scan of the chosen folder.
    EXPECT_TRUE (rig.key (MainWindowRig::ctrl ('p')));
    ASSERT_TRUE (pumpUntil ([&] { return window.getPluginListWindow() != nullptr && window.getPluginListWindow()->isShowing(); }));
    auto& manager = window.getPluginListWindow()->getManager();
    manager.getOutOfProcessScanner().setTimeoutMs (30000);
    const auto options = manager.createOptionsMenu();
    const juce::PopupMenu::Item* scanItem = nullptr;
    for (juce::PopupMenu::MenuItemIterator it (options, true); it.next();)
        if (it.getItem().text == "Scan for new or updated VST3 plug-ins")
            scanItem = &it.getItem();
    ASSERT_NE (scanItem, nullptr);
    scanItem->action();
    deliverPendingMessages();
    auto* scanner = manager.getScanner();
    ASSERT_NE (scanner, nullptr);
    ASSERT_NE (scanner->getPathChooser(), nullptr);
    scanner->getFolderList()->setPath (juce::FileSearchPath (folder.getFullPathName()));
    UserInput::clickCentre (*buttonNamed (*scanner->getPathChooser(), "Scan"));
    ASSERT_TRUE (pumpUntil ([&] { return manager.getScanner() == nullptr; }, 60000, 10)) << "the scan did not end";
    deliverPendingMessages();
    rig.screenshot ("plugin-manager-scanned", window.getPluginListWindow());

    // The scan sums up what it found; the user reads it and clicks "OK".
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000)) << "no summary";
    EXPECT_EQ (alertMessage (*currentAlert()), "Scanned 1 file: the list holds 1 VST3 plug-in (1 new).");
    rig.screenshot ("plugin-scan-summary-in-window", currentAlert());
    UserInput::clickCentre (*buttonNamed (*currentAlert(), "OK"));
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() == nullptr; }, 5000));

    // The Blocks menu offers it under "External" and its maker, the block picker lists it.
    path.clear();
    const auto itemId = findScannedItem (window.getMenuForIndex (2, {}), "ZamAutoSat (VST3)", path);
    ASSERT_NE (itemId, 0) << "not in the Blocks menu";
    ASSERT_GE (path.size(), 2);
    EXPECT_EQ (path[0], "External");
    bool inPicker = false;
    for (auto& row : window.getWorkspace()->getBlocksPicker().blockListModel->getRows())
        inPicker = inPicker || (row.name == "ZamAutoSat" && row.pluginFormatName == "VST3");
    EXPECT_TRUE (inPicker) << "not in the block picker";

    // The user opens the Blocks menu from the menu bar (alt+B) and chooses it.
    window.getPluginListWindow()->closeButtonPressed();
    deliverPendingMessages();
    EXPECT_TRUE (rig.key (juce::KeyPress ('b', juce::ModifierKeys::altModifier, 0)));
    ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; })) << "no menu opened";
    auto* popup = juce::Component::getCurrentlyModalComponent();
    rig.screenshot ("blocks-menu-after-scan", popup);
    // Submenus of a bare X server close when focus wanders: the menu ends with the item's id,
    // which the menu bar hands to the window as a click on the item would.
    const int before = rig.numBlocks();
    popup->exitModalState (itemId);
    ASSERT_TRUE (pumpUntil ([&] { return rig.numBlocks() == before + 1; }, 20000)) << "no block added";

    AudioProcessorGraph::Node* plugin = nullptr;
    AudioProcessorGraph::Node *input = nullptr, *output = nullptr;
    auto& graph = rig.document().getGraph();
    for (auto* node : graph.getNodes())
    {
        if (node->getProcessor()->getName() == "ZamAutoSat")
            plugin = node;
        if (auto* io = dynamic_cast<AudioGraphIOProcessor*> (node->getProcessor()))
        {
            if (io->getType() == AudioGraphIOProcessor::audioInputNode)
                input = node;
            if (io->getType() == AudioGraphIOProcessor::audioOutputNode)
                output = node;
        }
    }
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (input != nullptr && output != nullptr) << "the example has audio in and out";
    rig.canvas().updateComponents (-1);
    deliverPendingMessages();
    EXPECT_NE (rig.canvas().findBlock (plugin->nodeID), nullptr) << "not on the canvas";
    rig.screenshot ("scanned-plugin-on-canvas");

    // Audio in -> the plug-in -> audio out, and nothing else into the output: a sine comes out.
    window.getDeviceManager().removeAudioCallback (&rig.document().getPlayer());
    for (auto& c : graph.getConnections())
        if (c.destination.nodeID == output->nodeID)
            graph.removeConnection (c);
    ASSERT_TRUE (graph.addConnection ({ { input->nodeID, 0 }, { plugin->nodeID, 0 } }));
    ASSERT_TRUE (graph.addConnection ({ { plugin->nodeID, 0 }, { output->nodeID, 0 } }));
    graph.setPlayConfigDetails (2, 2, 48000.0, 256);
    graph.prepareToPlay (48000.0, 256);
    graph.rebuildNow();

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    juce::int64 sample = 0;
    double inputRms = 0.0, outputRms = 0.0, unwiredRms = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < audio.getNumSamples(); ++i, ++sample)
        {
            audio.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) sample / 48000.0));
            audio.setSample (1, i, 0.0f);
        }
        const auto in = rmsFrom (audio, 0);
        midi.clear();
        GraphHarness::render (graph, audio, midi);
        if (block >= 20)   // past the plug-in's start
        {
            inputRms += in;
            outputRms += rmsFrom (audio, 0);
            unwiredRms += rmsFrom (audio, 1);
        }
    }
    EXPECT_GT (outputRms, 0.1 * inputRms) << "the plug-in's audio reaches the output";
    EXPECT_TRUE (std::isfinite (outputRms));
    EXPECT_EQ (unwiredRms, 0.0) << "only the wired channel carries sound";

    graph.releaseResources();
    folder.deleteRecursively();
}

} // namespace deduvave::test

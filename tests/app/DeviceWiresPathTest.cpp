// Wires of the audio device nodes while the device under them changes: channels switched off
// and on, the device closed, the project opened again on a device with fewer channels. A wire
// whose pin is gone is not drawn; it comes back with its pin.
#include "app/MainHostWindow.h"
#include "app/UserPathRig.h"
#include "ui/structure/ConnectorComponent.h"
#include "devices/TickBoxListBox.h"
#include "ui/workspace/SettingsSidePanel.h"
#include "support/ComponentSearch.h"

#include <set>

namespace deduvave::test
{

namespace
{
    /** A project written by hand: the audio input's two channels each through a gain into the
        audio output, and the MIDI input into the MIDI output. */
    juce::String wiredDeviceProject (int orientation, bool compact, const juce::String& moreWires = {})
    {
        auto filter = [compact] (int uid, int x, int y, const char* name, const char* format, const char* category)
        {
            return juce::String ("<FILTER xAsInt=\"") + juce::String (x) + "\" yAsInt=\"" + juce::String (y)
                 + "\" uid=\"" + juce::String (uid) + "\" uuid=\"" + juce::String::toHexString (0x1000 + uid).paddedLeft ('0', 32)
                 + "\" compactView=\"" + (compact ? "1" : "0") + "\" parentMacro=\"0\"><PLUGIN name=\"" + name + "\" format=\"" + format
                 + "\" category=\"" + category + "\" manufacturer=\"Deduvave\" version=\"1.5.3\" file=\"" + (juce::String (format) == "I/O" ? "" : name)
                 + "\" uniqueId=\"0\" isInstrument=\"0\" numInputs=\"0\" numOutputs=\"0\"/></FILTER>\n";
        };
        auto wire = [] (int from, int fromChannel, int to, int toChannel)
        {
            return "<CONNECTION srcFilter=\"" + juce::String (from) + "\" srcChannel=\"" + juce::String (fromChannel)
                 + "\" dstFilter=\"" + juce::String (to) + "\" dstChannel=\"" + juce::String (toChannel)
                 + "\" colour=\"ff66aa66\" tension=\"0\"/>\n";
        };
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH processingEnabled=\"1\" bpm=\"120.0\" orientation=\""
             + juce::String (orientation) + "\">\n"
             + filter (1, 200, 40, "Audio Input", "I/O", "Audio Input")
             + filter (2, 100, 220, "Gain", "Internal", "Audio")
             + filter (3, 360, 220, "Gain", "Internal", "Audio")
             + filter (4, 200, 420, "Audio Output", "I/O", "Audio Output")
             + filter (5, 600, 40, "MIDI Input (aggregated)", "I/O", "MIDI Input")
             + filter (6, 600, 420, "MIDI Output (aggregated)", "I/O", "MIDI Output")
             + wire (1, 0, 2, 0) + wire (1, 1, 3, 0) + wire (2, 0, 4, 0) + wire (3, 0, 4, 1)
             + wire (5, (int) midiSignal, 6, (int) midiSignal)
             + moreWires + "</FILTERGRAPH>\n";
    }

    /** Every wire of a project file as "from:pin>to:pin colour". */
    std::set<juce::String> wiresInFile (const juce::File& file)
    {
        std::set<juce::String> wires;
        if (const auto xml = juce::parseXML (file))
            for (auto* e : xml->getChildWithTagNameIterator ("CONNECTION"))
                wires.insert (e->getStringAttribute ("srcFilter") + ":" + e->getStringAttribute ("srcChannel") + ">"
                              + e->getStringAttribute ("dstFilter") + ":" + e->getStringAttribute ("dstChannel") + " "
                              + juce::String::toHexString ((juce::int64) juce::Colour::fromString (e->getStringAttribute ("colour")).getARGB()));
        return wires;
    }
}

/** What the canvas shows of the audio device nodes at one moment. */
struct ShownDeviceWires
{
    int inputPins = -1, outputPins = -1, visibleWires = 0, wiresOffCanvas = 0;
};

ShownDeviceWires lookAtDeviceWires (MainHostWindow& window)
{
    pumpMessages (10);
    deliverPendingMessages();
    ShownDeviceWires shown;
    auto* canvas = window.getCanvas();
    for (auto* node : window.getDocument()->getGraph().getNodes())
        if (auto* block = canvas->findBlock (node->nodeID))
        {
            if (node->getProcessor()->getName() == "Audio Input")
                shown.inputPins = block->getPins().size();
            else if (node->getProcessor()->getName() == "Audio Output")
                shown.outputPins = block->getPins().size();
        }
    for (auto* wire : allOf<ConnectorComponent> (*canvas))
        if (wire->isVisible())
        {
            ++shown.visibleWires;
            if (! canvas->getLocalBounds().contains (wire->getDrawnArea().translated (wire->getX(), wire->getY())))
                ++shown.wiresOffCanvas;
        }
    return shown;
}

/** Checks what the canvas shows of the audio device nodes, none of it off the canvas, and
    keeps a picture of the window under that name. */
void expectDeviceWiresShown (MainHostWindow& window, const juce::String& picture, ShownDeviceWires expected)
{
    // The nodes hear of the device by a posted message, and a device may still be opening its
    // channels (a JACK client registers its ports): what the canvas shows is awaited.
    ShownDeviceWires shown;
    pumpUntil ([&]
    {
        shown = lookAtDeviceWires (window);
        return shown.inputPins == expected.inputPins && shown.outputPins == expected.outputPins
            && shown.visibleWires == expected.visibleWires;
    }, 10000);
    EXPECT_EQ (shown.inputPins, expected.inputPins) << picture;
    EXPECT_EQ (shown.outputPins, expected.outputPins) << picture;
    EXPECT_EQ (shown.visibleWires, expected.visibleWires) << picture;
    EXPECT_EQ (shown.wiresOffCanvas, 0) << picture;
    EXPECT_TRUE (writePng (window.createComponentSnapshot (window.getLocalBounds()),
                           getPictureFolder().getChildFile (picture + ".png")));
}

/** The user switches the audio device's channels off and on in the "Settings" panel and by
    the device setup while a project with wired audio device nodes is open, in both
    orientations, full and compact: the nodes' pins follow the channels at once, a wire whose
    pin went is not drawn, it comes back with its pin, and no wire ever runs off the canvas.
    Then the project is opened again on a device without inputs. */
TEST (DesktopDeviceWires, PinsFollowTheDeviceChannelsAndTheirWiresGoAndComeBack)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    for (const auto& [orientation, compact] : { std::pair (0, false), std::pair (1, false), std::pair (0, true), std::pair (1, true) })
    {
        SCOPED_TRACE (juce::String (orientation == 0 ? "vertical" : "horizontal") + (compact ? ", compact" : ""));
        // Settings of their own: the channels chosen below are kept for the next start.
        TempSettings settings;
        const auto name = "devices-" + juce::String (orientation) + (compact ? "-compact" : "");
        const auto project = settings.folder.getChildFile (name + ".ndg");
        ASSERT_TRUE (project.replaceWithText (wiredDeviceProject (orientation, compact)));
        MainHostWindow window (settings.settings);
        window.setPermissions();
        window.attachWorkspace();
        ASSERT_TRUE (window.openProject (project, false).wasOk());
        window.setBounds (20, 20, 1100, 720);
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
        auto& devices = window.getDeviceManager();
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        ASSERT_EQ (devices.getCurrentAudioDevice()->getInputChannelNames().size(), 2) << "the silent device has two of each";

        auto look = [&] (const juce::String& step, ShownDeviceWires expected)
        {
            expectDeviceWiresShown (window, "device-wires-" + name + "-" + step, expected);
        };
        look ("1-opened", { 2, 2, 5 });

        // In the "Settings" panel the input pair is ticked off: the input node has no pins,
        // and the wires from them are not drawn.
        window.getWorkspace()->showSidePanel (true, false);
        auto& settingsPanel = window.getWorkspace()->getSettingsPanel();
        ASSERT_TRUE (pumpUntil ([&] { return settingsPanel.isPanelShowing() && settingsPanel.getX() == 0; }, 3000));
        TickBoxListBox* inputPairs = nullptr;
        auto findInputPairs = [&]
        {
            // The panel rebuilds its lists when it hears of the device (a posted message).
            // The audio channel lists come before the MIDI ones, inputs below outputs; the
            // pair's name is the device's own.
            auto& selector = dynamic_cast<SettingsSidePanel&> (settingsPanel).getDeviceSelector();
            std::vector<TickBoxListBox*> channelLists;
            for (auto* list : allOf<TickBoxListBox> (settingsPanel))
                if (list->isShowing() && ! list->getItems().isEmpty()
                    && list != selector.getMidiInputsList() && list != selector.getMidiOutputsList())
                    channelLists.push_back (list);
            inputPairs = channelLists.size() == 2 ? std::max (channelLists[0], channelLists[1], [] (auto* a, auto* b) { return a->getY() < b->getY(); })
                                                  : nullptr;
            return inputPairs != nullptr;
        };
        ASSERT_TRUE (pumpUntil (findInputPairs, 3000));
        const auto tick = inputPairs->getRowHeight() / 2;
        UserInput::click (*inputPairs, { tick, tick });
        ASSERT_TRUE (pumpUntil ([&] { return devices.getAudioDeviceSetup().inputChannels.isZero(); }, 10000));
        look ("2-inputs-off", { 0, 2, 3 });
        window.getWorkspace()->showSidePanel (true, true);
        ASSERT_TRUE (pumpUntil ([&] { return settingsPanel.getRight() <= 0; }, 3000));

        // One input and the second output only: one pin each, one wire on each side.
        auto setup = devices.getAudioDeviceSetup();
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels.clear();
        setup.inputChannels.setBit (0);
        setup.outputChannels.clear();
        setup.outputChannels.setBit (1);
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
        look ("3-one-each", { 1, 1, 3 });

        // The device closed and opened again with everything: every wire is back.
        devices.closeAudioDevice();
        setup.inputChannels.setRange (0, 2, true);
        setup.outputChannels.setRange (0, 2, true);
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
        look ("4-all-back", { 2, 2, 5 });

        // Opened again while the device has no inputs.
        setup.inputChannels.clear();
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
        ASSERT_TRUE (window.openProject (project, false).wasOk());
        ShownDeviceWires reopened;
        pumpUntil ([&] { reopened = lookAtDeviceWires (window); return reopened.inputPins == 0; }, 10000);
        EXPECT_EQ (reopened.inputPins, 0);
        EXPECT_EQ (reopened.wiresOffCanvas, 0);
        window.tryToQuitApplication (false);
    }
}

/** A project made on a bigger interface, opened while the silent device offers one output
    channel: the wires of the channels it lacks are not drawn and none runs off the canvas;
    ctrl+S writes every wire back; the second output switched on brings its wire onto the
    canvas and into the graph; and the project saved again still holds all of them. */
TEST (DesktopDeviceWires, WiresOfChannelsAbsentAtOpenWaitForThem)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TempSettings settings;
    juce::String moreWires;
    for (int channel = 2; channel < 8; ++channel)   // the second Gain into outputs 3 to 8
        moreWires << "<CONNECTION srcFilter=\"3\" srcChannel=\"0\" dstFilter=\"4\" dstChannel=\"" << channel
                  << "\" colour=\"ff" << juce::String::toHexString (0x203040 * channel).getLastCharacters (6) << "\" tension=\"0\"/>\n";
    moreWires << "<CONNECTION srcFilter=\"1\" srcChannel=\"5\" dstFilter=\"2\" dstChannel=\"0\" colour=\"ffcc8844\" tension=\"0\"/>\n";
    const auto project = settings.folder.getChildFile ("made-on-eight.ndg");
    ASSERT_TRUE (project.replaceWithText (wiredDeviceProject (0, false, moreWires)));
    const auto written = wiresInFile (project);
    ASSERT_EQ (written.size(), 12u);

    MainHostWindow window (settings.settings);
    window.setPermissions();
    window.attachWorkspace();
    auto& devices = window.getDeviceManager();
    auto setup = devices.getAudioDeviceSetup();
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange (0, 2, true);
    setup.outputChannels.clear();
    setup.outputChannels.setBit (0);
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");

    ASSERT_TRUE (window.openProject (project, false).wasOk());
    window.setBounds (20, 20, 1100, 720);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    EXPECT_TRUE (window.getDocument()->getLastLoadProblems().isEmpty())
        << window.getDocument()->getLastLoadProblems().joinIntoString ("\n");
    EXPECT_EQ (window.getDocument()->getGraph().getConnections().size(), 12u);

    auto look = [&] (const juce::String& step, ShownDeviceWires expected)
    {
        expectDeviceWiresShown (window, "device-wires-absent-at-open-" + step, expected);
    };
    // Drawn: both inputs into their Gains, the first Gain into output 1, the MIDI pair.
    look ("1-opened-one-output", { 2, 1, 4 });

    // The user saves with ctrl+S: the file holds every wire it held.
    window.getDocument()->changed();
    UserInput::key (*window.getWorkspace(), juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0));
    ASSERT_TRUE (pumpUntil ([&] { return ! window.getDocument()->hasChangedSinceSaved(); }));
    EXPECT_EQ (wiresInFile (project), written);

    // The second output switched on: its pin comes with the second Gain's wire.
    setup.outputChannels.setRange (0, 2, true);
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
    look ("2-both-outputs", { 2, 2, 5 });
    EXPECT_EQ (window.getDocument()->getGraph().getConnections().size(), 12u);

    window.getDocument()->changed();
    UserInput::key (*window.getWorkspace(), juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0));
    ASSERT_TRUE (pumpUntil ([&] { return ! window.getDocument()->hasChangedSinceSaved(); }));
    EXPECT_EQ (wiresInFile (project), written);
    window.tryToQuitApplication (false);
}

} // namespace deduvave::test

#pragma once

#include "app/DeviceNodeBinder.h"
#include "app/MainHostWindow.h"
#include "devices/VirtualMidiBackend.h"
#include "support/GraphHarness.h"
#include "support/UserInput.h"
#include "look/LookTestSupport.h"
#include "ui/structure/EditsFixture.h"
#include "ui/structure/CanvasRig.h"
#include "support/BuildFolders.h"

#include <atomic>
#include <functional>
#include <set>

namespace deduvave::test
{

/** Where the user presses a pin on the canvas: on its part inside the block (a pin sits on
    the block's edge). */
inline juce::Point<int> pinPressPoint (StructurePanel& canvas, NodeID id, int channel, bool isInput)
{
    if (auto* block = canvas.findBlock (id))
        for (auto* p : block->getPins())
            if (p->isInput == isInput && p->pin.channelIndex == channel)
            {
                auto point = canvas.getLocalPoint (p, p->getMarkArea().getCentre());
                const auto inward = block->getBounds().getCentre().y > point.y ? 1 : -1;
                while (! block->getBounds().reduced (1).contains (point) && p->getBoundsInParent().contains (block->getLocalPoint (&canvas, point)))
                    point.y += inward;
                return point;
            }
    ADD_FAILURE() << "no pin " << channel << " on node " << (int) id.uid;
    return {};
}

/** The main window as the application builds it, on a copy of the example project, with
    a virtual MIDI keyboard and a virtual MIDI sound module on its aggregated device nodes. */
struct UserPath
{
    UserPath()
    {
        folder.createDirectory();
        test::buildFolder().getChildFile ("Resources/Examples/Welcome.ndg").copyFileTo (project);
        backend->createInput (keysName);
        backend->createOutput (synthName);
        open();
    }

    ~UserPath()
    {
        close();
        backend->removeInput (keysName);
        backend->removeOutput (synthName);
        folder.deleteRecursively();
    }

    void open()
    {
        window = std::make_unique<MainHostWindow> (settings.settings);
        EXPECT_TRUE (window->openProject (project, false).wasOk());
        window->setBounds (20, 20, 1200, 760);
        window->setVisible (true);
        EXPECT_TRUE (pumpUntil ([this] { return window->isShowing() && window->getPeer() != nullptr; }));
        deliverPendingMessages();
        canvas()->updateComponents (-1);

        auto& devices = window->getDeviceManager();
        devices.setMidiInputEnabled (keysName, true);
        devices.setMidiOutputEnabled (synthName, true);
        graph().setPlayConfigDetails (0, 2, 48000.0, 256);
        graph().prepareToPlay (48000.0, 256);
        binder = std::make_unique<DeviceNodeBinder> (graph(), devices);
    }

    void close()
    {
        binder.reset();
        if (window != nullptr)
            graph().releaseResources();
        window.reset();
        deliverPendingMessages();
    }

    StructurePanel* canvas()          { return window->getCanvas(); }
    GraphHolderDocument& document()   { return *window->getDocument(); }
    AudioProcessorGraph& graph()      { return document().getGraph(); }

    NodeID nodeNamed (const juce::String& name, int skip = 0)
    {
        for (auto* node : graph().getNodes())
            if (node->getProcessor()->getName() == name && skip-- == 0)
                return node->nodeID;
        return {};
    }

    /** Where the user presses a pin: on its part inside the block (it sits on the block's edge). */
    juce::Point<int> pinPoint (NodeID id, int channel, bool isInput)  { return pinPressPoint (*canvas(), id, channel, isInput); }

    /** A point on the block's title row, where a press takes the block (below it lie pins). */
    juce::Point<int> blockTitle (NodeID id)
    {
        auto* block = canvas()->findBlock (id);
        return block != nullptr ? block->getBounds().getCentre().withY (block->getY() + 7) : juce::Point<int>();
    }

    /** Adds a block of that type from the canvas's block menu, right-clicked at that point. */
    /** Right-clicks the empty canvas at `where` and picks the type from the block menu; returns
        the new block once the canvas shows it (invalid when none came). `whileOpen` sees the
        open menu first (a screenshot of it). */
    NodeID addFromBlockMenu (const juce::String& type, juce::Point<int> where,
                                  const std::function<void (juce::Component& menu)>& whileOpen = {})
    {
        std::set<juce::uint32> before;
        for (auto* node : graph().getNodes())
            before.insert (node->nodeID.uid);
        const auto added = [&]
        {
            for (auto* node : graph().getNodes())
                if (node->getProcessor()->getName() == type && before.count (node->nodeID.uid) == 0)
                    return node->nodeID;
            return NodeID {};
        };

        auto* panel = canvas();
        UserInput::rightClick (*panel, where);
        if (! pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }))
            return {};
        auto* menu = juce::Component::getCurrentlyModalComponent();
        if (whileOpen)
            whileOpen (*menu);
        // The item of that name in the menu shown, whichever submenu holds it.
        std::function<int (const juce::PopupMenu&)> find = [&] (const juce::PopupMenu& m)
        {
            for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            {
                auto& item = it.getItem();
                if (item.subMenu != nullptr)
                {
                    if (const auto inside = find (*item.subMenu); inside != 0)
                        return inside;
                }
                else if (item.text == type)
                    return item.itemID;
            }
            return 0;
        };
        const int itemId = panel->getShownBlockMenu() != nullptr ? find (*panel->getShownBlockMenu()) : 0;
        // Submenus of a bare X server close when focus wanders: the menu ends with the item's id,
        // which runs the menu's own result handler.
        menu->exitModalState (itemId);
        if (itemId == 0 || ! pumpUntil ([&] { return added().isValid(); }))
            return {};
        const auto id = added();
        return pumpUntil ([&] { return panel->findBlock (id) != nullptr; }) ? id : NodeID {};
    }

    bool key (const juce::KeyPress& k)   { const bool used = UserInput::key (*canvas(), k); deliverPendingMessages(); return used; }

    /** Plays a note on the keyboard and returns the note numbers that reach the sound module. */
    std::multiset<int> play()
    {
        std::multiset<int> notes;
        for (auto& m : playMessages())
            if (m.isNoteOn())
                notes.insert (m.getNoteNumber());
        return notes;
    }

    /** Plays a note of that velocity on the keyboard and returns what reaches the sound module. */
    std::vector<juce::MidiMessage> playMessages (juce::uint8 velocity = 90)
    {
        graph().rebuildNow();
        deliverPendingMessages();   // the device nodes bound to the ports as the graph now stands
        backend->readOutput (synthName);

        // The note is in the keyboard node's queue once a listener beside it has heard it and
        // the delivery has ended (removing a listener waits for the delivery in progress).
        struct Heard final : juce::MidiInputCallback
        {
            void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { heard = true; }
            std::atomic<bool> heard { false };
        } probe;
        auto& devices = window->getDeviceManager();
        devices.addMidiInputCallback (keysName, &probe);
        backend->sendToInput (keysName, juce::MidiMessage::noteOn (1, 64, velocity));
        EXPECT_TRUE (pumpUntil ([&] { return probe.heard.load(); }, 10000)) << "the keyboard's note never arrived";
        devices.removeMidiInputCallback (keysName, &probe);

        // A few blocks for whatever the note passes on its way; the sound module's port takes
        // what the graph sends during the block itself.
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < 4; ++i)
            GraphHarness::render (graph(), audio, midi);
        std::vector<juce::MidiMessage> received;
        for (auto& m : backend->readOutput (synthName))
            received.push_back (m);
        return received;
    }

    void screenshot (const juce::String& name, juce::Component* what = nullptr)
    {
        deliverPendingMessages();
        auto* c = what != nullptr ? what : window.get();
        EXPECT_TRUE (writePng (c->createComponentSnapshot (c->getLocalBounds()),
                               getPictureFolder().getChildFile ("userpath-" + name + ".png")));
    }

    /** The graph, its nodes' properties and wires; without the scroll place and size a
        macro level keeps for itself when it is shown (view, not graph). */
    juce::String graphNow()
    {
        auto xml = juce::parseXML (comparableProject (document(), false));
        for (auto* filter : xml->getChildWithTagNameIterator ("FILTER"))
            for (auto* key : { "panelX", "panelY", "panelWidth", "panelHeight" })
                filter->removeAttribute (key);
        return xml->toString();
    }

    const juce::String keysName = "UserPath Keys " + juce::Uuid().toString().substring (0, 6);
    const juce::String synthName = "UserPath Synth " + juce::Uuid().toString().substring (0, 6);
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-userpath-" + juce::Uuid().toString());
    juce::File project = folder.getChildFile ("Welcome.ndg");
    std::shared_ptr<VirtualMidiBackend> backend = VirtualMidiBackend::getShared();
    TempSettings settings;
    std::unique_ptr<MainHostWindow> window;
    std::unique_ptr<DeviceNodeBinder> binder;
};

} // namespace deduvave::test

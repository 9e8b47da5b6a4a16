/*
 * Drives real plug-in windows with mouse clicks and direct calls, and checks that three things
 * agree: the window itself, the WindowKeys properties on its node, and the counts PluginWindows
 * gives of windows, docked editors and detached editors. The tests follow a window from its first
 * placement through moving, pinning, docking and closing, and through saving, loading and snapshot
 * restores. Many steps finish on the message loop, so the tests pump messages before they look.
 * Without a display they are skipped.
 */
#include "ui/windows/PluginWindowRig.h"
#include "ui/windows/FilterIOConfigurationWindow.h"
#include "ui/windows/ProgramAudioProcessorEditor.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"
#include "look/LookTestSupport.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
const PluginGUIType allKinds[] = { Normal, Generic, Programs, IO };

juce::String kindName (PluginGUIType t) { return getPluginGUITypeName (t); }

// A missing key reads as -99999, so it cannot pass for a real position or size such as 0.
int intKey (GraphNode& node, const juce::String& key) { return node.getProperty (key, -99999).toString().getIntValue(); }
bool isOpenKey (GraphNode& node, PluginGUIType t)     { return (bool) node.getProperty (WindowKeys::open (t), false); }

/** The editor a window of this kind must show. */
bool showsTheRightEditor (PluginWindow& window, PluginGUIType type)
{
    auto* content = window.getContentComponent();
    auto* processor = window.getNode().getProcessor();

    switch (type)
    {
        // With an editor of its own, the processor must name this very component as its active
        // editor; a look-alike would not do. Without one, the Normal window has to fall back to
        // JUCE's generic editor.
        case Normal:   return processor->hasEditor() ? content == processor->getActiveEditor()
                                                     : dynamic_cast<juce::GenericAudioProcessorEditor*> (content) != nullptr;
        case Generic:  return dynamic_cast<juce::GenericAudioProcessorEditor*> (content) != nullptr;
        case Programs: return dynamic_cast<ProgramAudioProcessorEditor*> (content) != nullptr;
        case IO:       return dynamic_cast<FilterIOConfigurationWindow*> (content) != nullptr;
        // The count of kinds is no kind itself, so it ends in false. Having it listed and no
        // default lets a compiler that checks switches point out a kind added later.
        case numPluginGUITypes: break;
    }

    return false;
}
}

// For one node at a time, the first loop opens the four kinds and leaves them open together, and
// the second closes them one by one. The counts in between therefore have to be 4 and then 0
// before the next node starts, which shows that nothing is carried over.
TEST (PluginWindows, EveryNodeOpensInAWindowOfEachKindThatKeepsItsKeysAndClosesByItsButton)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PluginWindowRig rig;
    std::vector<GraphNode*> nodes { &rig.addBlock ("MIDI Velocity Amplifier"),   // a block with its own editor
                                    &rig.addBlock ("Gain"),                      // a block without one
                                    &rig.addFake ("Hosted"),
                                    rig.addProcessor (std::make_unique<EditorTestProcessor> (juce::StringArray { "A" }, true)).first };

    // These plug-ins depend on the machine. If one is not installed, the test runs with the four
    // nodes above.
    if (auto zam = rig.zamPlugin ("ZamComp"))
        nodes.push_back (&rig.add (*zam));
    if (auto zam = rig.zamLv2Plugin ("ZamDelay"))
        nodes.push_back (&rig.add (*zam));

    for (auto* node : nodes)
    {
        const auto name = node->getProcessor()->getName();

        for (auto type : allKinds)
        {
            SCOPED_TRACE (name + " " + kindName (type));
            auto* window = rig.windows->getOrCreatePluginWindow (*node, type);
            ASSERT_NE (window, nullptr);
            EXPECT_TRUE (window->isOnDesktop() && window->isVisible());
            EXPECT_TRUE (showsTheRightEditor (*window, type));
            EXPECT_EQ (window->getName(), name);
            EXPECT_EQ (rig.windows->getOrCreateWindowFor (*node, type), window) << "asked twice, one window";
            // A kind is shown either in a window or as a docked editor, so asking for the editor
            // gets nothing while the window is open.
            EXPECT_EQ (rig.windows->getOrCreateEditorFor (*node, type), nullptr) << "a window of the kind is open";

            // The keys follow the window wherever it goes.
            window->setBounds (60 + 10 * (int) type, 70, window->getWidth() + 7, window->getHeight() + 5);
            deliverPendingMessages();
            EXPECT_TRUE (isOpenKey (*node, type));

            // Off the top by its pin button: same editor, same place and size (a plug-in's
            // native editor view too, which moves into the window made anew).
            auto* content = window->getContentComponent();
            // Read after the messages are delivered, so a size the editor has corrected is the one
            // compared, not the size asked for.
            const auto before = window->getBounds();
            ASSERT_TRUE (window->isAlwaysOnTop());
            UserInput::clickCentre (*window->getAlwaysOnTopButton());
            pumpUntil ([&] { return ! window->isAlwaysOnTop(); });
            EXPECT_FALSE (window->isAlwaysOnTop());
            // The fallback is true, the opposite of what is expected, so a key that was never
            // written fails here too.
            EXPECT_FALSE ((bool) node->getProperty (WindowKeys::alwaysOnTop (type), true));
            EXPECT_EQ (window->getContentComponent(), content);
            EXPECT_EQ (window->getBounds(), before);
            // Compared with the window as it stands after the pin click, so the keys must hold the
            // place it has now, not the one it opened at.
            EXPECT_EQ (intKey (*node, WindowKeys::lastX (type)), window->getX());
            EXPECT_EQ (intKey (*node, WindowKeys::lastY (type)), window->getY());
            EXPECT_EQ (intKey (*node, WindowKeys::lastW (type)), window->getWidth());
            EXPECT_EQ (intKey (*node, WindowKeys::lastH (type)), window->getHeight());
        }

        EXPECT_EQ (rig.windows->getNumWindows(), 4);

        // Each window closes by a click on its close button; the editor goes with it.
        for (auto type : allKinds)
        {
            SCOPED_TRACE (name + " " + kindName (type));
            auto* window = rig.windows->findWindow (node->nodeID, type);
            ASSERT_NE (window, nullptr);
            // A SafePointer turns null when its component is deleted, so it can be tested after
            // the click; a plain pointer would dangle.
            juce::Component::SafePointer<juce::Component> editor (window->getContentComponent());
            UserInput::clickCentre (*window->getCloseButton());
            EXPECT_EQ (rig.windows->findWindow (node->nodeID, type), nullptr);
            EXPECT_EQ (editor, nullptr);
            EXPECT_FALSE (isOpenKey (*node, type));
        }

        // The processor must have been told that its own editor is gone, or it would go on naming
        // a deleted one.
        EXPECT_EQ (node->getProcessor()->getActiveEditor(), nullptr);
        EXPECT_EQ (rig.windows->getNumWindows(), 0);
        EXPECT_EQ (rig.windows->getNumDetachedEditors(), 0);
    }
}

TEST (PluginWindows, AFirstWindowOpensCentredAtItsEditorsSizeAndOnTopAsTheSettingSays)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // A null setting means the value is never written, which must act like "1": on top.
    struct Case { const char* setting; bool onTop; };

    for (auto c : { Case { nullptr, true }, Case { "1", true }, Case { "0", false } })
    {
        PluginWindowRig rig;
        if (c.setting != nullptr)
            rig.f.settings.getUserSettings()->setValue ("pluginWindowsAlwaysOnTop", juce::String (c.setting));

        auto& node = *rig.addProcessor (std::make_unique<EditorTestProcessor> (juce::StringArray { "A" }, true)).first;
        auto* window = rig.windows->getOrCreatePluginWindow (node, Normal);
        ASSERT_NE (window, nullptr);
        // Neither a block nor a main window to open beside: the middle of the screen.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // Halving an odd width or height loses half a pixel, so the centres may differ by one.
        EXPECT_LE (std::abs (window->getBounds().getCentreX() - screen.getCentreX()), 1) << window->getBounds().toString();
        EXPECT_LE (std::abs (window->getBounds().getCentreY() - screen.getCentreY()), 1) << window->getBounds().toString();
        // No editorSize is set in this test, so 320 by 180 is the size the test processor's editor
        // brings by itself. The content is measured, not the window, which is larger by its border
        // and title bar.
        EXPECT_EQ (window->getContentComponent()->getBounds().getWidth(), 320);
        EXPECT_EQ (window->getContentComponent()->getBounds().getHeight(), 180);
        EXPECT_EQ (window->isAlwaysOnTop(), c.onTop) << (c.setting != nullptr ? c.setting : "no setting");
        EXPECT_EQ (window->getAlwaysOnTopButton()->getToggleState(), c.onTop);

        // The pin button turns it round and the node remembers that over the setting.
        UserInput::clickCentre (*window->getAlwaysOnTopButton());
        EXPECT_EQ (window->isAlwaysOnTop(), ! c.onTop);
        // The fallback is the setting's value, the opposite of what is expected, so this passes
        // only if the click stored the key. With "0" the window starts off top, and after the
        // click the key must read true.
        EXPECT_EQ ((bool) node.getProperty (WindowKeys::alwaysOnTop (Normal), c.onTop), ! c.onTop);
    }
}

TEST (PluginWindows, AFirstWindowOfATallEditorOpensWhollyOnTheScreenARememberedPlaceStays)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea;

    // Placed before the editor gave the window its size, the foot of a tall editor would
    // fall below the screen.
    PluginWindowRig rig;
    // The eight windows stay open together, so a later one that is placed differently because of
    // those before it must fit on the screen as well.
    for (int i = 0; i < 8; ++i)
    {
        auto processor = std::make_unique<EditorTestProcessor> (juce::StringArray { "A" }, true);
        // Leaves 80 pixels of height for title bar and frame. On an area of 1920 by 1080 the
        // editor is 480 by 1000, so a window placed much below the top would run off the foot.
        processor->editorSize = { juce::jmin (480, area.getWidth() - 40), area.getHeight() - 80 };
        auto& node = *rig.addProcessor (std::move (processor)).first;
        auto* window = rig.windows->getOrCreatePluginWindow (node, Normal);
        ASSERT_NE (window, nullptr);

        // Stays at zero when the window system reports no frame; the outer bounds are then the
        // window's own.
        juce::BorderSize<int> frame;
        if (auto size = window->getPeer()->getFrameSizeIfPresent())
            frame = *size;
        const auto outer = frame.addedTo (window->getBounds());
        EXPECT_TRUE (area.contains (outer)) << outer.toString() << " on " << area.toString();
        // The key must hold the final position, not one from before the window was moved to fit.
        EXPECT_EQ (intKey (node, WindowKeys::lastY (Normal)), window->getY());
    }

    // A place the node remembers is the user's: it is kept as it is.
    auto& placed = rig.addBlock ("MIDI Velocity Amplifier");
    // Set before the window is first opened, since that is when a remembered place is read. The
    // top left corner lies 60 pixels from the right and bottom edges, so most of the window hangs
    // off the screen, and it must not be pulled back.
    placed.setProperty (WindowKeys::lastX (Normal), area.getRight() - 60, false);
    placed.setProperty (WindowKeys::lastY (Normal), area.getBottom() - 60, false);
    auto* window = rig.windows->getOrCreatePluginWindow (placed, Normal);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getPosition(), juce::Point<int> (area.getRight() - 60, area.getBottom() - 60));
}

TEST (PluginWindows, WindowsReopenWhereTheyWereAfterSaveAndLoad)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PluginWindowRig rig;
    auto& velocity = rig.addBlock ("MIDI Velocity Amplifier");
    auto& hosted = rig.addFake ("Hosted");

    // bounds starts as the place asked for and is overwritten with the one the window took.
    // pinClicked marks the windows that a single click takes off the top.
    struct Placed { GraphNode* node; PluginGUIType type; juce::Rectangle<int> bounds; bool pinClicked; };
    std::vector<Placed> placed { { &velocity, Normal, { 31, 42, 333, 222 }, false },
                                 { &velocity, IO, { 140, 150, 410, 260 }, true },
                                 { &hosted, Generic, { 250, 61, 380, 140 }, true },
                                 { &hosted, Programs, { 300, 333, 400, 120 }, false } };

    for (auto& p : placed)
    {
        auto* window = rig.windows->getOrCreatePluginWindow (*p.node, p.type);
        ASSERT_NE (window, nullptr);
        window->setBounds (p.bounds);
        p.bounds = window->getBounds();   // an editor of fixed size keeps its size
        if (p.pinClicked)
            UserInput::clickCentre (*window->getAlwaysOnTopButton());
    }

    // One more, closed by its button before saving: it stays closed.
    UserInput::clickCentre (*rig.windows->getOrCreatePluginWindow (velocity, Generic)->getCloseButton());
    // The window has to be gone before the save, or its open key could still be written as true.
    pumpUntil ([&] { return rig.windows->findWindow (velocity.nodeID, Generic) == nullptr; });

    const auto file = rig.f.folder.getChildFile ("windows.ndg");
    ASSERT_TRUE (rig.f.doc->saveDocument (file).wasOk());
    // Has to come after the save: closing the windows this way clears their open keys, and the
    // file would then hold none to reopen. The first document itself stays alive, because its
    // nodes are read again below.
    rig.uninstall();

    auto reopened = rig.f.makeDocument();
    rig.install (*reopened);
    // Locals are destroyed in reverse order, so this runs before reopened is deleted, also when an
    // ASSERT leaves the test early. The rig's own destructor comes later and then finds nothing to
    // uninstall.
    struct Detach { PluginWindowRig& rig; ~Detach() { rig.uninstall(); } } detach { rig };   // before the document goes
    ASSERT_TRUE (rig.f.open (*reopened, file).wasOk());
    // The result is not used: if the windows do not appear in time, the count below fails and says
    // how many there were.
    pumpUntil ([&] { return rig.windows->getNumWindows() == (int) placed.size(); });

    EXPECT_EQ (rig.windows->getNumWindows(), (int) placed.size());

    for (auto& p : placed)
    {
        SCOPED_TRACE (p.node->getProcessor()->getName() + " " + kindName (p.type));
        // The loaded document has node objects of its own, so the partner of each saved node is
        // found by the uuid stored in the file.
        GraphNode* node = nullptr;
        for (auto* n : reopened->getGraph().getNodes())
            if (n->getProperty ("uuid").toString() == p.node->getProperty ("uuid").toString())
                node = n;

        ASSERT_NE (node, nullptr);
        auto* window = rig.windows->findWindow (node->nodeID, p.type);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getBounds(), p.bounds);
        EXPECT_EQ (window->isAlwaysOnTop(), ! p.pinClicked);   // the setting's default is on top
        EXPECT_TRUE (showsTheRightEditor (*window, p.type));
        // Velocity's Generic window was closed before the save and must stay away, while hosted
        // has one among the placed windows.
        EXPECT_EQ (rig.windows->findWindow (node->nodeID, Generic) != nullptr, p.node == &hosted);
    }
}

TEST (PluginWindows, UndoAndRedoReopenAndCloseWindowsWhereTheSnapshotHadThem)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PluginWindowRig rig;
    auto& doc = *rig.f.doc;
    auto& node = rig.addBlock ("MIDI Velocity Amplifier");
    // Kept because a restore may replace the node object; from there on the node is looked up by
    // its id.
    const auto id = node.nodeID;
    auto* window = rig.windows->getOrCreatePluginWindow (node, Generic);
    ASSERT_NE (window, nullptr);
    window->setBounds (77, 88, window->getWidth() + 20, window->getHeight() + 10);
    const auto bounds = window->getBounds();
    // The two snapshots differ by the click between them: this one holds the Generic window as
    // open with its bounds, the next one holds it as closed. Restoring them in turn plays an undo
    // and then a redo.
    const auto withWindow = doc.createXml();

    UserInput::clickCentre (*window->getCloseButton());
    const auto withoutWindow = doc.createXml();
    ASSERT_EQ (rig.windows->getNumWindows(), 0);

    doc.restoreFromXmlPreserving (*withWindow, {});
    deliverPendingMessages();
    // Looked up afresh, since the window that this pointer named was closed above.
    window = rig.windows->findWindow (id, Generic);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getBounds(), bounds);
    EXPECT_TRUE (isOpenKey (*doc.getGraph().getNodeForId (id), Generic));

    doc.restoreFromXmlPreserving (*withoutWindow, {});
    deliverPendingMessages();
    EXPECT_EQ (rig.windows->getNumWindows(), 0);
}

TEST (PluginWindows, AHandWrittenProjectOpensItsWindowsWhereTheFileSays)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PluginWindowRig rig;
    // Written without an XML header and on one line, because it is pasted as a child element into
    // the FILTER below; a second header inside a document is not valid XML.
    const auto plugin = blockTypeNamed (rig.f.formats, "MIDI Velocity Amplifier").createXml()
                            ->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    // Generic is marked open, with a place but no usable size (0 by -3). Programs has a size and a
    // place but uiopen 0, so just one window may appear: stored bounds alone do not open one.
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH processingEnabled=\"1\">"
                      "<FILTER uid=\"4\" uuid=\"0123456789abcdef0123456789abcdef\" x=\"0.1\" y=\"0.1\""
                      " uiLastW_Generic=\"0\" uiLastH_Generic=\"-3\" uiopen_Generic=\"1\" uiLastX_Generic=\"123\""
                      " uiLastY_Generic=\"77\" uiAlwaysOnTop_Generic=\"0\""
                      " uiLastW_Programs=\"300\" uiLastH_Programs=\"90\" uiopen_Programs=\"0\" uiLastX_Programs=\"9\""
                      " uiLastY_Programs=\"9\">"
                    + plugin + "</FILTER></FILTERGRAPH>";
    ASSERT_TRUE (rig.f.open (*rig.f.doc, rig.f.writeFile ("hand.ndg", text)).wasOk());
    pumpUntil ([&] { return rig.windows->getNumWindows() == 1; });

    auto* node = rig.f.doc->getGraph().getNodeForId (NodeID (4));
    ASSERT_NE (node, nullptr);
    ASSERT_EQ (rig.windows->getNumWindows(), 1);
    auto* window = rig.windows->findWindow (node->nodeID, Generic);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getPosition(), juce::Point<int> (123, 77));
    EXPECT_FALSE (window->isAlwaysOnTop());
    // A stored size of 0 or less means the editor's own.
    const auto border = window->getContentComponentBorder().getLeftAndRight();
    // The window is as wide as its content plus the left and right border, so neither the stored 0
    // nor some other fixed width was used.
    EXPECT_EQ (window->getWidth(), window->getContentComponent()->getWidth() + border);
    EXPECT_GT (window->getWidth(), 0);
}

TEST (PluginWindows, NoEditorOutlivesItsProcessorWhicheverWayItCloses)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // The docked ways first move the editor out of its window, so the project or the node ends
    // with no window left to close it.
    enum class Way { closeButton, nodeDeleted, projectClosed, dockedAndNodeDeleted, dockedAndProjectClosed };
    struct Case { const char* name; Way way; PluginGUIType type; };
    const Case cases[] = { { "close button", Way::closeButton, Generic },
                           { "node deleted", Way::nodeDeleted, Normal },
                           { "node deleted, generic", Way::nodeDeleted, Generic },
                           { "project closed", Way::projectClosed, IO },
                           { "docked from a generic window, node deleted", Way::dockedAndNodeDeleted, Generic },
                           { "docked from a normal window, node deleted", Way::dockedAndNodeDeleted, Normal },
                           { "docked, project closed", Way::dockedAndProjectClosed, Generic } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginWindowRig rig;
        auto [node, processor] = rig.addProcessor (std::make_unique<EditorTestProcessor> (juce::StringArray { "A" }, true));
        const auto id = node->nodeID;
        auto* window = rig.windows->getOrCreatePluginWindow (*node, c.type);
        ASSERT_NE (window, nullptr);
        // Watches the editor through docking and deletion without owning it.
        juce::Component::SafePointer<juce::Component> editor (window->getContentComponent());

        bool processorGone = false, editorAliveAtProcessorEnd = false;
        // Runs when the processor is being destroyed and notes whether the editor still lived at
        // that moment. Looking afterwards could not tell which of the two went first, and an
        // editor that outlives its processor would refer to a dead object.
        processor->onDestroy = [&] { processorGone = true; editorAliveAtProcessorEnd = editor != nullptr; };

        if (c.way == Way::dockedAndNodeDeleted || c.way == Way::dockedAndProjectClosed)
        {
            // Docking moves the existing component and makes no second one, so the pointers must
            // be equal. The window goes, and the editor counts as docked, not as detached.
            auto* record = rig.windows->dockWindowOf (id);
            ASSERT_NE (record, nullptr);
            EXPECT_EQ (record->editor, editor.getComponent()) << "the tab shows the window's own editor";
            EXPECT_EQ (rig.windows->getNumWindows(), 0);
            EXPECT_EQ (rig.windows->getNumDetachedEditors(), 0);
            EXPECT_EQ (rig.windows->getOrCreatePluginWindow (*node, c.type), nullptr) << "docked: no window of the kind";
        }

        // The steps below delete the node. Its id is enough for them, and the cleared pointer
        // cannot be used by mistake.
        node = nullptr;

        switch (c.way)
        {
            case Way::closeButton:
                // Closing the window leaves the node in the graph, so it is removed as well;
                // otherwise the processor would not end and onDestroy would not run.
                UserInput::clickCentre (*window->getCloseButton());
                rig.f.doc->getGraph().removeNode (id);
                break;
            case Way::nodeDeleted:
            case Way::dockedAndNodeDeleted:
            {
                // What deleting the block does: the document closes its editor, then the graph drops it.
                rig.f.doc->removePluginEditor (id);
                rig.f.doc->getGraph().removeNode (id);
                break;
            }
            case Way::projectClosed:
            case Way::dockedAndProjectClosed:
                rig.f.doc->startNewProject();
                break;
        }

        rig.f.doc->getGraph().rebuildNow();
        // The processor need not end inside the call that removed its node, so messages are pumped
        // until onDestroy has run.
        pumpUntil ([&] { return processorGone; });
        EXPECT_TRUE (processorGone);
        EXPECT_FALSE (editorAliveAtProcessorEnd);
        EXPECT_EQ (editor, nullptr);
        // The counts are added up, so an editor left behind in any of the three places makes the
        // sum differ from 0.
        EXPECT_EQ (rig.windows->getNumWindows() + rig.windows->getNumDockedEditors() + rig.windows->getNumDetachedEditors(), 0);
    }
}

TEST (PluginWindows, RemovingAnEditorClosesOnlyNormalOrGenericAndOneAtATime)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PluginWindowRig rig;
    auto& node = *rig.addProcessor (std::make_unique<EditorTestProcessor>()).first;

    // Programs and IO are opened first, so a removal that simply took the oldest window would be
    // caught below.
    for (auto type : { Programs, IO, Normal, Generic })
        ASSERT_NE (rig.windows->getOrCreatePluginWindow (node, type), nullptr);

    rig.windows->removePluginEditor (node.nodeID);
    EXPECT_EQ (rig.windows->findWindow (node.nodeID, Normal), nullptr);
    EXPECT_NE (rig.windows->findWindow (node.nodeID, Generic), nullptr);
    rig.windows->removePluginEditor (node.nodeID);
    EXPECT_EQ (rig.windows->findWindow (node.nodeID, Generic), nullptr);
    // Normal went with the first call and Generic with the second. This third call finds neither
    // and must leave Programs and IO alone.
    rig.windows->removePluginEditor (node.nodeID);
    EXPECT_EQ (rig.windows->getNumWindows(), 2) << "programs and bus layout stay";

    // A docked editor goes before any window, and a window of a docked kind cannot open.
    auto* docked = rig.windows->getOrCreateEditorFor (node, Generic);
    // Possible now because the Generic window was closed above; while it was open the answer would
    // have been null.
    ASSERT_NE (docked, nullptr);
    EXPECT_EQ (rig.windows->getOrCreateEditorFor (node, Generic), docked);
    EXPECT_EQ (rig.windows->getOrCreatePluginWindow (node, Generic), nullptr);
    ASSERT_NE (rig.windows->getOrCreatePluginWindow (node, Normal), nullptr);
    rig.windows->removePluginEditor (node.nodeID);
    EXPECT_EQ (rig.windows->getNumDockedEditors(), 0);
    EXPECT_NE (rig.windows->findWindow (node.nodeID, Normal), nullptr);

    // The result says whether there was anything to close: Programs, IO and Normal the first time,
    // nothing the second.
    EXPECT_TRUE (rig.f.doc->closeAnyOpenPluginWindows (false));
    EXPECT_FALSE (rig.f.doc->closeAnyOpenPluginWindows (false));
    for (auto type : allKinds)
        EXPECT_FALSE (isOpenKey (node, type)) << kindName (type);
}

TEST (PluginWindows, TheAttachButtonAsksTheDocumentToDockTheEditor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // Collects the messages as text. It is declared before the rig, so it outlives the document
    // that calls it.
    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override { messages.add (m); }
        juce::StringArray messages;
    } listener;

    PluginWindowRig rig;
    rig.f.doc->addActionListener (&listener);
    auto& node = rig.addBlock ("Gain");
    UserInput::clickCentre (*rig.windows->getOrCreatePluginWindow (node, Programs)->getAttachButton());
    // The message may arrive through the message loop after the click has returned, so the test
    // pumps until there is one.
    EXPECT_TRUE (pumpUntil ([&] { return ! listener.messages.isEmpty(); }));
    // The message names the node by its uid and says nothing of the kind of window; for node 5 it
    // would be "attach_5".
    EXPECT_EQ (listener.messages, juce::StringArray ("attach_" + juce::String (node.nodeID.uid)));

    // Docking only takes a normal or generic window.
    EXPECT_EQ (rig.windows->dockWindowOf (node.nodeID), nullptr);
    // The refused docking must also leave the Programs window open.
    EXPECT_EQ (rig.windows->getNumWindows(), 1);
    rig.f.doc->removeActionListener (&listener);
}

TEST (PluginWindows, ADeviceNodeOpensTheDevicesDialogInstead)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // Stands in for the application: it offers the devices command and counts how often it is
    // performed. With no next target, the search for a handler ends here.
    struct Target : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (PluginWindows::devicesCommandId); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override { info.setInfo ("MIDI/Audio devices", {}, {}, 0); }
        bool perform (const InvocationInfo&) override { ++invoked; return true; }
        int invoked = 0;
    } target;

    juce::ApplicationCommandManager commands;
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);

    PluginWindowRig rig;
    // The rig's constructor has already installed a PluginWindows without a command manager, so it
    // is installed again once the pointer is set. target and commands are declared before the rig
    // and so outlive it.
    rig.commands = &commands;
    rig.install (*rig.f.doc);
    auto& output = rig.addBlock ("Audio Output");

    for (auto type : allKinds)
    {
        EXPECT_EQ (rig.windows->getOrCreatePluginWindow (output, type), nullptr);
        EXPECT_EQ (rig.windows->getOrCreateEditorFor (output, type), nullptr);
    }

    // Four kinds times two calls each. No messages are pumped before the count is read, so the
    // command must run inside the call.
    EXPECT_EQ (target.invoked, 8);
    EXPECT_EQ (rig.windows->getNumWindows(), 0);
}

TEST (PluginWindows, ASmallEditorsWindowIsWideEnoughForItsWholeTitle)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PluginWindowRig rig;
    // The whole title as a wide window shows it.
    DocumentWindow wide ("Editor Test", juce::Colours::black, PluginWindow::titleBarButtons, false);
    // Wide enough that the title is not cut short. The name has to be the one the test processor's
    // window shows, because the two text widths are compared below.
    wide.setSize (1000, 200);
    const auto fullTitle = wide.getTitleTextBounds().getWidth();
    // Guards the comparison: a measured width near 0 would make the checks below pass without
    // proving anything.
    ASSERT_GT (fullTitle, 40);

    // A fixed-size editor far narrower than its title: the window widens, the editor keeps its
    // size and sits in the middle.
    auto processor = std::make_unique<EditorTestProcessor> (juce::StringArray { "A" }, true);
    processor->editorSize = { 60, 90 };
    auto& node = *rig.addProcessor (std::move (processor)).first;
    auto* window = rig.windows->getOrCreatePluginWindow (node, Normal);
    ASSERT_NE (window, nullptr);
    deliverPendingMessages();
    EXPECT_EQ (window->getTitleTextBounds().getWidth(), fullTitle);
    // Together with the check above this holds the width from both sides: the whole title fits,
    // and the window is at most one pixel wider than that needs.
    EXPECT_LE (window->getWidth(), window->getWidthShowingTitle() + 1);
    const auto editor = window->getContentComponent()->getBounds();
    EXPECT_EQ (editor.getWidth(), 60);
    EXPECT_EQ (editor.getHeight(), 90);
    // Two pixels of slack for rounding when the 60 pixel editor is centred in a window of odd
    // width or with uneven borders.
    EXPECT_NEAR (editor.getCentreX(), window->getWidth() / 2, 2);
    EXPECT_TRUE (writePng (window->createComponentSnapshot (window->getLocalBounds()),
                           getPictureFolder().getChildFile ("plugin-window-small-editor.png")));

    // Resized smaller by the user (the generic editor follows the window): the title stays whole.
    auto* generic = rig.windows->getOrCreatePluginWindow (node, Generic);
    ASSERT_NE (generic, nullptr);
    // 70 pixels cannot hold the title, so the window has to widen itself again. The height is
    // passed on unchanged, so the width is what is tested.
    generic->setSize (70, generic->getHeight());
    deliverPendingMessages();
    EXPECT_GE (generic->getWidth(), generic->getWidthShowingTitle());
    EXPECT_TRUE (generic->getTitleTextBounds().getWidth() >= fullTitle - 1) << generic->getTitleTextBounds().toString();
}

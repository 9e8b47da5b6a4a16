// Presets: stored and recalled through the real graph of a project written by hand, and the
// list's operations (rename, reorder, duplicate, delete).
#include "ui/workspace/PresetsListModel.h"
#include "document/DocumentFixture.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "support/TestBlock.h"
#include "support/UserInput.h"
#include "ui/structure/RenameDialog.h"

#include <gtest/gtest.h>
#include <thread>

namespace deduvave::test
{

namespace
{
    const juce::String wire = "<CONNECTION srcFilter=\"1\" srcChannel=\"4096\" dstFilter=\"2\" dstChannel=\"4096\"/>";

    juce::String filters (bool withTransposer)
    {
        return DocumentFixture::blockFilter (1, "a", "MIDI Ch Filter", "MIDI Logic")
             + (withTransposer ? DocumentFixture::blockFilter (2, "b", "MIDI Transposer Up", "MIDI Transformer") + wire : juce::String());
    }

    /** Two blocks wired; preset "Both" holds them both (saved while playing), "Filter only"
        holds the filter alone (saved while stopped). */
    juce::String projectText()
    {
        return "<FILTERGRAPH bpm=\"120\">" + filters (true)
             + "<FilterPresets>"
               "<FilterPreset FilterPresetName=\"Both\" Uuid=\"p-both\" PlayingStatus=\"3\"><FILTERGRAPH>" + filters (true) + "</FILTERGRAPH></FilterPreset>"
               "<FilterPreset FilterPresetName=\"Filter only\" Uuid=\"p-one\" PlayingStatus=\"1\"><FILTERGRAPH>" + filters (false) + "</FILTERGRAPH></FilterPreset>"
               "</FilterPresets></FILTERGRAPH>";
    }

    struct PresetsRig
    {
        PresetsRig()
        {
            EXPECT_TRUE (f.open (*f.doc, f.writeFile ("presets.ndg", projectText())).wasOk());
            deliverPendingMessages();
            list.setMultipleSelectionEnabled (true);
            list.setSize (236, 400);
            list.setModel (&model);
        }

        ~PresetsRig()   { list.setModel (nullptr); }

        juce::StringArray uuids() const
        {
            juce::StringArray found;
            for (auto* node : f.doc->getGraph().getNodes())
                found.add (node->getProperty ("uuid", {}).toString());
            return found;
        }

        juce::StringArray names() const
        {
            juce::StringArray found;
            for (auto* p : f.doc->presets.elements)
                found.add (p->name);
            return found;
        }

        juce::Array<int> selection() const
        {
            juce::Array<int> rows;
            for (int i = 0; i < list.getNumSelectedRows(); ++i)
                rows.add (list.getSelectedRow (i));
            return rows;
        }

        void select (std::initializer_list<int> rows)
        {
            list.deselectAllRows();
            for (auto r : rows)
                list.selectRow (r, true, false);
        }

        /** Recalls, then lets the message loop finish what the graph does later (wire removals). */
        void recallAndSettle (int index)
        {
            recall.loadPreset (index);
            pumpUntil ([this] { return ! recall.isWaitingForRebuild(); });
            deliverPendingMessages();
        }

        DocumentFixture f;
        PresetRecall recall { *f.doc };
        juce::ListBox list;
        PresetsListModel model { list, f.doc->presets, recall };
    };

    int countFilters (const juce::XmlElement& graphXml)
    {
        int n = 0;
        for (auto* e : graphXml.getChildWithTagNameIterator ("FILTER"))
            n += e != nullptr ? 1 : 0;
        return n;
    }

    /** A block that notes when it is told the preset has been recalled. */
    struct LoadWatcher : TestBlock
    {
        void onLoad() override
        {
            ++loads;
            pendingAtLoad = graph != nullptr ? graph->getPendingChangeCount() : -1;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }

        AudioProcessorGraph* graph = nullptr;
        int loads = 0, pendingAtLoad = -1;
        bool onMessageThread = false;
    };
}

/** Recalling turns the live graph into the preset's, keeping the blocks both share. */
TEST (Presets, RecallChangesTheGraphToMatchKeepingSharedBlocks)
{
    PresetsRig rig;
    auto& graph = rig.f.doc->getGraph();
    ASSERT_EQ (rig.names().joinIntoString ("|"), "Both|Filter only");
    ASSERT_EQ (graph.getNumNodes(), 2);
    auto* filter = graph.getNodes()[0]->getProcessor();

    rig.recallAndSettle (1);
    EXPECT_EQ (rig.uuids().joinIntoString ("|"), "a");
    EXPECT_TRUE (graph.getConnections().empty());
    EXPECT_EQ (graph.getNodes()[0]->getProcessor(), filter) << "the shared block was made anew";
    ASSERT_NE (rig.recall.getCurrentPreset(), nullptr);
    EXPECT_EQ (rig.recall.getCurrentPreset()->name, "Filter only");

    rig.recallAndSettle (0);
    EXPECT_EQ (rig.uuids().joinIntoString ("|"), "a|b");
    EXPECT_EQ (graph.getConnections().size(), 1u);
    EXPECT_EQ (graph.getNodes()[0]->getProcessor(), filter);

    // Outside the list: nothing.
    rig.recall.loadPreset (5);
    rig.recall.loadPreset (-1);
    EXPECT_EQ (graph.getNumNodes(), 2);
}

/** Storing appends (or inserts) with fresh uuids; "Update" replaces the content only. */
TEST (Presets, StoreAppendsInsertsAndUpdates)
{
    PresetsRig rig;
    auto& presets = rig.f.doc->presets.elements;
    rig.recallAndSettle (1);   // the filter alone is live now

    EXPECT_TRUE (rig.recall.savePreset ("Appended", -1, false));
    EXPECT_TRUE (rig.recall.savePreset ("Inserted", 0, true));
    EXPECT_FALSE (rig.recall.savePreset ("Beyond", 4, false));
    EXPECT_EQ (rig.names().joinIntoString ("|"), "Inserted|Both|Filter only|Appended");
    EXPECT_FALSE (presets[3]->withPreload);
    EXPECT_EQ (countFilters (presets[3]->graphXml), 1);
    EXPECT_EQ (presets[3]->graphXml.getChildByName ("CONNECTION"), nullptr);
    EXPECT_NE (presets[0]->uuid, presets[3]->uuid);
    EXPECT_EQ (presets[3]->playingStatus, 1);

    // "Update" on rows 1 and 2: each takes the live state, keeps name, uuid and flags.
    presets[1]->withPreload = true;
    rig.select ({ 1, 2 });
    rig.model.handleMenuResult (PresetsListModel::updateItem);
    EXPECT_EQ (rig.names().joinIntoString ("|"), "Inserted|Both|Filter only|Appended");
    EXPECT_EQ (presets[1]->uuid, "p-both");
    EXPECT_TRUE (presets[1]->withPreload);
    EXPECT_EQ (countFilters (presets[1]->graphXml), 1) << "Both now holds the filter alone";
}

/** Rename changes the name only: the stored graph is kept, whatever runs now. */
TEST (DesktopPresets, RenameThroughThePromptKeepsTheContent)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    PresetsRig rig;
    rig.recallAndSettle (1);   // live: the filter alone
    const auto before = rig.f.doc->presets.elements[0]->graphXml.toString();

    rig.select ({ 0 });
    rig.model.handleMenuResult (PresetsListModel::renameItem);
    auto* prompt = RenameDialog::getInstance();
    ASSERT_TRUE (pumpUntil ([prompt] { return prompt->getWindow() != nullptr && prompt->getWindow()->isShowing(); }));
    EXPECT_EQ (prompt->getWindow()->getName(), "Rename");
    EXPECT_EQ (prompt->getLabel().getText(), "Name");
    EXPECT_EQ (prompt->getTextEditor().getText(), "Both");
    prompt->getTextEditor().setText ("Full chain", true);
    UserInput::clickCentre (prompt->getOkButton());
    ASSERT_TRUE (pumpUntil ([prompt] { return prompt->getWindow() == nullptr; }));

    EXPECT_EQ (rig.names().joinIntoString ("|"), "Full chain|Filter only");
    EXPECT_EQ (rig.f.doc->presets.elements[0]->graphXml.toString(), before);
    EXPECT_EQ (rig.f.doc->presets.elements[0]->uuid, "p-both");
}

TEST (Presets, MoveUpAndDownKeepTheSelectionOnTheMovedRows)
{
    struct Case { bool up; std::initializer_list<int> selected; const char* order; std::initializer_list<int> after; };
    const Case cases[] = {
        { true,  { 0 },    "P1|P2|P3|P4", { 0 } },          // the first row cannot go up
        { true,  { 1 },    "P2|P1|P3|P4", { 0 } },
        { true,  { 1, 3 }, "P2|P1|P4|P3", { 0, 2 } },
        { true,  { 0, 1 }, "P2|P1|P3|P4", { 0 } },          // a neighbour of the kept first row still swaps
        { false, { 3 },    "P1|P2|P3|P4", { 3 } },
        { false, { 0, 2 }, "P2|P1|P4|P3", { 1, 3 } },
    };

    for (const auto& c : cases)
    {
        PresetsRig rig;
        auto& elements = rig.f.doc->presets.elements;
        elements.clear();
        for (auto name : { "P1", "P2", "P3", "P4" })
            elements.add (new PresetRecall::PresetElement())->name = name;
        rig.list.updateContent();

        rig.select (c.selected);
        rig.model.handleMenuResult (c.up ? PresetsListModel::moveUpItem : PresetsListModel::moveDownItem);
        EXPECT_EQ (rig.names().joinIntoString ("|"), c.order) << c.up;
        EXPECT_EQ (rig.selection(), juce::Array<int> (c.after)) << c.order;
    }
}

TEST (Presets, DuplicateInsertsCopiesBeforeTheirOriginalsAndSelectsThem)
{
    PresetsRig rig;
    auto& elements = rig.f.doc->presets.elements;
    elements.clear();
    for (auto name : { "P1", "P2", "P3" })
    {
        auto* p = elements.add (new PresetRecall::PresetElement());
        p->name = name;
        p->uuid = juce::String ("u-") + name;
        p->playingStatus = 3;
    }
    rig.list.updateContent();

    rig.select ({ 0, 2 });
    rig.model.handleMenuResult (PresetsListModel::duplicateItem);
    EXPECT_EQ (rig.names().joinIntoString ("|"), "P1 (1)|P1|P2|P3 (1)|P3");
    EXPECT_EQ (rig.selection(), juce::Array<int> ({ 0, 3 }));
    EXPECT_NE (elements[0]->uuid, "u-P1");
    EXPECT_NE (elements[3]->uuid, "u-P3");
    EXPECT_EQ (elements[3]->playingStatus, 3);
}

/** Delete drops the presets and the blocks kept in advance for them, and the current preset. */
TEST (Presets, DeleteRemovesSelectedPresetsAndTheirPreloadedBlocks)
{
    PresetsRig rig;
    auto& graph = rig.f.doc->getGraph();
    rig.recall.loadPreset (0);
    ASSERT_NE (rig.recall.getCurrentPreset(), nullptr);

    // Keep the blocks of "Filter only" in advance, as a preloaded preset does.
    rig.f.doc->presets.elements[1]->withPreload = true;
    for (auto* e : rig.f.doc->presets.elements[1]->graphXml.getChildIterator())
        rig.f.doc->createNodeFromXml (*e, true, true, "p-one");
    ASSERT_NE (graph.getNodeForUuid ("a", true, true, "p-one"), nullptr);

    rig.select ({ 0, 1 });
    rig.model.handleMenuResult (PresetsListModel::deleteItem);
    EXPECT_TRUE (rig.names().isEmpty());
    EXPECT_EQ (rig.recall.getCurrentPreset(), nullptr);
    EXPECT_EQ (rig.list.getNumSelectedRows(), 0);
    EXPECT_EQ (graph.getNodeForUuid ("a", true, true, "p-one"), nullptr)
        << "the preloaded block of the deleted preset is still kept";
    EXPECT_EQ (graph.getNumNodes(), 2) << "the live graph stays";
}

/** A recall asked for on another thread runs on the message thread, later; the blocks hear
    onLoad there, after the rebuild the recall caused, and the stored playing state follows. */
TEST (Presets, RecallFromAnotherThreadIsPostedAndOnLoadFollowsTheRebuild)
{
    PresetsRig rig;
    auto& graph = rig.f.prepareGraph (0, 2, 48000.0, 256);
    graph.rebuildNow();

    auto watcherOwned = std::make_unique<LoadWatcher>();
    auto* watcher = watcherOwned.get();
    watcher->graph = &graph;
    graph.addNode (std::move (watcherOwned))->setProperty ("uuid", "watch", false);
    pumpUntil ([&] { return graph.getPendingChangeCount() == 0; });

    // Stored with the wire and the watcher, while playing.
    rig.f.doc->getPlayer().transportPlay (true);
    ASSERT_TRUE (rig.recall.savePreset ("With watcher", -1, false));
    ASSERT_EQ (rig.f.doc->presets.elements[2]->playingStatus, 3);
    rig.f.doc->getPlayer().transportStop();

    // Live: the wire is gone, so the recall changes the topology and the graph rebuilds.
    for (auto& c : graph.getConnections())
        graph.removeConnection (c);
    ASSERT_TRUE (pumpUntil ([&graph] { return graph.getConnections().empty() && graph.getPendingChangeCount() == 0; }));

    std::thread caller ([&rig] { rig.recall.loadPreset (2); });
    caller.join();
    EXPECT_TRUE (graph.getConnections().empty()) << "the other thread recalled in place";
    EXPECT_EQ (watcher->loads, 0);

    ASSERT_TRUE (pumpUntil ([&graph] { return graph.getConnections().size() == 1; }));
    ASSERT_TRUE (pumpUntil ([&rig] { return ! rig.recall.isWaitingForRebuild(); }, 3000));
    EXPECT_EQ (watcher->loads, 1);
    EXPECT_EQ (watcher->pendingAtLoad, 0) << "onLoad ran before the rebuild";
    EXPECT_TRUE (watcher->onMessageThread);
    EXPECT_TRUE (rig.f.doc->getPlayer().isPlaying()) << "playing state 3 starts the transport";

    rig.recallAndSettle (1);   // "Filter only", stored while stopped
    EXPECT_FALSE (rig.f.doc->getPlayer().isPlaying()) << "playing state 1 stops it";
    graph.releaseResources();
}

} // namespace deduvave::test

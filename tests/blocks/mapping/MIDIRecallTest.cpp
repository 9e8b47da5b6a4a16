// The MIDI Store\Recall through a real graph: learning, merging, bursts with their spacing (also
// longer than a block), "Send", saved state (also written by hand), the shared library, the
// hand-overs between the threads and the audio thread's allocations; then its editor.
#include "blocks/mapping/MIDIRecall.h"
#include "blocks/mapping/MIDIRecallEditor.h"
#include "document/DocumentFixture.h"
#include "document/GraphHolderDocument.h"
#include "look/LookTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"

#include <atomic>
#include <thread>

namespace deduvave::test::midi_recall_test
{
namespace
{

// Type 0 is a control change. The channel counts from 1, so a message with status 0xb2 is expected
// back as channel 3.
RecallTuple cc (int channel, int number, int value, bool active = true)
{
    RecallTuple t;
    t.type = 0; t.channel = channel; t.number = number; t.value = value; t.active = active;
    return t;
}

// Type 1 is a program change. The program goes into number; value keeps its default, as the
// message has a single data byte.
RecallTuple pc (int channel, int number)
{
    RecallTuple t;
    t.type = 1; t.channel = channel; t.number = number;
    return t;
}

// Type 2 is a SysEx entry. The text is split at spaces into one token per byte, so "f0 43 10 f7"
// gives four tokens, framing bytes included and letter case kept.
RecallTuple sysEx (const juce::String& tokens)
{
    RecallTuple t;
    t.type = 2; t.channel = 0;
    t.sysEx.addTokens (tokens, " ", {});
    return t;
}

// Input 0 of the block takes what is to be learned, input 1 takes the triggers, and the bursts
// leave on output 0.
struct RecallRig : FamilyRig
{
    explicit RecallRig (const RunSetup& s) : FamilyRig ("MIDI Store\\Recall", s) {}
    MIDIRecall& recall() { return blockAs<MIDIRecall>(); }
};

TEST (MIDIRecallBlock, LearnsControllersProgramsAndSysExAndMergesThem)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        RecallRig rig (setup);
        auto& block = rig.recall();
        rig.sendMidi (0, { 0xb2, 7, 100 }, 10);
        rig.sendMidi (0, { 0xc3, 5 }, 20);
        rig.sendMidi (0, { 0xf0, 0x43, 0x10, 0xf7 }, 30);
        rig.sendMidi (0, { 0x90, 60, 100 }, 40);    // not learned
        rig.render (setup.samples (0.01));
        // Rendering only queues what was learned; the list changes when mergeLearned takes it
        // over, so a merge comes before the list is compared.
        block.mergeLearned();
        EXPECT_EQ (block.getList(), (RecallsModel { cc (3, 7, 100), pc (4, 5), sysEx ("f0 43 10 f7") }));
        EXPECT_TRUE (rig.midiOut (0).empty()) << "what is learned does not pass";

        // The same CC updates in place (keeping its place and its switch), a PC on the same
        // channel takes the new program, one on another channel and the same SysEx are added.
        block.flipActive (0);
        // Event times count samples from the start of the rig, so the second round is placed
        // relative to the samples already run.
        const auto at = rig.samplesRun;
        rig.sendMidi (0, { 0xb2, 7, 1 }, at + 1);
        rig.sendMidi (0, { 0xc3, 9 }, at + 2);
        rig.sendMidi (0, { 0xc4, 9 }, at + 3);
        rig.sendMidi (0, { 0xf0, 0x43, 0x10, 0xf7 }, at + 4);
        rig.render (setup.samples (0.01));
        block.mergeLearned();
        // The controller went from 100 to 1 and is still switched off; channel 4 went from program
        // 5 to 9. Status 0xc4 is channel 5, which had no entry, so it is appended, as is the
        // repeated SysEx.
        EXPECT_EQ (block.getList(), (RecallsModel { cc (3, 7, 1, false), pc (4, 9), sysEx ("f0 43 10 f7"), pc (5, 9), sysEx ("f0 43 10 f7") }));

        // Two stored entries of one controller are both updated.
        block.setList ({ cc (1, 1, 0), cc (1, 1, 5) });
        rig.sendMidi (0, { 0xb0, 1, 77 }, rig.samplesRun + 1);
        rig.render (setup.samples (0.01));
        block.mergeLearned();
        EXPECT_EQ (block.getList(), (RecallsModel { cc (1, 1, 77), cc (1, 1, 77) }));

        // With learning off nothing is learned and nothing passes.
        rig.set ("Learn", 0.0f);
        rig.sendMidi (0, { 0xb0, 2, 3 }, rig.samplesRun + 1);
        rig.render (setup.samples (0.01));
        block.mergeLearned();
        EXPECT_EQ (block.getList().size(), 2);
        EXPECT_TRUE (rig.midiOut (0).empty());
    });
}

// The spacing of one burst is the same however the stream is cut into callbacks: a burst
// longer than a callback goes on in the next ones.
TEST (MIDIRecallBlock, ABurstKeepsItsSpacingAcrossCallbacks)
{
    // Each byte sent takes 30 samples: 90 for a controller, 60 for a program change, 180 for this
    // six-byte SysEx. The whole burst lasts 1410 samples.
    RecallsModel list;
    for (int k = 0; k < 12; ++k)
        list.add (cc (1, k, k));
    list.add (pc (2, 3));
    list.add (sysEx ("F0 7E 7F 06 01 F7"));
    list.add (cc (1, 99, 1, false));   // inactive: not sent, takes no time
    list.add (cc (16, 100, 2));

    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& setup)
    {
        RecallRig rig (setup);
        rig.recall().setList (list);
        rig.set ("Learn", 0.0f);
        const juce::int64 t0 = 777;
        rig.sendMidi (1, { 0xf8 }, t0);   // any message triggers
        rig.render (t0 + 3000);

        Events expected;
        for (int k = 0; k < 12; ++k)
            expected.push_back (event (t0 + 90 * k, { 0xb0, (juce::uint8) k, (juce::uint8) k }));
        // Twelve controllers of 90 samples end at 1080, the program change moves the SysEx to
        // 1140, and its 180 samples move the final controller to 1320.
        expected.push_back (event (t0 + 1080, { 0xc1, 3 }));
        expected.push_back (event (t0 + 1140, { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }));
        expected.push_back (event (t0 + 1320, { 0xbf, 100, 2 }));
        EXPECT_EVENTS (expected, rig.midiOut (0));
    });
}

// Triggers within one callback queue their bursts one after another, each its own position
// after the end of the one before: a rule per callback, so one callback size here.
TEST (MIDIRecallBlock, TriggersInOneCallbackFollowOneAnother)
{
    forEachSetup (RunSetup::atCallbackSize (512), [] (const RunSetup& setup)
    {
        RecallRig rig (setup);
        auto& block = rig.recall();
        block.setList ({ cc (1, 1, 1), cc (1, 2, 2) });
        rig.render (512);
        rig.sendMidi (1, { 0x90, 60, 100 }, 512 + 10);
        rig.sendMidi (1, { 0x80, 60, 0 }, 512 + 20);   // a note's off triggers too
        rig.render (512);
        // The first burst starts at 522 and ends at 522 + 2 * 90 = 702. The second trigger lies 20
        // samples into its callback, so its burst starts at 702 + 20 = 722 and not at its own
        // time, 532.
        EXPECT_EQ (timesOf (rig.midiOut (0)), (std::vector<double> { 522, 612, 722, 812 }));

        // "Send" with no trigger: at the start of the next callback.
        rig.clearRecorded();
        block.setList ({ pc (1, 1), sysEx ("F0 01 02 03 04 F7"), cc (1, 3, 3) });
        block.requestSend();
        rig.render (512);
        EXPECT_EQ (timesOf (rig.midiOut (0)), (std::vector<double> { 1024, 1084, 1264 }));
    });
}

// All five entries stay in the list whatever they hold. Only what is sent is held to the MIDI
// ranges, and a skipped entry uses none of the burst's time.
TEST (MIDIRecallBlock, EntriesOutOfRangeAreBroughtInAndOthersAreNotSent)
{
    FamilyRig rig ("MIDI Store\\Recall", RunSetup { 48000.0, 256 });
    auto& block = rig.blockAs<MIDIRecall>();
    juce::MemoryBlock state;
    juce::XmlElement xml ("PLUGINSETTINGSMIDIStoreRecall");
    auto* current = xml.createNewChildElement ("CurrentPreset");
    const char* entries[] {
        R"(<Recall type="0" channel="0" number="7" value="64"/>)",      // channel 0 would make 0xAF
        R"(<Recall type="0" channel="40" number="300" value="-5"/>)",
        R"(<Recall type="7" channel="1" number="1"/>)",                  // no such type: kept, not sent
        R"(<Recall type="2" sysEx=""/>)",                                // no bytes: not sent
        R"(<Recall type="1" channel="2" number="5" active="no"/>)",
    };
    for (auto* e : entries)
        current->addChildElement (juce::parseXML (e).release());
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    block.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (block.getList().size(), 5);

    rig.sendMidi (1, { 0xf8 }, 5);
    rig.render (512);
    // Channel 0 goes out as 1 (0xb0); channel 40, number 300 and value -5 go out as 16 (0xbf), 127
    // and 0. The second message follows the first by 90 samples, 5 + 90 = 95.
    EXPECT_EVENTS ((Events { event (5, { 0xb0, 7, 64 }), event (95, { 0xbf, 127, 0 }) }), rig.midiOut (0));
}

//==============================================================================
TEST (MIDIRecallBlock, StateRoundTripsReplacesAndComesFromAHandWrittenProject)
{
    InternalPluginFormat format (nullptr);
    auto a = format.createInstance ("MIDI Store\\Recall", {}, 48000.0, 64);
    auto& block = dynamic_cast<MIDIRecall&> (*a);
    const RecallsModel list { cc (3, 7, 100, false), pc (4, 5), sysEx ("f0 43 10 f7") };
    block.setList (list);
    juce::MemoryBlock state;
    block.getStateInformation (state);

    const auto xml = BlockStateFormat::parse (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDIStoreRecall");
    EXPECT_TRUE (xml->hasAttribute ("Learn"));
    auto* first = xml->getChildByName ("CurrentPreset")->getChildElement (0);
    juce::StringArray names;
    for (int i = 0; i < first->getNumAttributes(); ++i)
        names.add (first->getAttributeName (i));
    // The order matters to this check: the block's state writes active before sysEx, while a
    // preset in the library has them the other way round.
    EXPECT_EQ (names.joinIntoString (","), "type,channel,number,value,active,sysEx");

    auto b = format.createInstance ("MIDI Store\\Recall", {}, 48000.0, 64);
    auto& restored = dynamic_cast<MIDIRecall&> (*b);
    restored.setList ({ cc (1, 1, 1) });
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // Were entries appended, two restores of three entries over a list of one would leave seven.
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getList(), list) << "restoring replaces the list";
    restored.setStateInformation (state.getData(), 7);
    EXPECT_EQ (restored.getList(), list) << "a damaged state changes nothing";

    DocumentFixture f;
    // The first entry leaves out active and must come back switched on. The SysEx entry leaves out
    // channel and number, and its line feed must separate bytes just as a space does.
    const auto stateXml = juce::String ("<PLUGINSETTINGSMIDIStoreRecall Learn=\"0\"><CurrentPreset>")
                        + "<Recall type=\"0\" channel=\"1\" number=\"7\" value=\"64\"/>"
                        + "<Recall type=\"2\" sysEx=\"F0 7E &#10;7F F7\" active=\"0\"/>"
                        + "</CurrentPreset></PLUGINSETTINGSMIDIStoreRecall>";
    const auto text = "<FILTERGRAPH>" + DocumentFixture::blockFilter (1, "r1", "MIDI Store\\Recall", "MIDI Generator", stateXml) + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("recall.ndg", text)).wasOk()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
    auto* loaded = dynamic_cast<MIDIRecall*> (f.doc->getGraph().getNodeForUuid ("r1", false, false, {})->getProcessor());
    ASSERT_NE (loaded, nullptr);
    auto quiet = sysEx ("F0 7E 7F F7");
    quiet.active = false;
    EXPECT_EQ (loaded->getList(), (RecallsModel { cc (1, 7, 64), quiet }));
    EXPECT_FALSE (loaded->getLearnParameter().get());
}

TEST (MIDIRecallBlock, PresetsOfTwoBlocksLiveSideBySideInTheLibrary)
{
    TempSettings settings;
    InternalPluginFormat format (nullptr);
    auto one = format.createInstance ("MIDI Store\\Recall", {}, 48000.0, 64);
    auto two = format.createInstance ("MIDI Store\\Recall", {}, 48000.0, 64);
    auto& a = dynamic_cast<MIDIRecall&> (*one);
    auto& b = dynamic_cast<MIDIRecall&> (*two);
    a.setContext (&settings.settings);
    b.setContext (&settings.settings);
    a.reloadPresets();
    b.reloadPresets();

    a.setList ({ cc (1, 7, 100) });
    a.savePreset ("Verse");
    b.setList ({ sysEx ("f0 43 10 f7") });
    b.savePreset ("Chorus");
    // Block a last used the library before "Chorus" was written, so this save must keep the other
    // block's preset. It also replaces the earlier "Verse", hence two presets and not three.
    a.savePreset ("Verse");
    EXPECT_EQ (a.getPresets().size(), 2);

    const auto written = settings.user().getXmlValue (MIDIRecall::libraryKey);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "MIDIRECALLPRESETS");
    auto* chorus = written->getChildByAttribute ("PresetName", "Chorus");
    ASSERT_NE (chorus, nullptr);
    auto* entry = chorus->getChildElement (0);
    EXPECT_EQ (entry->getTagName(), "Recall");
    EXPECT_EQ (entry->getAttributeName (4), "sysEx");
    EXPECT_EQ (entry->getAttributeName (5), "active");
    EXPECT_EQ (entry->getStringAttribute ("sysEx"), "f0 43 10 f7") << "tokens kept as they are";

    EXPECT_TRUE (a.deletePreset ("Chorus"));
    // With the list emptied first, the entry found at the end can only come from the "Verse" that
    // block a saved.
    b.setList ({});
    EXPECT_FALSE (b.loadPreset ("Chorus")) << "loading reads the library again: the preset is gone";
    EXPECT_TRUE (b.loadPreset ("Verse"));
    EXPECT_EQ (b.getList(), (RecallsModel { cc (1, 7, 100) }));
}

//==============================================================================
// Learned messages cross to the message thread while it merges them: none is lost or torn.
TEST (MIDIRecallBlock, LearnedSysExCrossesWholeWhileTheListIsMerged)
{
    FamilyRig rig ("MIDI Store\\Recall", RunSetup { 48000.0, 64 });
    auto& block = rig.blockAs<MIDIRecall>();
    constexpr int count = 2000;
    // Each SysEx carries its index in two data bytes below 128, for example 300 as 2 and 44, so a
    // torn, repeated or swapped message shows up in the checks below.
    for (int k = 0; k < count; ++k)
        rig.sendMidi (0, { 0xf0, (juce::uint8) (k / 128), (juce::uint8) (k % 128), 0xf7 }, k * 8);

    std::atomic<bool> done { false };
    // The events are all queued before this thread starts, and the rig is left to it until the
    // join; meanwhile the main thread only merges and reads the flag. 2000 * 8 / 64 gives 250
    // callbacks, plus one spare.
    std::thread audio ([&]
    {
        for (int k = 0; k < count * 8 / 64 + 1; ++k)
        {
            rig.render (64);
            std::this_thread::yield();
        }
        done = true;
    });
    while (! done.load())
        block.mergeLearned();
    audio.join();
    // A message can arrive after the loop's last merge but before it sees the flag, so one more
    // merge is needed once the thread has ended.
    block.mergeLearned();

    // Merging a long list takes the message thread longer than the audio thread takes to
    // learn: what the queue cannot hold is refused and counted, never lost unseen.
    const auto& list = block.getList();
    EXPECT_EQ (list.size() + block.getNumLearnedRefused(), count);
    EXPECT_EQ (block.getNumLearnedRefused() > 0, block.getProblem().contains ("were not learned"));
    int previous = -1;
    for (auto& entry : list)
    {
        ASSERT_EQ (entry.sysEx.size(), 4);
        // The tokens are hex text, so "02" and "2c" give 2 * 128 + 44 = 300. Refused messages
        // leave gaps: the index must grow, but not always by one.
        const int k = entry.sysEx[1].getHexValue32() * 128 + entry.sysEx[2].getHexValue32();
        EXPECT_GT (k, previous) << "whole and in order";
        previous = k;
    }
}

TEST (MIDIRecallBlock, LearnsAndRecallsWithoutAllocating)
{
    FamilyRig rig ("MIDI Store\\Recall", RunSetup { 48000.0, 256 });
    auto& block = rig.blockAs<MIDIRecall>();
    // This burst lasts 32 * 90 + 8 * 150 = 4080 samples, just under 16 callbacks, while the
    // triggers below come every 20 callbacks.
    RecallsModel list;
    for (int k = 0; k < 40; ++k)
        list.add (k % 5 == 0 ? sysEx ("F0 01 02 03 F7") : cc (1 + k % 16, k, k));
    block.setList (list);
    for (int k = 0; k < 400; ++k)
    {
        if (k % 4 == 0)   // fewer than the queue holds between two merges
            rig.sendMidi (0, { 0xb0, (juce::uint8) (k % 8), (juce::uint8) (k % 128) }, k * 256 + 7);
        if (k % 20 == 0)
            rig.sendMidi (1, { 0xf8 }, k * 256 + 100);
    }
    // These callbacks run uncounted, so storage that grows on first use can do so here. The merge
    // then makes room in the queue for the 75 messages learned in the counted stretch.
    rig.render (100 * 256);
    block.mergeLearned();
    // Recording would itself allocate whenever the sink's storage grew, so the room is reserved
    // before the counter starts.
    for (auto& recorded : rig.sink->midi)
        recorded.reserve (10000);
    rig.sink->blockSizes.reserve (1000);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    {
        const ScopedAllocationCounter allocations;
        for (int k = 100; k < 400; ++k)
        {
            // Requested inside the counted scope, so the request as well as its burst must do
            // without allocating.
            if (k % 50 == 0)
                block.requestSend();
            GraphHarness::render (rig.graph, buffer, midi);
        }
        EXPECT_EQ (allocations.getCount(), 0u);
    }
    // The loop rendered the graph directly, so the rig's own sample count has to be moved on by
    // the same 300 callbacks.
    rig.samplesRun += 300 * 256;
    rig.render (20 * 256);   // the last burst finishes
    block.mergeLearned();
    EXPECT_EQ (block.getProblem(), "");
    // Twenty triggers, at callbacks 0, 20 and so on up to 380, times forty entries make 800. Sends
    // and entries added by the first merge come on top, so this is a lower bound.
    EXPECT_GE (rig.midiOut (0).size(), 40u * 20u) << "every trigger and send made a burst";
}

//==============================================================================
struct RecallEditorRig
{
    RecallEditorRig()
    {
        block.setContext (&settings.settings);
        editor = std::make_unique<MIDIRecallEditor> (block);
    }

    // triggerClick only posts the click, so messages must be delivered before it has an effect.
    // Updating the list afterwards brings its rows in line for the lookups that follow.
    void click (juce::Button& button)
    {
        button.triggerClick();
        deliverPendingMessages();   // the click, then what it asks for afterwards
        deliverPendingMessages();
        editor->getList().updateContent();
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // editor goes before the block it refers to, and the block before its settings.
    TempSettings settings;
    MIDIRecall block;
    std::unique_ptr<MIDIRecallEditor> editor;
};

TEST (MIDIRecallEditor, RowsShowTheEntriesAndTheirButtonsWork)
{
    RecallEditorRig rig;
    rig.block.setList ({ cc (3, 7, 100), pc (4, 5), sysEx ("f0 43 10 f7") });
    rig.click (rig.editor->getButton ("Clear"));   // clears, and the list follows
    EXPECT_TRUE (rig.block.getList().isEmpty());
    // Row 0 is the heading, so entry n stands on row n + 1 and the model has one row more than the
    // list.
    EXPECT_EQ (rig.editor->getRowTexts (0), juce::StringArray ("Type", "Channel", "Number", "Value", "On"));

    rig.block.setList ({ cc (3, 7, 100), pc (4, 5), sysEx ("f0 43 10 f7") });
    rig.block.listChanged.sendSynchronousChangeMessage();
    rig.editor->getList().updateContent();
    EXPECT_EQ (rig.editor->getRowTexts (1), juce::StringArray ("CC", "3", "7", "100"));
    EXPECT_EQ (rig.editor->getRowTexts (2), juce::StringArray ("PC", "4", "5", ""));
    // Bytes are shown in upper case although the entry holds them in lower case, and fields the
    // type does not use are blank.
    EXPECT_EQ (rig.editor->getRowTexts (3), juce::StringArray ("SysEx", "", "", "F0 43 10 F7"));

    // The flag picks the button within the row: false for the "On" switch, true for Remove.
    rig.click (*rig.editor->getRowButton (1, false));
    EXPECT_FALSE (rig.block.getList()[0].active);
    EXPECT_TRUE (rig.block.getList()[1].active);
    rig.click (*rig.editor->getRowButton (3, true));
    EXPECT_EQ (rig.block.getList().size(), 2) << "Remove on the last row removes the last entry";
    EXPECT_EQ (rig.editor->getList().getModel()->getNumRows(), 3);

    // The "Learn" toggle sets the parameter, and follows it when it changes elsewhere.
    auto& learn = rig.editor->getButton ("Learn");
    rig.click (learn);
    EXPECT_FALSE (rig.block.getLearnParameter().get());
    rig.block.getLearnParameter().setValueNotifyingHost (1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return learn.getToggleState(); }, 1000));
}

TEST (MIDIRecallEditor, ThePresetBoxSavesLoadsAndDeletes)
{
    RecallEditorRig rig;
    auto& box = rig.editor->getPresetBox();
    rig.block.setList ({ cc (1, 1, 1) });
    box.setText (" ", juce::dontSendNotification);   // a name of a space is a name
    rig.click (rig.editor->getButton ("Save"));
    EXPECT_EQ (box.getNumItems(), 1);
    rig.block.setList ({ cc (2, 2, 2), pc (1, 1) });
    box.setText ("Two", juce::dontSendNotification);
    rig.click (rig.editor->getButton ("Save"));
    EXPECT_EQ (box.getNumItems(), 2);

    // Setting the text without a notification only names the preset; the list changes when "Load"
    // is clicked.
    box.setText (" ", juce::dontSendNotification);
    rig.click (rig.editor->getButton ("Load"));
    EXPECT_EQ (rig.block.getList(), (RecallsModel { cc (1, 1, 1) }));
    EXPECT_EQ (rig.editor->getList().getModel()->getNumRows(), 2);

    box.setText ("Two", juce::dontSendNotification);
    rig.click (rig.editor->getButton ("Delete"));
    EXPECT_EQ (box.getNumItems(), 1);
    // Deleting takes the item out of the box but leaves the name standing in its text field.
    EXPECT_EQ (box.getText(), "Two");
    EXPECT_FALSE (rig.settings.user().getValue (MIDIRecall::libraryKey).contains ("Two"));
}

TEST (MIDIRecallEditor, APictureOfTheEditor)
{
    RecallEditorRig rig;
    rig.block.setList ({ cc (3, 7, 100), pc (4, 5), sysEx ("f0 43 10 4c 00 00 7e 00 f7"), cc (16, 74, 12, false) });
    // The list was set without a change message, so a new editor is made to read it. It is
    // constructed before reset destroys the old one, so both briefly refer to the same block.
    rig.editor.reset (new MIDIRecallEditor (rig.block));
    rig.editor->getPresetBox().setText ("Verse", juce::dontSendNotification);
    const auto picture = rig.editor->createComponentSnapshot (rig.editor->getLocalBounds());
    EXPECT_TRUE (writePng (picture, getPictureFolder().getChildFile ("mapping_midi_store_recall.png")));
}

} // namespace
} // namespace deduvave::test

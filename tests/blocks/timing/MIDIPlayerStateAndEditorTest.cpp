// The MIDI file player's saved state (also in a project written by hand) and its editor, used
// as a person would; its picture goes to build/look/.
#include "blocks/timing/MIDIPlayer.h"
#include "blocks/timing/MidiTestFiles.h"
#include "blocks/timing/TimingRig.h"
#include "document/DocumentFixture.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "look/LookTestSupport.h"

namespace deduvave::test
{
namespace
{

// The state is taken while the player is running with a track chosen, so the checks below show
// which settings survive. The path and the tempo factor come back; the track choice, position and
// play state do not.
TEST (MIDIPlayerState, SavesThePathAndComesBackStoppedAtTheStart)
{
    MidiTestFiles files;
    juce::MemoryBlock state;
    {
        TimingRig rig ("MIDI Player");
        auto& p = rig.as<MIDIPlayer>();
        ASSERT_TRUE (p.loadMIDIFile (files.file ("type1")).wasOk());
        rig.set ("TempoFactor", 1.5f);
        p.play();
        p.selectTrack (2);
        rig.run (20);
        p.getStateInformation (state);
        // Parsing the saved bytes back to XML pins the tag and attribute names, which a project
        // written by hand relies on.
        auto xml = BlockStateFormat::parse (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDIPlayer");
        EXPECT_EQ (xml->getStringAttribute ("MIDIFile"), files.file ("type1").getFullPathName());
    }

    // A fresh player that has loaded nothing, so the three tracks can only come from the path in
    // the state.
    TimingRig rig ("MIDI Player");
    auto& p = rig.as<MIDIPlayer>();
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (p.getNumTracks(), 3);
    // 0 stands for all tracks, though track 2 was chosen when the state was saved.
    EXPECT_EQ (p.getSelectedTrack(), 0);
    EXPECT_NEAR (p.tempoFactor->get(), 1.5f, 1.0e-6f);
    // One block runs first, so a start caused by restoring the state would show up in the next two
    // checks.
    rig.run();
    EXPECT_FALSE (p.isPlaying());
    EXPECT_EQ (p.getPlayPosition(), 0.0);

    // Damaged state: cut off, or another block's, changes nothing.
    for (auto size : { (int) state.getSize() / 2, 3 })
    {
        p.setStateInformation (state.getData(), size);
        EXPECT_EQ (p.getNumTracks(), 3);
    }
}

TEST (MIDIPlayerState, AHandWrittenProjectLoadsTheFileOrSaysWhyNot)
{
    MidiTestFiles files;
    // Each block's uuid is "p" plus its uid, which is how playerOf finds it again below.
    const auto filter = [] (int uid, const juce::String& stateXml)
    {
        return DocumentFixture::blockFilter (uid, "p" + juce::String (uid), "MIDI Player", "MIDI Generator", stateXml);
    };
    // The folder exists and only the file is absent.
    const auto missing = files.file ("type0").getSiblingFile ("gone.mid").getFullPathName();

    DocumentFixture f;
    auto& doc = *f.doc;
    // Three spellings: the usual tag with a tempo, the tag with the CUSTOM prefix and no tempo,
    // and a path that leads nowhere.
    const auto text = "<FILTERGRAPH>"
        + filter (1, "<PLUGINSETTINGSMIDIPlayer TempoFactor=\"0.25641\" MIDIFile=\"" + files.file ("type0").getFullPathName() + "\"/>")
        + filter (2, "<CUSTOMPLUGINSETTINGSMIDIPlayer MIDIFile=\"" + files.file ("type1").getFullPathName() + "\"/>")
        + filter (3, "<PLUGINSETTINGSMIDIPlayer MIDIFile=\"" + missing + "\"/>")
        + "</FILTERGRAPH>";
    // Opening must succeed although p3's file is gone; that problem stays with the block.
    ASSERT_TRUE (f.open (doc, f.writeFile ("player.ndg", text)).wasOk()) << doc.getLastLoadProblems().joinIntoString ("\n");
    ASSERT_EQ (doc.getGraph().getNumNodes(), 3);

    auto playerOf = [&] (const char* uuid) { return dynamic_cast<MIDIPlayer*> (doc.getGraph().getNodeForUuid (uuid, false, false, {})->getProcessor()); };
    ASSERT_NE (playerOf ("p1"), nullptr);
    EXPECT_EQ (playerOf ("p1")->getNumTracks(), 1);
    // The stored number is not the factor itself: 0.25641 reads back as about 1.1.
    EXPECT_NEAR (playerOf ("p1")->tempoFactor->get(), 1.1f, 0.01f);
    EXPECT_EQ (playerOf ("p2")->getNumTracks(), 3);

    auto* lost = playerOf ("p3");
    EXPECT_EQ (lost->getNumTracks(), 0);
    EXPECT_EQ (lost->getProblem(), "The MIDI file \"" + missing + "\" cannot be found.");
    EXPECT_EQ (lost->getMIDIFilePath(), missing) << "saved again as it was";
}

TEST (MIDIPlayerEditor, IsDrawnAndDrivesThePlayer)
{
    MidiTestFiles files;
    TimingRig rig ("MIDI Player");
    auto& p = rig.as<MIDIPlayer>();
    // Loaded before the editor is created, so the track list must be filled on opening.
    ASSERT_TRUE (p.loadMIDIFile (files.file ("type1")).wasOk());
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.block->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 240);

    auto* tracks = allOf<juce::ComboBox> (*editor).front();
    // "All tracks" plus the file's three. Item ids start at 1, so an id is the track number plus
    // one.
    ASSERT_EQ (tracks->getNumItems(), 4);
    EXPECT_EQ (tracks->getItemText (0), "All tracks");
    EXPECT_EQ (tracks->getItemText (3), "Track number 3");
    EXPECT_EQ (tracks->getSelectedId(), 1);

    const auto button = [&] (const juce::String& text) -> juce::Button&
    {
        for (auto* b : allOf<juce::Button> (*editor))
            if (b->getButtonText() == text)
                return *b;
        // The lambda must return a reference, so a missing button records a failure and the first
        // button stands in.
        ADD_FAILURE() << "no button " << text;
        return *allOf<juce::Button> (*editor).front();
    };

    button ("Play").triggerClick();
    // triggerClick only posts a message, and the command is taken up by a block, so both messages
    // and blocks must run while waiting.
    pumpUntil ([&] { rig.run(); return p.isPlaying(); });
    rig.run (200);
    button ("Pause").triggerClick();
    pumpUntil ([&] { rig.run(); return ! p.isPlaying(); });
    pumpUntil ([&]   // the readout follows the block
    {
        // Paused, the position holds still while the readout catches up. A position of 2.133 s
        // gives ms = 2133 and the text "00:02:133 / "; the fixed "00" minutes suit only times
        // under a minute.
        const auto ms = (int) (p.getPlayPosition() * 1000.0);
        const auto labels = allOf<juce::Label> (*editor);
        return std::any_of (labels.begin(), labels.end(), [&] (auto* l) { return l->getText().startsWith (juce::String::formatted ("00:%02d:%03d / ", ms / 1000, ms % 1000)); });
    });

    const auto labels = allOf<juce::Label> (*editor);
    const auto readout = std::find_if (labels.begin(), labels.end(), [] (auto* l) { return l->getText().contains (" / "); });
    ASSERT_NE (readout, labels.end());
    const auto ms = (int) (p.getPlayPosition() * 1000.0);
    EXPECT_EQ ((*readout)->getText(), juce::String::formatted ("00:%02d:%03d / 00:%02d:%03d", ms / 1000, ms % 1000,
                                                              (int) p.getFileEnd(), (int) (p.getFileEnd() * 1000.0) % 1000));

    // The position slider seeks; choosing a track reaches the block.
    auto sliders = allOf<juce::Slider> (*editor);
    ASSERT_EQ (sliders.size(), 2u);
    // The slider runs over the file as a fraction, so 0.5 is half its length. The seek takes
    // effect in the next block, and being paused, that block adds nothing to the position.
    sliders.front()->setValue (0.5, juce::sendNotificationSync);
    rig.run();
    EXPECT_NEAR (p.getPlayPosition(), 0.5 * p.getFileEnd(), 1.0e-9);
    // Id 3 is track 2, as id 1 is "All tracks".
    tracks->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (p.getSelectedTrack(), 2);

    // The tempo slider writes the parameter.
    sliders.back()->setValue (2.0, juce::sendNotificationSync);
    EXPECT_NEAR (p.tempoFactor->get(), 2.0f, 1.0e-6f);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (writePng (image, getPictureFolder().getChildFile ("midi_player_editor.png")));

    // A bad file: the readout row says why.
    p.loadMIDIFile (files.file ("truncated"));
    // The editor notices the failed load by itself; no audio block runs here.
    pumpUntil ([&] { return std::any_of (labels.begin(), labels.end(), [] (auto* l) { return l->getText().contains ("is not a complete standard MIDI file"); }); });
    // The wait can also end by timing out, so the label is looked up again and checked.
    const auto said = std::find_if (labels.begin(), labels.end(), [] (auto* l) { return l->getText().contains ("is not a complete standard MIDI file"); });
    EXPECT_NE (said, labels.end());
    // Even the "All tracks" entry goes when no file is loaded.
    EXPECT_EQ (tracks->getNumItems(), 0) << "the track list follows the load";
    const auto bad = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (writePng (bad, getPictureFolder().getChildFile ("midi_player_editor_bad_file.png")));
}

} // namespace
} // namespace deduvave::test

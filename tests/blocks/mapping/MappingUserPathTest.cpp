// The family on the user's path through the real main window: a MIDI Map added from the
// canvas's block menu, wired by mouse between the example's keyboard branch and its sound
// module, a row made in its editor, heard at the module, saved and opened again.
#include "app/UserPathRig.h"
#include "blocks/mapping/MIDIMap.h"
#include "blocks/mapping/MIDIMapEditor.h"
#include "blocks/mapping/MappingItem.h"
#include "support/MessagePump.h"

namespace deduvave::test::mapping_user_path_test
{
namespace
{

TEST (DesktopMappingUserPath, AMapFromTheBlockMenuTurnsTheKeyIntoAnotherNote)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    constexpr int midi0 = (int) midiSignal;   // the map's first output is "Mapped"
    UserPath user;
    auto* canvas = user.canvas();
    auto& graph = user.graph();
    const auto heard = user.play();   // the key and its octave, as the example plays them
    ASSERT_EQ (heard.count (64), 1u);
    auto withMapped = heard;
    withMapped.insert (67);

    const auto mapId = user.addFromBlockMenu ("MIDI Map", { 700, 420 });
    ASSERT_TRUE (mapId.isValid()) << "MIDI Map from the block menu";

    const auto splitter = user.nodeNamed ("MIDI Splitter 1x2");
    const auto merger = user.nodeNamed ("MIDI Merger 2x1");
    UserInput::drag (*canvas, user.pinPoint (mapId, midi0, true), user.pinPoint (splitter, midi0, false));
    deliverPendingMessages();
    UserInput::drag (*canvas, user.pinPoint (mapId, midi0, false), user.pinPoint (merger, midi0, true));
    deliverPendingMessages();
    ASSERT_TRUE (graph.isConnected ({ { splitter, midi0 }, { mapId, midi0 } }));
    ASSERT_TRUE (graph.isConnected ({ { mapId, midi0 }, { merger, midi0 } }));
    EXPECT_EQ (user.play(), heard) << "an empty table maps nothing: the key leaves on Unmapped";

    // Its editor: "Add mapping", then the row's menus: note E3 in, note G3 out.
    auto* map = dynamic_cast<MIDIMap*> (graph.getNodeForId (mapId)->getProcessor());
    ASSERT_NE (map, nullptr);
    std::unique_ptr<MIDIMapEditor> editor (dynamic_cast<MIDIMapEditor*> (map->createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (60, 60);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (waitUntilShowing (*editor));
    UserInput::clickCentre (editor->getButton ("Add mapping"));
    deliverPendingMessages();
    editor->getList().updateContent();
    auto* row = editor->getItem (0);
    ASSERT_NE (row, nullptr);
    row->handleMenuResult (0x9000 + 64, true);
    row->handleMenuResult (0x9000 + 67, false);
    deliverPendingMessages();
    user.screenshot ("map-row", editor.get());
    editor.reset();

    EXPECT_EQ (user.play(), withMapped) << "the module hears the key and the mapped note";

    EXPECT_TRUE (user.key (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_TRUE (pumpUntil ([&] { return ! user.document().hasChangedSinceSaved(); })) << "not saved";
    user.close();
    user.open();
    auto* again = dynamic_cast<MIDIMap*> (user.graph().getNodeForId (user.nodeNamed ("MIDI Map"))->getProcessor());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getMappings().size(), 1);
    EXPECT_EQ (user.play(), withMapped);
}

} // namespace
} // namespace deduvave::test

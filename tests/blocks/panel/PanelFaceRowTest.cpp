// The "Face style" row of the panel editors on the main window's properties page, for a project
// written by hand: a face text the row lists in another case or spelling shows as that face, one
// it does not list shows as it is, and neither is changed by showing the row, opening its menu
// or saving; a face picked from the menu is stored as the list holds it.
#include "app/UserPathRig.h"
#include "blocks/panel/PanelBlock.h"
#include "document/DocumentFixture.h"
#include "support/MessagePump.h"
#include "inspector/ChoicePropertyComponent.h"
#include "ui/workspace/PropertiesComp.h"

namespace deduvave::test
{
namespace facerow
{

struct FaceCase
{
    const char* type;
    const char* written;   // as the hand-written project holds it
    juce::String shown;    // the row's text
};

const FaceCase faceCases[] {
    { "Knob", "592B11A8-CD67-409F-A7A7-C9F34DE20374", "Std red" },                      // upper case, dashes
    { "Knob", "{9eaa687d-c875-4564-b234-620efcbb0b74}", "Std orange" },                 // braces
    { "Knob", "55ECCE78-627B-11EC-90D6-0242AC120003", "From file" },
    { "Knob", "0123456789ABCDEF0123456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF" }, // no such face
    { "Knob", "not a face", "not a face" },
    { "Meter", "EC4FE00C-97E8-4152-A6F4-EBFB1BD159FC", "Vintage VU" },
    { "Meter", "00000000-0000-0000-0000-000000000000", "Default" },
    { "Button", "5092114A-E99D-479F-953C-9602CA668E9D", "Std switch 1" },
    { "Button", "5092114A-E99D-479F-953C-9602CA668E9E", "5092114A-E99D-479F-953C-9602CA668E9E" },
};

juce::String faceProject()
{
    juce::String filters;
    int uid = 1;
    for (const auto& c : faceCases)
    {
        const auto tag = juce::String ("PLUGINSETTINGS") + c.type;
        const auto state = "<" + tag + "><PROPERTIES FaceStyle=\"" + c.written + "\"/></" + tag + ">";
        filters += DocumentFixture::blockFilter (uid, "face" + juce::String (uid), c.type, "Panel", state);
        ++uid;
    }
    return "<FILTERGRAPH>" + filters + "</FILTERGRAPH>";
}

ChoicePropertyComponent* faceRowOf (juce::Component* page)
{
    auto* properties = dynamic_cast<PropertiesComp*> (page);
    if (properties == nullptr)
        return nullptr;
    for (auto* row : properties->group.getRows())
        if (row->getName() == "Face style")
            return dynamic_cast<ChoicePropertyComponent*> (row);
    return nullptr;
}

juce::ComboBox* comboOf (juce::Component& row)
{
    for (auto* child : row.getChildren())
        if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
            return combo;
    return nullptr;
}

juce::Component* openMenu()
{
    return pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; })
               ? juce::Component::getCurrentlyModalComponent() : nullptr;
}

TEST (DesktopPanelFaceRow, AFaceWrittenByHandIsShownAndKept)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    UserPath user;
    user.close();
    ASSERT_TRUE (user.project.replaceWithText (faceProject()));
    user.open();
    auto& picker = user.window->getWorkspace()->getBlocksPicker();
    user.window->getWorkspace()->showSidePanel (false, false);   // as the title bar's button does
    ASSERT_TRUE (pumpUntil ([&] { return picker.isShowing(); })) << "no side panel";
    auto& side = user.window->getWorkspace()->getRightSidePanel();
    ASSERT_TRUE (pumpUntil ([&] { return side.getRight() == side.getParentWidth() && ! juce::Desktop::getInstance().getAnimator().isAnimating (&side); }))
        << "the side panel still moves";
    UserInput::clickCentre (picker.propertiesModeButton);
    ASSERT_EQ (picker.getPanelMode(), PanelMode::properties);

    int uid = 1;
    for (const auto& c : faceCases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + c.written);
        auto* node = user.graph().getNodeForUuid ("face" + juce::String (uid++), false, false, {});
        ASSERT_NE (node, nullptr);
        auto& block = dynamic_cast<PanelBlock&> (*node->getProcessor());
        ASSERT_EQ (block.getProperty ("FaceStyle").toString(), c.written) << "as loaded";

        std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditor());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (60, 60);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The editor announces itself as the selected item, as a press on it does.
        picker.changeListenerCallback (dynamic_cast<juce::ChangeBroadcaster*> (editor.get()));
        auto* row = faceRowOf (picker.getEditorComponent());
        ASSERT_NE (row, nullptr) << "no face row on the properties page";
        deliverPendingMessages();

        auto* combo = comboOf (*row);
        ASSERT_NE (combo, nullptr);
        EXPECT_EQ (combo->getText(), c.shown);
        EXPECT_EQ (block.getProperty ("FaceStyle").toString(), c.written) << "showing the row changed it";

        // The menu opened and closed again without a pick.
        UserInput::clickCentre (*combo);
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr) << "no menu";
        if (uid == 5)   // the face it does not list, as the page and the menu show it
        {
            user.screenshot ("face-row", &picker);
            user.screenshot ("face-row-menu", menu);
        }
        menu->exitModalState (0);
        pumpMessages (10);   // time for a change, which must not come
        EXPECT_EQ (combo->getText(), c.shown);
        EXPECT_EQ (block.getProperty ("FaceStyle").toString(), c.written) << "the menu changed it";

        picker.changeListenerCallback (&user.window->getWorkspace()->getStructurePanel());   // nothing selected
        editor.reset();
        pumpMessages (5);   // time for a change, which must not come
        EXPECT_EQ (block.getProperty ("FaceStyle").toString(), c.written) << "closing changed it";
    }

    // A face picked from the menu is stored as the list holds it.
    {
        auto& knob = dynamic_cast<PanelBlock&> (*user.graph().getNodeForUuid ("face4", false, false, {})->getProcessor());
        std::unique_ptr<juce::AudioProcessorEditor> editor (knob.createEditor());
        editor->addToDesktop (0);
        editor->setVisible (true);
        picker.changeListenerCallback (dynamic_cast<juce::ChangeBroadcaster*> (editor.get()));
        auto* row = faceRowOf (picker.getEditorComponent());
        ASSERT_NE (row, nullptr);
        auto* combo = comboOf (*row);
        UserInput::clickCentre (*combo);
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr) << "no menu";
        int red = 0;
        for (int i = 0; i < combo->getNumItems(); ++i)
            if (combo->getItemText (i) == "Std red")
                red = combo->getItemId (i);
        ASSERT_NE (red, 0) << "no Std red in the menu";
        menu->exitModalState (red);   // the item's id, as a click on it gives
        EXPECT_TRUE (pumpUntil ([&] { return knob.getProperty ("FaceStyle").toString() == "592b11a8cd67409fa7a7c9f34de20374"; }))
            << knob.getProperty ("FaceStyle").toString();
        EXPECT_EQ (combo->getText(), "Std red");

        // Changed elsewhere (a script, another editor) while the row shows it: followed, kept.
        for (const auto& [face, shown] : { std::pair<juce::String, juce::String> { "0123456789ABCDEF0123456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF" },
                                           { "592B11A8-CD67-409F-A7A7-C9F34DE20374", "Std red" } })
        {
            knob.setProperty ("FaceStyle", face, true);
            pumpMessages (10);   // time for a write-back, which must not come
            EXPECT_EQ (knob.getProperty ("FaceStyle").toString(), face) << "the open row replaced it";
            EXPECT_EQ (combo->getText(), shown);
        }
        picker.changeListenerCallback (&user.window->getWorkspace()->getStructurePanel());
    }

    EXPECT_TRUE (user.key (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_TRUE (pumpUntil ([&] { return ! user.document().hasChangedSinceSaved(); })) << "not saved";
    user.close();
    user.open();
    uid = 1;
    for (const auto& c : faceCases)
    {
        auto* node = user.graph().getNodeForUuid ("face" + juce::String (uid++), false, false, {});
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (node->getProcessor()->getName(), c.type);
        EXPECT_EQ (dynamic_cast<PanelBlock&> (*node->getProcessor()).getProperty ("FaceStyle").toString(),
                   uid == 5 ? "592B11A8-CD67-409F-A7A7-C9F34DE20374" : c.written) << "saved and opened again";
    }
}

} // namespace facerow
} // namespace deduvave::test

#pragma once

#include "app/MainHostWindow.h"
#include "devices/DeviceSelectorComponent.h"
#include "support/ComponentSearch.h"
#include "support/Display.h"
#include "support/StuckTestAlarm.h"
#include "support/UserInput.h"
#include "look/LookTestSupport.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/workspace/SettingsSidePanel.h"
#include "support/BuildFolders.h"

namespace deduvave::test
{

/** The example project as the build ships it. */
inline juce::File exampleProject()
{
    return test::buildFolder().getChildFile ("Resources/Examples/Welcome.ndg");
}

/** A main window (of that size, when one is given) showing the example project, opened where
    the build ships it; null, with the test failed, when the project does not open or the
    window does not show. */
inline std::unique_ptr<MainHostWindow> showExampleProject (TempSettings& settings, juce::Point<int> size = {})
{
    auto window = std::make_unique<MainHostWindow> (settings.settings);
    if (! size.isOrigin())
        window->setSize (size.x, size.y);
    if (! window->openProject (exampleProject(), false).wasOk())
    {
        ADD_FAILURE() << "the example project did not open";
        return nullptr;
    }
    window->setVisible (true);
    if (! pumpUntil ([&] { return window->isShowing(); }))
    {
        ADD_FAILURE() << "the main window did not show";
        return nullptr;
    }
    deliverPendingMessages();
    return window;
}

/** Places and shows the main window, as the application does after its start-up steps; the
    test fails when it does not show. */
inline void showMainWindow (MainHostWindow& window, juce::Rectangle<int> bounds)
{
    window.setBounds (bounds);
    window.setVisible (true);
    EXPECT_TRUE (pumpUntil ([&window] { return window.isShowing() && window.getPeer() != nullptr; }));
}

/** The gear in the title bar opens "Settings": the panel, once it has slid in. */
inline SettingsSidePanel& openSettingsPanel (MainHostWindow& window)
{
    auto& root = *window.getWorkspace();
    UserInput::clickCentre (root.getTitleBar().settingsButton);
    auto& panel = dynamic_cast<SettingsSidePanel&> (root.getSettingsPanel());
    EXPECT_TRUE (pumpUntil ([&panel] { return panel.isPanelShowing() && panel.getX() == 0
                                              && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000))
        << panel.getBounds().toString();
    deliverPendingMessages();
    return panel;
}

/** Clicks the showing box of that name open and takes the entry from the list it shows. */
inline bool chooseInBox (juce::Component& panel, const juce::String& boxName, const juce::String& entry)
{
    juce::ComboBox* box = nullptr;
    for (auto* c : allOf<juce::ComboBox> (panel))
        if (c->getName() == boxName && c->isShowing())
            box = c;
    if (box == nullptr)
        return false;
    const juce::Component::SafePointer<juce::ComboBox> safeBox (box);
    UserInput::click (*box, box->getLocalBounds().getCentre());
    if (! clickShowingMenuItem (entry))
        juce::PopupMenu::dismissAllActiveMenus();
    // The box tells its owner by a posted message; the manager's change message follows.
    deliverPendingMessages();
    deliverPendingMessages();
    return safeBox == nullptr || safeBox->getText() == entry;
}

/** Ticks (or unticks) the port of that name in a port list of "Settings". */
inline void tickPort (DeviceSelectorComponent::MidiDeviceSelector& list, const juce::String& name)
{
    const auto row = list.getItems().indexOf (name);
    ASSERT_GE (row, 0) << name;
    const auto h = list.getRowHeight();
    UserInput::click (list, { h / 2, row * h + h / 2 });
}

/** Types the file's full path into the chooser's name box, key by key, and clicks its "Save";
    false when the chooser has no such box or button. */
inline bool saveThroughChooser (juce::FileChooserDialogBox& chooser, const juce::File& file)
{
    juce::TextEditor* nameBox = nullptr;
    for (auto* box : allOf<juce::TextEditor> (chooser))
        if (box->isShowing() && ! box->isReadOnly())
            nameBox = box;
    juce::TextButton* save = nullptr;
    for (auto* button : allOf<juce::TextButton> (chooser))
        if (button->getButtonText() == "Save")
            save = button;
    if (nameBox == nullptr || save == nullptr)
        return false;
    UserInput::click (*nameBox, nameBox->getLocalBounds().getCentre());
    nameBox->selectAll();
    for (auto c : file.getFullPathName())
        UserInput::key (*nameBox, juce::KeyPress (0, {}, c));
    UserInput::clickCentre (*save);
    return true;
}

/** A picture of the window as it comes to rest (side panels slide in and out). */
inline void pictureOfWindow (juce::Component& window, const juce::String& fileName)
{
    pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000);
    deliverPendingMessages();
    EXPECT_TRUE (writePng (window.createComponentSnapshot (window.getLocalBounds()),
                           getPictureFolder().getChildFile (fileName + ".png")));
}

/** The main window as the application shows it, on a copy of the example project in a
    temporary folder, with temporary settings. Quitting ends in a flag instead of ending the
    test program. */
struct MainWindowRig
{
    MainWindowRig()
    {
        // Opening and closing the window ask the audio server, which may never answer.
        alarm.arm ("opening the main window", std::chrono::seconds (90));
        folder.createDirectory();
        example.copyFileTo (project);
        window = std::make_unique<MainHostWindow> (settings.settings);
        window->quitApplication = [this] { ++applicationQuits; };
        window->setSampleProjectsFolder (folder.getChildFile ("Examples"));
        window->setPermissions();
        window->attachWorkspace();
        showMainWindow (*window, { 40, 40, 1000, 700 });
        // The server's first notices of the window's place are read before the test acts, as
        // they are long before a user's first click: one read after a menu opened would close
        // it (the library takes a moved window for its title bar dragged).
        pumpMessages (100);
        window->rebuildBlocksMenu();
        deliverPendingMessages();
        alarm.disarm();
    }

    ~MainWindowRig()
    {
        alarm.arm ("closing the main window", std::chrono::seconds (90));
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        deliverPendingMessages();
        if (pluginWindows != nullptr && window != nullptr)
            document().setPluginWindowHost (nullptr);
        pluginWindows.reset();
        window.reset();
        deliverPendingMessages();
        folder.deleteRecursively();
        alarm.disarm();
    }

    bool openProject()
    {
        const bool ok = window->openProject (project, false).wasOk();
        window->getCanvas()->updateComponents (-1);
        deliverPendingMessages();
        return ok;
    }

    /** The editor windows, as the application joins them. */
    PluginWindows& joinPluginWindows()
    {
        pluginWindows = std::make_unique<PluginWindows> (document(), settings.settings, &window->getCommandManager());
        window->joinPluginWindows (*pluginWindows);
        return *pluginWindows;
    }

    /** Opens the editor windows of the first n internal blocks; returns how many opened. */
    int openEditorWindows (int n)
    {
        int opened = 0;
        for (auto* node : document().getGraph().getNodes())
        {
            auto* instance = dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor());
            if (opened < n && instance != nullptr && instance->getPluginDescription().pluginFormatName == "Internal"
                 && pluginWindows->getOrCreateWindowFor (*node, PluginGUIType::Normal) != nullptr)
                ++opened;
        }
        deliverPendingMessages();
        return opened;
    }

    GraphHolderDocument& document()   { return *window->getDocument(); }
    StructurePanel& canvas()          { return *window->getCanvas(); }
    int numBlocks()                   { return document().getGraph().getNumNodes(); }

    /** A change as the user makes one: click the first block's title, press Delete. */
    void deleteABlock()
    {
        auto* block = canvas().getBlocks().getFirst();
        ASSERT_NE (block, nullptr);
        UserInput::click (canvas(), block->getBounds().getCentre().withY (block->getY() + 7));
        UserInput::key (canvas(), juce::KeyPress (juce::KeyPress::deleteKey));
        deliverPendingMessages();
    }

    bool key (const juce::KeyPress& k)   { return UserInput::key (canvas(), k); }
    static juce::KeyPress ctrl (char letter, juce::ModifierKeys extra = {})
    {
        return juce::KeyPress (letter, juce::ModifierKeys (juce::ModifierKeys::commandModifier | extra.getRawFlags()), 0);
    }

    /** A chooser's file name box, typed into key by key, then Return twice (to the folder, then
        the file). False when no chooser came. */
    bool chooseThroughTheChooser (const juce::KeyPress& command, const juce::File& file)
    {
        key (command);
        return typeIntoTheChooser (file);
    }

    /** The chooser in front: the file's path typed into its name box, then Return twice. */
    bool typeIntoTheChooser (const juce::File& file)
    {
        if (! pumpUntil ([&] { return modalOfType<juce::FileChooserDialogBox>() != nullptr; }, 5000))
            return false;
        // The server's first notices of the new window (its focus, its place) are read before
        // typing, as they are long before a user's first key.
        waitUntilShowing (*modalOfType<juce::FileChooserDialogBox>());
        pumpMessages (100);
        auto boxes = allOf<juce::TextEditor> (*modalOfType<juce::FileChooserDialogBox>());
        if (boxes.size() != 1)
            return false;
        auto& box = *boxes[0];
        UserInput::click (box, box.getLocalBounds().getCentre());
        box.selectAll();
        UserInput::key (box, juce::KeyPress (juce::KeyPress::deleteKey));
        for (auto c : file.getFullPathName())
            UserInput::key (box, juce::KeyPress (0, {}, c));
        UserInput::key (box, juce::KeyPress (juce::KeyPress::returnKey));
        UserInput::key (box, juce::KeyPress (juce::KeyPress::returnKey));
        // The chosen file is handed over once the chooser's modal state has ended.
        const auto gone = pumpUntil ([&] { return modalOfType<juce::FileChooserDialogBox>() == nullptr; }, 5000);
        deliverPendingMessages();
        return gone;
    }

    /** The modal component in front, when it is of that type (an alert, a dialog, a chooser). */
    template <typename Type>
    Type* modalOfType()
    {
        return dynamic_cast<Type*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Waits for a modal alert and clicks its button with that text; false when there is none. */
    bool answer (const juce::String& buttonText)
    {
        if (! pumpUntil ([this] { return modalOfType<juce::AlertWindow>() != nullptr; }))
            return false;
        for (auto* button : allOf<juce::TextButton> (*modalOfType<juce::AlertWindow>()))
            if (button->getButtonText() == buttonText)
            {
                UserInput::click (*button, button->getLocalBounds().getCentre());
                deliverPendingMessages();
                return true;
            }
        return false;
    }

    void screenshot (const juce::String& name, juce::Component* what = nullptr)
    {
        deliverPendingMessages();
        auto* c = what != nullptr ? what : window.get();
        EXPECT_TRUE (writePng (c->createComponentSnapshot (c->getLocalBounds()),
                               getPictureFolder().getChildFile ("mainwindow-" + name + ".png")));
    }

    StuckTestAlarm alarm;   // first: it outlives the window
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-mainwindow-" + juce::Uuid().toString());
    juce::File example = exampleProject();
    juce::File project = folder.getChildFile ("Song.ndg");
    TempSettings settings;
    std::unique_ptr<MainHostWindow> window;
    std::unique_ptr<PluginWindows> pluginWindows;
    int applicationQuits = 0;
};

} // namespace deduvave::test

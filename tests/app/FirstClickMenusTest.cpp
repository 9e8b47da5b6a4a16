// Every pop-up a new user meets in the first minutes opens at the first click, given through the
// X server as a hand gives it (and held still after): on a bare X server, where nothing moves the
// keyboard focus for the program, and under a window manager, one that answers late among them.
// Each click is aimed at the window where the server shows it, never at where the program last
// believed it was.
#include "MainWindowRig.h"
#include "PluginManagerRig.h"
#include "blocks/lua/ProtoWindow.h"
#include "devices/NullAudioDeviceType.h"
#include "ui/windows/PluginWindows.h"
#include "ui/workspace/BlocksPickerPanel.h"
#include "ui/workspace/UIRoot.h"
#include "support/FramingWindowManager.h"
#include "support/Installed.h"
#include "support/ScreenPixels.h"
#include "support/ServerInput.h"
#include "support/ServerMenuItems.h"

#include <typeinfo>

namespace deduvave::test
{
namespace
{
    juce::Point<int> screenCentre (juce::Component& c)   { return c.getScreenBounds().getCentre(); }

    /** The middle of a menu bar's item, on the screen. */
    juce::Point<int> menuBarItem (juce::MenuBarComponent& bar, int index)
    {
        auto* model = bar.getModel();
        const auto names = model != nullptr ? model->getMenuBarNames() : juce::StringArray();
        int x = 0;
        for (int i = 0; i < index; ++i)
            x += bar.getLookAndFeel().getMenuBarItemWidth (bar, i, names[i]);
        const auto width = bar.getLookAndFeel().getMenuBarItemWidth (bar, index, names[index]);
        return bar.localPointToGlobal (juce::Point<int> (x + width / 2, bar.getHeight() / 2));
    }

    /** What the program saw around a click, told when the click went wrong: the presses and
        releases delivered, where, and each change of the windows shown, the modal state and
        whether the program counts as in front. */
    struct ClickWatch final : private juce::MouseListener, private juce::Timer
    {
        ClickWatch()
        {
            juce::Desktop::getInstance().addGlobalMouseListener (this);
            note();
            startTimer (5);
        }

        ~ClickWatch() override
        {
            juce::Desktop::getInstance().removeGlobalMouseListener (this);
        }

        juce::String told() const   { return events.joinIntoString (" | "); }
        int presses() const         { return pressesSeen; }

    private:
        juce::String stamp() const   { return juce::String (juce::Time::getMillisecondCounter() - start) + " ms "; }

        static juce::String describe (const juce::MouseEvent& e)
        {
            return e.eventComponent->getName().isNotEmpty() ? e.eventComponent->getName()
                                                            : juce::String (typeid (*e.eventComponent).name());
        }

        void mouseDown (const juce::MouseEvent& e) override
        {
            ++pressesSeen;
            events.add (stamp() + "down on " + describe (e) + " at " + e.getScreenPosition().toString());
        }

        void mouseUp (const juce::MouseEvent& e) override
        {
            events.add (stamp() + "up on " + describe (e));
        }

        void timerCallback() override   { note(); }

        void note()
        {
            const auto now = juce::String ("windows ") + juce::String (juce::Desktop::getInstance().getNumComponents())
                             + ", modal " + juce::String (juce::ModalComponentManager::getInstance()->getNumModalComponents())
                             + (juce::Process::isForegroundProcess() ? ", in front" : ", behind")
                             + (juce::Component::getCurrentlyFocusedComponent() != nullptr ? ", focused" : ", unfocused");
            if (now != last)
                events.add (stamp() + now);
            last = now;
        }

        const juce::uint32 start = juce::Time::getMillisecondCounter();
        juce::String last;
        juce::StringArray events;
        int pressesSeen = 0;
    };

    /** Clicks through the server, once, and tells what the menu showing the item did: empty
        when it opened and was still open a good while later (a menu the library takes for one
        of a program in the background closes within a few of its timer's rounds). The menu is
        closed after. */
    juce::String opensAndStays (juce::Point<int> screen, const juce::String& item, int button = 1)
    {
        // The screen with the first of each menu open, to look at.
        static juce::StringArray pictured;
        juce::String picture;
        if (! pictured.contains (item))
            picture = juce::File::createLegalFileName (item).replaceCharacter (' ', '-').toLowerCase();
        pictured.addIfNotAlreadyThere (item);

        ClickWatch watch;
        ServerInput::click (screen, button);
        juce::String outcome;
        const auto opens = [&] { return pumpUntil ([&] { return findShowingPopupMenuItem (item) != nullptr; }, 3000); };
        bool opened = opens();
        // A busy window manager holds each click on a window until it has seen it: a press
        // still on its way is waited for, never given again (a second would close the menu).
        // A press that arrived and opened nothing fails.
        if (! opened && watch.presses() == 0 && pumpUntil ([&] { return watch.presses() > 0; }, 15000))
            opened = opens();
        if (! opened)
            outcome = watch.presses() == 0 ? "the click never reached the program" : "never opened";
        else if (pumpMessages (500); findShowingPopupMenuItem (item) == nullptr)
            outcome = "closed by itself";
        else if (picture.isNotEmpty())
        {
            EXPECT_TRUE (writePng (grabScreen (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea),
                                   getPictureFolder().getChildFile ("first-click-" + picture + ".png")));
        }
        if (outcome.isNotEmpty())
            outcome << (juce::Process::isForegroundProcess() ? "" : ", the program in the background")
                    << (juce::Component::getCurrentlyFocusedComponent() != nullptr ? "" : ", nothing focused")
                    << " [clicked at " << screen.toString() << "; " << watch.told() << "]";
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 3000);
        deliverPendingMessages();
        return outcome;
    }

    /** The main window as it starts, with the example open. */
    struct Started
    {
        Started()
        {
            rig.joinPluginWindows();
            EXPECT_TRUE (rig.openProject());
            FramingWindowManager::settle (*rig.window);
        }

        UIRoot& root()   { return *rig.window->getWorkspace(); }

        MainWindowRig rig;
    };

    struct Case
    {
        const char* name;
        /** Makes the state the user meets, clicks once, and tells what went wrong, if anything. */
        std::function<juce::String()> firstClick;
    };

    const Case cases[] {
        { "File at the first start", []
          {
              Started s;
              return opensAndStays (menuBarItem (s.rig.window->getMenuBar(), 0), "Sample projects");
          } },
        { "View at the first start", []
          {
              Started s;
              return opensAndStays (menuBarItem (s.rig.window->getMenuBar(), 4), "Toggle all blocks compact view");
          } },
        { "the time signature's numerator", []
          {
              Started s;
              return opensAndStays (screenCentre (s.root().getTitleBar().transportBar.numeratorLabel), "7");
          } },
        { "the device-type box at the first start", []
          {
              Started s;
              ServerInput::click (screenCentre (s.root().getTitleBar().settingsButton));
              auto& panel = s.root().getSettingsPanel();
              pumpUntil ([&] { return panel.isPanelShowing() && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000);
              juce::ComboBox* box = nullptr;
              for (auto* c : allOf<juce::ComboBox> (panel))
                  if (c->getName() == "deviceTypeDropDown" && c->isShowing())
                      box = c;
              if (box == nullptr)
                  return juce::String ("no device-type box");
              return opensAndStays (screenCentre (*box), NullAudioDeviceType::typeName);
          } },
        { "the first right-click on a block-list row", []
          {
              Started s;
              auto& browser = s.root().getRightSidePanel();
              if (! browser.isPanelShowing())
                  ServerInput::click (screenCentre (s.root().getTitleBar().blocksButton));
              auto& list = s.root().getBlocksPicker().blockList;
              pumpUntil ([&] { return list.isShowing() && list.getNumRows() > 0
                                      && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000);
              return opensAndStays (list.localPointToGlobal (list.getRowPosition (0, true).getCentre()), "Recreate thumbnail", 3);
          } },
        { "the Lua editor's File right after ctrl+W opened it", []
          {
              Started s;
              juce::PluginDescription lua;
              for (auto& d : s.rig.canvas().getBuiltInDescriptions())
                  if (d.name == "LUA Script")
                      lua = d;
              const auto before = s.rig.numBlocks();
              s.rig.canvas().addPluginAction ({ 600, 400 }, lua);
              if (! pumpUntil ([&] { return s.rig.canvas().getBlocks().size() == before + 1; }))
                  return juce::String ("no Lua block added");
              auto* block = s.rig.canvas().getBlocks().getLast();
              ServerInput::click (block->getScreenBounds().getTopLeft() + juce::Point<int> (block->getWidth() / 2, 7));
              deliverPendingMessages();
              ServerInput::key (MainWindowRig::ctrl ('w'));
              ProtoWindow* editor = nullptr;
              pumpUntil ([&]
              {
                  for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
                      if (auto* w = juce::Desktop::getInstance().getComponent (i); w != nullptr && w->isShowing())
                          if (auto found = allOf<ProtoWindow> (*w); ! found.empty())
                              editor = found.front();
                  return editor != nullptr && editor->getMenuBar().isShowing();
              }, 5000);
              if (editor == nullptr)
                  return juce::String ("ctrl+W opened no editor");
              FramingWindowManager::settle (*editor->getTopLevelComponent());
              return opensAndStays (menuBarItem (editor->getMenuBar(), 0), "New");
          } },
        { "the plug-in manager's \"Options...\"", []
          {
              PluginManagerRig rig;
              auto& window = rig.open();
              FramingWindowManager::settle (window);
              return opensAndStays (screenCentre (rig.manager().getOptionsButton()), "Clear good plugins");
          } },
    };

    // How long a busy manager keeps a window waiting.
    constexpr int busyMs = 400;

    /** Each case, the times asked; what the state is made from starts right after beforeEach. */
    void everyPopupOpensAtTheFirstClick (int times, const std::function<void()>& beforeEach = [] {})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            juce::StringArray failures;
            for (int i = 0; i < times; ++i)
            {
                beforeEach();
                if (const auto outcome = c.firstClick(); outcome.isNotEmpty())
                    failures.add ("click " + juce::String (i + 1) + ": " + outcome);
            }
            EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
        }
    }
}

TEST (DesktopFirstClickMenus, EachOpensAtTheFirstClickOnABareServer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE (ServerInput::isAvailable()) << "the X server takes no synthesised input";
    everyPopupOpensAtTheFirstClick (10);
}

TEST (DesktopFirstClickMenus, EachOpensAtTheFirstClickUnderAWindowManager)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE (ServerInput::isAvailable()) << "the X server takes no synthesised input";
    FramingWindowManager manager;
    DEDUVAVE_SKIP_UNLESS_INSTALLED (manager.running, "no window manager to frame the windows (openbox)")
    everyPopupOpensAtTheFirstClick (5);
}

// On a busy machine the manager frames and places a new window late: the window shows only
// then, where the manager puts it, and a click there still opens its pop-up.
TEST (DesktopFirstClickMenus, EachOpensAtTheFirstClickUnderABusyWindowManager)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE (ServerInput::isAvailable()) << "the X server takes no synthesised input";
    FramingWindowManager manager;
    DEDUVAVE_SKIP_UNLESS_INSTALLED (manager.running, "no window manager to frame the windows (openbox)")
    everyPopupOpensAtTheFirstClick (3, [&manager] { manager.answerLateFor (busyMs); });
}

} // namespace deduvave::test

/*
 * Checks the title bar that DocumentWindow draws for itself: which buttons a flag set yields,
 * where they and the title go, how they are painted and what a click does. Apart from the last
 * three tests, which are skipped without a display, the windows are CountingWindow objects that
 * stay off the desktop, so layout and painting are checked through bounds and snapshots. Such a
 * window is inactive and its buttons are disabled, so a test enables a button before clicking it.
 * Clicks arrive through the message queue, so the tests pump messages before they read the
 * counters. Button pointers must be fetched again after anything that rebuilds the title bar.
 */
#include <gtest/gtest.h>

#include "look/DocumentWindow.h"
#include "look/CustomLookAndFeel.h"
#include "look/LookTestSupport.h"
#include "look/DefaultCustomLook.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"

namespace deduvave
{

namespace
{
    // Replaces the three handlers with counters, so a press on close or attach leaves the window
    // alive and can be counted more than once.
    struct CountingWindow : public DocumentWindow
    {
        CountingWindow (int buttons, int w = 400, int h = 300)
            : DocumentWindow ("Window", juce::Colours::darkgrey, buttons, false)
        {
            // The default 400 by 300 is behind the numbers in the tests: less the 1-pixel border
            // on each side, the title bar is 398 wide.
            setBounds (0, 0, w, h);
        }

        void closeButtonPressed() override    { ++closes; }
        void maximiseButtonPressed() override { ++maximises; }
        void attachButtonPressed() override   { ++attaches; }

        /** The title-bar buttons from left to right. */
        std::vector<juce::Button*> buttonsFromLeft()
        {
            // A button that the flags leave out, or that a native title bar replaces, comes back
            // as null and is skipped. Sorting by x gives the order on screen, whatever the order
            // of the getters. The window keeps ownership, so the pointers hold only until the
            // buttons are rebuilt.
            std::vector<juce::Button*> result;
            for (auto* b : { getMinimiseButton(), getMaximiseButton(), getCloseButton(), getAlwaysOnTopButton(), getAttachButton() })
                if (b != nullptr)
                    result.push_back (b);
            std::sort (result.begin(), result.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
            return result;
        }

        int closes = 0, maximises = 0, attaches = 0;
    };

    // Builds the second click of a double click at a position relative to c, with c as both the
    // receiver and the origin. It is handed straight to mouseDoubleClick, so no native window is
    // needed.
    juce::MouseEvent doubleClickAt (juce::Component& c, juce::Point<int> pos)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, pos.toFloat(), now, 2, false);
    }

    // At scale 1 an image pixel is a component pixel, so the tests can use layout coordinates to
    // pick pixels.
    juce::Image snapshotOf (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

    // Allows a small difference in each channel, for pixels that blending or smoothed edges may
    // shift by rounding. The channels are widened to int before the subtraction, so a negative
    // difference does not wrap.
    bool near (juce::Colour a, juce::Colour b, int tolerance = 8)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }

    // Exact comparison, pixel by pixel. Comparing the bounds first keeps every read inside both
    // images.
    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}

TEST (DocumentWindow, ButtonOrderAndGeometryForEachFlagSet)
{
    struct Case { int flags; std::vector<juce::String> names; };
    // The flags are sums of single bits: 29 is 1 + 4 + 8 + 16, and 31 adds 2 for maximise. The
    // expected names follow the order on screen, which is not the order of the bits: close has bit
    // 4 but comes first.
    const Case cases[] = {
        { 29, { "close", "minimise", "always on top", "attach as a tab" } },
        { 31, { "close", "minimise", "maximise", "always on top", "attach as a tab" } },
        { 5,  { "close", "minimise" } },
        { 0,  {} },
    };

    for (auto& c : cases)
    {
        CountingWindow window (c.flags);
        const auto buttons = window.buttonsFromLeft();
        // Stops the test on a wrong count, as the loop below indexes names by button position.
        ASSERT_EQ (buttons.size(), c.names.size()) << c.flags;

        for (size_t i = 0; i < buttons.size(); ++i)
        {
            EXPECT_EQ (buttons[i]->getName(), c.names[i]) << c.flags;
            // 1-pixel border, title bar 26: buttons 25 high and 30 wide from x = 1.
            EXPECT_EQ (buttons[i]->getBounds(), juce::Rectangle<int> (1 + 30 * (int) i, 1, 30, 25)) << c.flags;
            // A button that wanted the focus would take it from the window's content when clicked.
            EXPECT_FALSE (buttons[i]->getWantsKeyboardFocus());
        }
    }
}

TEST (DocumentWindow, ResizableBorderShrinksTheButtons)
{
    CountingWindow window (29);
    // Being resizable widens the border from 1 to 4. The title bar keeps its 26 pixels, but the
    // border is taken from the button height: 26 - 4 = 22 instead of 25. The width drops from 30
    // to 26 with it, so the fourth button starts at 4 + 3 * 26 = 82.
    window.setResizable (true, false);
    EXPECT_EQ (window.getBorderThickness(), juce::BorderSize<int> (4));
    EXPECT_EQ (window.getContentComponentBorder(), juce::BorderSize<int> (4 + 26, 4, 4, 4));

    const auto buttons = window.buttonsFromLeft();
    ASSERT_EQ (buttons.size(), 4u);
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ (buttons[i]->getBounds(), juce::Rectangle<int> (4 + 26 * (int) i, 4, 26, 22));
}

TEST (DocumentWindow, TitleBarHeightAndNativeTitleBar)
{
    // The bar gets at most the window height less 4: 20 gives 16, and a height of 2 would give -2.
    CountingWindow low (29, 300, 20);
    EXPECT_EQ (low.getTitleBarHeight(), 16);

    // Set below its limits, a window has no title bar rather than a negative one.
    low.setBounds (0, 0, 300, 2);
    EXPECT_EQ (low.getTitleBarHeight(), 0);
    // The buttons still exist here, so they need empty bounds rather than negative ones.
    for (auto* b : low.buttonsFromLeft())
        EXPECT_TRUE (b->getBounds().isEmpty());
    // Painting has to cope with a title bar that has no room at all.
    EXPECT_FALSE (low.createComponentSnapshot (low.getLocalBounds()).isNull());
    low.setBounds (0, 0, 300, 20);
    EXPECT_EQ (low.getContentComponentBorder().getTop(), 1 + 26);    // not limited by the window height

    CountingWindow window (29);
    EXPECT_EQ (window.getTitleBarHeight(), 26);
    // With the native title bar the window gives up its own bar, buttons and border together, so
    // the content may fill the whole window.
    window.setUsingNativeTitleBar (true);
    EXPECT_EQ (window.getTitleBarHeight(), 0);
    EXPECT_TRUE (window.buttonsFromLeft().empty());
    EXPECT_EQ (window.getContentComponentBorder(), juce::BorderSize<int>());

    // These limits belong to the constrainer, which a plain setBounds does not consult; that is
    // how the heights above could be set.
    EXPECT_EQ (window.getConstrainer()->getMinimumWidth(), 32);
    EXPECT_EQ (window.getConstrainer()->getMaximumHeight(), 32768);
}

TEST (DocumentWindow, TitleSitsInTheFreeSpaceRightOfTheButtons)
{
    CountingWindow window (29);

    // Buttons end at 121: the free space starts at 121 + (400 - 121) / 8 = 155 and ends at 398 - 6.
    EXPECT_EQ (window.getTitleSpace(), juce::Range<int> (155, 392));

    // A short title is centred on the bar.
    window.setName ("Gain");
    auto bounds = window.getTitleTextBounds();
    EXPECT_NEAR (bounds.getCentreX(), 200, 1);
    EXPECT_GE (bounds.getX(), 156);

    // Its exact place: (398 - textW) / 2 of the bar (a 60-wide title starts at 169, window x 170).
    const int gainW = (int) std::ceil (juce::Font (26 * 0.65f).getStringWidthFloat ("Gain"));
    EXPECT_EQ (bounds, juce::Rectangle<int> (1 + (398 - gainW) / 2, 1, gainW, 26));

    // A title a little too wide to centre is pushed right to the start of the free space.
    auto name = juce::String ("W");
    // A title stays centred while (398 - width) / 2 is at least 155, so up to a width of 88. At
    // 100 the centred start would be 149, inside the reserved part, so the title moves to 155.
    // Growing the text until it is wide enough makes the test independent of the font's exact
    // metrics.
    while (std::ceil (juce::Font (26 * 0.65f).getStringWidthFloat (name)) < 100)
        name << "W";
    window.setName (name);
    const int nameW = (int) std::ceil (juce::Font (26 * 0.65f).getStringWidthFloat (name));
    EXPECT_EQ (window.getTitleTextBounds().getX(), 1 + juce::jmax (155, (398 - nameW) / 2));

    // A long one starts at the free space and is cut to its width.
    window.setName (juce::String::repeatedString ("Long title ", 10));
    // The free space is 392 - 155 = 237 wide, which 110 characters overflow.
    bounds = window.getTitleTextBounds();
    EXPECT_EQ (bounds.getX(), 1 + 155);
    EXPECT_EQ (bounds.getWidth(), 392 - 155);
    EXPECT_EQ (bounds.getHeight(), 26);

    // The title text is painted inside those bounds only, on the theme's widget background.
    CustomLookAndFeel look;
    test::TempSettings settings;
    look.setTheme (cyanTheme, settings.settings);
    window.setLookAndFeel (&look);
    window.setName ("MIDI Monitor");
    // Read again after the new name and look, as the earlier bounds belong to the long title.
    bounds = window.getTitleTextBounds();
    const auto image = snapshotOf (window);
    const auto widget = juce::Colour (0xff263238);
    int textPixels = 0, strayPixels = 0;

    // Covers the bar inside the border and to the right of the buttons, whose icons would
    // otherwise count as stray pixels.
    for (int y = 1; y < 27; ++y)
        for (int x = 121; x < 399; ++x)
        {
            const bool lit = image.getPixelAt (x, y) != widget;
            (bounds.contains (x, y) ? textPixels : strayPixels) += lit ? 1 : 0;
        }

    // Only a lower bound, since the number of lit pixels depends on the font and its smoothing.
    EXPECT_GT (textPixels, 50);
    EXPECT_EQ (strayPixels, 0);
    // look is declared after window and so destroyed before it: the window has to let go of it
    // first.
    window.setLookAndFeel (nullptr);
}

TEST (DocumentWindow, DoubleClickOnTheTitleBarMaximisesOnlyWithAMaximiseButton)
{
    CountingWindow all (31), editor (29);

    // The window is not active offscreen, so its buttons are disabled: enable the one clicked.
    all.getMaximiseButton()->setEnabled (true);
    // x = 250 is clear of the five buttons, which end at 1 + 5 * 30 = 151, and y = 10 lies within
    // the bar.
    all.mouseDoubleClick (doubleClickAt (all, { 250, 10 }));
    all.mouseDoubleClick (doubleClickAt (all, { 250, 150 }));   // below the title bar: ignored
    editor.mouseDoubleClick (doubleClickAt (editor, { 250, 10 }));
    EXPECT_TRUE (test::pumpUntil ([&] { return all.maximises > 0; }));
    test::deliverPendingMessages();   // a click wrongly posted for the others has arrived too

    // Exactly one, so the double click at y = 150 added nothing.
    EXPECT_EQ (all.maximises, 1);
    EXPECT_EQ (editor.maximises, 0);
}

TEST (DocumentWindow, ShortcutsCloseAndAttach)
{
    CountingWindow window (31);
    EXPECT_TRUE (window.getCloseButton()->isRegisteredForShortcut (juce::KeyPress (0x2d, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (window.getAttachButton()->isRegisteredForShortcut (juce::KeyPress ('t', juce::ModifierKeys::commandModifier, 0)));
    // The counter-case: the attach shortcut must not be registered with another button as well.
    EXPECT_FALSE (window.getMinimiseButton()->isRegisteredForShortcut (juce::KeyPress ('t', juce::ModifierKeys::commandModifier, 0)));
}

TEST (DocumentWindow, ButtonsCallTheirHandlers)
{
    CountingWindow window (31);
    for (auto* b : window.buttonsFromLeft())
        b->setEnabled (true);

    // triggerClick only posts the click, so the counters change while pumpUntil runs the queue.
    window.getCloseButton()->triggerClick();
    window.getAttachButton()->triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return window.closes == 1 && window.attaches == 1; }))
        << window.closes << " closes, " << window.attaches << " attaches";
    // This reaches closeButtonPressed directly, so the second close is counted without pumping.
    window.userTriedToCloseWindow();

    EXPECT_EQ (window.closes, 2);
    EXPECT_EQ (window.attaches, 1);
}

TEST (DocumentWindow, AlwaysOnTopTogglesStateAndShape)
{
    CountingWindow window (29);

    // Changing always-on-top changes the window hierarchy, which rebuilds the title-bar
    // buttons: always fetch the current pin button.
    auto pin = [&]
    {
        auto* b = window.getAlwaysOnTopButton();
        // Enabling the pin each time also keeps the snapshots comparable: a disabled button is
        // drawn dimmed, which would make the images differ for a reason other than the toggle
        // state.
        b->setEnabled (true);
        return b;
    };

    const auto tilted = snapshotOf (*pin());
    pin()->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return window.isAlwaysOnTop(); }));

    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_TRUE (pin()->getToggleState());
    EXPECT_FALSE (sameImages (tilted, snapshotOf (*pin())));

    pin()->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! window.isAlwaysOnTop(); }));

    EXPECT_FALSE (window.isAlwaysOnTop());
    EXPECT_FALSE (pin()->getToggleState());
    // Switching back must give the very same picture, which ties the shape to the state alone.
    EXPECT_TRUE (sameImages (tilted, snapshotOf (*pin())));
}

TEST (DocumentWindow, RebuiltPinShowsTheWindowsState)
{
    // A window put on top by its owner (not through the pin), then rebuilt by a look change
    // or a hierarchy change, still shows the upright pin.
    CountingWindow window (29);
    // Goes past the button, so its toggle state can only be right if it is taken from the window.
    window.setAlwaysOnTop (true);
    EXPECT_TRUE (window.getAlwaysOnTopButton()->getToggleState());

    CustomLookAndFeel look;
    window.setLookAndFeel (&look);
    EXPECT_TRUE (window.getAlwaysOnTopButton()->getToggleState());

    window.setAlwaysOnTop (false);
    EXPECT_FALSE (window.getAlwaysOnTopButton()->getToggleState());
    // The look is destroyed before the window, so it is detached here.
    window.setLookAndFeel (nullptr);
}

TEST (DocumentWindow, ButtonsDimWhileInactiveAndInvertUnderTheMouse)
{
    CustomLookAndFeel look;
    test::TempSettings settings;
    look.setTheme (cyanTheme, settings.settings);
    CountingWindow window (29);
    window.setLookAndFeel (&look);

    auto* close = window.getCloseButton();
    ASSERT_NE (close, nullptr);
    EXPECT_FALSE (window.isActiveWindow());
    EXPECT_FALSE (close->isEnabled());    // an inactive window disables its buttons

    const auto widget = juce::Colour (0xff263238);
    // Both points are relative to the 30 by 25 close button: the corner shows the background and
    // the centre shows the ink of the cross.
    const juce::Point<int> centre (14, 12), corner (0, 0);   // the cross covers this pixel

    auto dimmed = snapshotOf (*close);
    EXPECT_EQ (dimmed.getPixelAt (corner.x, corner.y), widget);
    // 0x99 is 153 of 255, or 60 percent white over the bar colour. For red that is 38 + 0.6 * (255
    // - 38), about 168.
    const auto expectedInk = widget.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    EXPECT_TRUE (near (dimmed.getPixelAt (centre.x, centre.y), expectedInk))
        << dimmed.getPixelAt (centre.x, centre.y).toString() << " " << expectedInk.toString();

    close->setEnabled (true);
    auto active = snapshotOf (*close);
    EXPECT_TRUE (near (active.getPixelAt (centre.x, centre.y), juce::Colours::white));

    // Setting the state directly stands for the mouse being over the button. The colours then
    // swap: a white background with the cross in the bar colour.
    close->setState (juce::Button::buttonOver);
    auto hovered = snapshotOf (*close);
    EXPECT_EQ (hovered.getPixelAt (corner.x, corner.y).getARGB(), 0xffffffffu);
    EXPECT_TRUE (near (hovered.getPixelAt (centre.x, centre.y), widget));

    window.setLookAndFeel (nullptr);
}

TEST (DocumentWindow, ButtonFactoryKnowsFiveKinds)
{
    // A kind is one single bit. 3 and 5 are valid sets of flags for a window, but as a kind they
    // name no button and give null, as do 0, 32 and -1.
    for (int kind : { 0, 3, 5, 32, -1 })
        EXPECT_EQ (DocumentWindow::createDocumentWindowButton (kind), nullptr) << kind;

    const std::pair<int, const char*> kinds[] = { { 1, "minimise" }, { 2, "maximise" }, { 4, "close" },
                                                  { 8, "always on top" }, { 16, "attach as a tab" } };
    for (auto [kind, name] : kinds)
    {
        auto button = DocumentWindow::createDocumentWindowButton (kind);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getName(), name);
        EXPECT_TRUE (button->getTooltip().isEmpty());
    }
}

TEST (DocumentWindow, NativeStyleFlagsFollowTheFirstThreeBits)
{
    CountingWindow editor (29), all (31);
    // 29 lacks bit 2, so its native style has no maximise button, while 31 has it. Bits 8 and 16
    // play no part in these checks.
    const int e = editor.getDesktopWindowStyleFlags(), a = all.getDesktopWindowStyleFlags();

    EXPECT_NE (e & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_NE (e & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ (e & juce::ComponentPeer::windowHasMaximiseButton, 0);
    EXPECT_NE (a & juce::ComponentPeer::windowHasMaximiseButton, 0);
}

TEST (DocumentWindow, OnTheDesktop)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    DocumentWindow window ("Desktop window", juce::Colours::darkgrey, 29, true);
    window.setBounds (50, 50, 400, 300);
    window.setVisible (true);
    // The peer checked next exists only once the window is on the desktop.
    ASSERT_TRUE (test::waitUntilShowing (window));

    ASSERT_NE (window.getPeer(), nullptr);
    EXPECT_EQ (window.getTitleBarHeight(), 26);
    EXPECT_NE (window.getAlwaysOnTopButton(), nullptr);

    window.setName ("Renamed");
    EXPECT_EQ (window.getPeer()->getComponent().getName(), "Renamed");

    window.alwaysOnTopButtonPressed();
    // The result is not used, because the expectation after it fails if the wait ran out.
    test::pumpUntil ([&] { return window.isAlwaysOnTop(); });
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_TRUE (window.getAlwaysOnTopButton()->getToggleState());
    window.alwaysOnTopButtonPressed();
    EXPECT_FALSE (window.isAlwaysOnTop());

    // The native title bar leaves only the native buttons.
    window.setUsingNativeTitleBar (true);
    test::pumpUntil ([&] { return window.getTitleBarHeight() == 0; });
    EXPECT_EQ (window.getTitleBarHeight(), 0);
    // Code that uses the button getters must expect null in this mode.
    EXPECT_EQ (window.getAlwaysOnTopButton(), nullptr);
    EXPECT_EQ (window.getCloseButton(), nullptr);
}

TEST (DocumentWindow, AClickedTitleBarButtonOutlivesItsClickAndTheWindowActsAfterwards)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    // Closing and docking delete the window with its buttons, always-on-top makes a new native
    // window on X11: none of that may happen while the click is still being delivered through
    // the button and the native window that took it.
    struct Window : public DocumentWindow
    {
        // holder refers to the pointer that owns this very window. Resetting it in a handler
        // destroys the window during its own member call, so the handler must not touch the object
        // afterwards.
        explicit Window (std::unique_ptr<Window>& h) : DocumentWindow ("Window", juce::Colours::darkgrey, allButtons, true), holder (h) {}
        void closeButtonPressed() override  { holder.reset(); }
        void attachButtonPressed() override { holder.reset(); }
        std::unique_ptr<Window>& holder;
    };

    struct Case { int kind; bool windowStays; };

    for (auto c : { Case { DocumentWindow::closeButton, false }, Case { DocumentWindow::attachButton, false },
                    Case { DocumentWindow::alwaysOnTopButton, true } })
    {
        SCOPED_TRACE (c.kind);
        std::unique_ptr<Window> window;
        // The constructor only binds a reference to the still empty pointer, which then takes
        // ownership. The pointer is declared first so that the reference stays valid as long as
        // the window.
        window = std::make_unique<Window> (window);
        window->setBounds (80, 80, 400, 300);
        window->setVisible (true);
        window->toFront (true);
        ASSERT_TRUE (test::waitUntilShowing (*window));

        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        // Kept to tell a native window that survived from one that was made anew in its place.
        const auto nativeWindow = peer->getNativeHandle();

        auto pressed = [&] () -> juce::Button*
        {
            switch (c.kind)
            {
                case DocumentWindow::closeButton:  return window->getCloseButton();
                case DocumentWindow::attachButton: return window->getAttachButton();
                default:                return window->getAlwaysOnTopButton();
            }
        }();
        ASSERT_NE (pressed, nullptr);
        pressed->setEnabled (true);   // the window may not be the active one under Xvfb
        bool clickRanToItsEnd = false;
        // juce::Button calls onClick last, after its own click handling and its listeners, and
        // skips it if the button was deleted on the way. The flag thus proves that the button
        // outlived the click.
        pressed->onClick = [&] { clickRanToItsEnd = true; };
        // Turns null if the button is deleted, whereas the raw pointer would dangle.
        const juce::Component::SafePointer<juce::Button> button (pressed);
        const auto centre = pressed->getLocalBounds().getCentre();

        test::UserInput::press (*pressed, centre);
        test::UserInput::release (*pressed, centre);

        // The release has been delivered: the button, its window and the native window are still there.
        EXPECT_TRUE (clickRanToItsEnd);
        ASSERT_NE (button, nullptr);
        ASSERT_NE (window, nullptr);
        ASSERT_NE (window->getPeer(), nullptr);
        EXPECT_EQ (window->getPeer()->getNativeHandle(), nativeWindow);
        // Even the harmless-looking state change has to wait until the click is over.
        EXPECT_FALSE (window->isAlwaysOnTop());

        // Then the handler acts.
        test::deliverPendingMessages();
        // For close and attach the handler has reset the owning pointer by now, which leaves
        // window null.
        EXPECT_EQ (window != nullptr, c.windowStays);

        if (c.windowStays)
        {
            EXPECT_TRUE (window->isAlwaysOnTop());
            // Fetched again, as going on top rebuilds the buttons and the earlier pointer may be
            // stale.
            EXPECT_TRUE (window->getAlwaysOnTopButton()->getToggleState());
        }
    }
}

/** A menu closes the moment it opens while no component of the program has the keyboard
    focus: the menu that opens from a window where nothing is focused (no part of it asks for
    the focus, as a menu bar's items) gives that window the focus. */
TEST (DocumentWindow, AMenuOpeningFromAWindowWithNothingFocusedFocusesTheWindow)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";
    // Declared first, so it is destroyed last and outlives the window and the menu that draw with
    // it.
    const test::DefaultCustomLook look;

    DocumentWindow window ("Menus", juce::Colours::darkgrey, DocumentWindow::allButtons, true);
    juce::Component content;
    juce::TextButton button { "Menu" };
    button.setWantsKeyboardFocus (false);
    content.addAndMakeVisible (button);
    button.setBounds (20, 20, 120, 30);
    // content lives on the stack, so the window must not take ownership and delete it.
    window.setContentNonOwned (&content, false);
    window.setBounds (60, 80, 400, 300);
    window.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.isShowing(); }));
    test::UserInput::moveTo (button, button.getLocalBounds().getCentre());
    // Showing the window may have focused something. Clearing it and asserting null makes sure
    // that any focus seen later came from opening the menu.
    juce::Component::unfocusAllComponents();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

    juce::PopupMenu menu;
    menu.addItem (1, "First item");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button));
    // Passing true also accepts the focus on a child of the window.
    EXPECT_TRUE (window.hasKeyboardFocus (true)) << "the menu opened with no component focused";
    // showMenuAsync returns while the menu is still open. Dismissing it and running the queue lets
    // it close before its target button and the look are destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
    test::deliverPendingMessages();
}

} // namespace deduvave

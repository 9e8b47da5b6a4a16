/*
 * Runs a top-level window that paints its own title bar and buttons, and settles its place and
 * stacking with the window manager. Button clicks are queued, then reach overridable handlers. A
 * requested place is held in pendingPlacement until the manager has framed the window, then
 * carried out; awaitedMaximised next holds the requested state until the manager shows it. Both
 * phases share one timer, placementWait, and while either lasts the window reports what was asked
 * of it and leaves its normal bounds alone. Keeping the window above others has a separate timer,
 * since it can be wanted at the same time.
 */
#include "look/DocumentWindow.h"
#include "look/CoveredAreaRepaint.h"
#include "look/QueuedWindowEvents.h"
#include "look/WindowManagerState.h"
#include "look/CustomLookAndFeel_DocumentWindowButton.h"

namespace deduvave
{

namespace
{
    // Indexed by slotOf(), so the order must match its cases and the getters that read
    // titleBarButtons by fixed index.
    const char* const buttonNames[] = { "minimise", "maximise", "close", "always on top", "attach as a tab" };

    // Turns a single button flag into its index in titleBarButtons. A combination of flags, such
    // as allButtons, has no slot and gives -1, which callers must not use as an index unchecked.
    int slotOf (int kind)
    {
        switch (kind)
        {
            case DocumentWindow::minimiseButton:    return 0;
            case DocumentWindow::maximiseButton:    return 1;
            case DocumentWindow::closeButton:       return 2;
            case DocumentWindow::alwaysOnTopButton: return 3;
            case DocumentWindow::attachButton:      return 4;
            default:                                return -1;
        }
    }

    // Draws in a unit square. Only proportions count, as the button scales the shape when
    // painting: 0.15 of 1 here gives the same relative thickness as a width of 15 in the 100-unit
    // shapes.
    juce::Path unitLines (std::initializer_list<juce::Line<float>> lines)
    {
        juce::Path p;
        for (auto& l : lines)
            p.addLineSegment (l, 0.15f);
        return p;
    }

    /** Strokes open polylines (100-unit space) with mitred joins and butt ends. */
    juce::Path strokedPolylines (std::initializer_list<std::initializer_list<juce::Point<float>>> polylines,
                                 float width, juce::Rectangle<float> extraRectangle = {})
    {
        juce::Path p;

        for (auto& line : polylines)
        {
            bool first = true;
            for (auto& pt : line)
            {
                if (first) p.startNewSubPath (pt); else p.lineTo (pt);
                first = false;
            }
        }

        // Added before stroking, so the rectangle too comes out as an outline and not as a filled
        // block.
        if (! extraRectangle.isEmpty())
            p.addRectangle (extraRectangle);

        juce::Path stroked;
        juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (stroked, p);
        return stroked;
    }
}

//==============================================================================
void DocumentWindow::ButtonListenerProxy::buttonClicked (juce::Button* button)
{
    // The flags start at 1, so 0 can mean that the button is none of the window's current ones.
    int kind = 0;

    if (button == owner.getMinimiseButton())         kind = minimiseButton;
    else if (button == owner.getMaximiseButton())    kind = maximiseButton;
    else if (button == owner.getCloseButton())       kind = closeButton;
    else if (button == owner.getAlwaysOnTopButton()) kind = alwaysOnTopButton;
    else if (button == owner.getAttachButton())      kind = attachButton;

    if (kind == 0)
        return;

    // The handler runs from the message loop, once the click is over: closing or docking
    // deletes the window with its buttons, and always-on-top makes a new native window on
    // X11, so run here they would pull the button and the peer out from under the mouse
    // event that is still delivering the click.
    juce::MessageManager::callAsync ([window = juce::Component::SafePointer<DocumentWindow> (&owner), kind]
    {
        // The window may have been deleted while the call was queued, by an earlier queued click
        // for example; the click is then dropped. The kind is passed and not the button, because
        // the buttons may have been rebuilt in the meantime.
        if (window != nullptr)
            window->titleBarButtonPressed (kind);
    });
}

void DocumentWindow::titleBarButtonPressed (int kind)
{
    switch (kind)
    {
        case minimiseButton:    minimiseButtonPressed();    break;
        case maximiseButton:    maximiseButtonPressed();    break;
        case closeButton:       closeButtonPressed();       break;
        case alwaysOnTopButton: alwaysOnTopButtonPressed(); break;
        case attachButton:      attachButtonPressed();      break;
        default:                break;
    }
}

//==============================================================================
DocumentWindow::DocumentWindow (const juce::String& title, juce::Colour backgroundColour,
                                int buttonsNeeded, bool addToDesktop)
    : juce::ResizableWindow (title, backgroundColour, addToDesktop),
      requiredButtons (buttonsNeeded)
{
    setResizeLimits (32, 32, 32768, 32768);
    // Virtual calls made while the base class was being constructed could not reach this class's
    // override, so the buttons are first built here.
    lookAndFeelChanged();
    // What the window leaves when it closes, shrinks or moves is drawn again at once.
    CoveredAreaRepaint::watch (*this);
    QueuedWindowEvents::watch();
}

DocumentWindow::~DocumentWindow()
{
    placementWait.stop();
    stackingWait.stop();

    // The buttons hold a plain pointer to the listener, so they must go first. Left to the
    // members' own destruction, which runs in reverse order of declaration, the listener would go
    // before them.
    for (auto& b : titleBarButtons)
        b.reset();

    buttonListener.reset();
}

//==============================================================================
std::unique_ptr<juce::Button> DocumentWindow::createDocumentWindowButton (int kind)
{
    const auto slot = slotOf (kind);

    // Also keeps the buttonNames lookup at the end within the array.
    if (slot < 0)
        return nullptr;

    juce::Path normal, toggled;
    using P = juce::Point<float>;

    switch (kind)
    {
        case minimiseButton:
            normal = unitLines ({ { 0.0f, 0.5f, 1.0f, 0.5f } });
            toggled = normal;
            break;

        case maximiseButton:
            normal = unitLines ({ { 0.5f, 0.0f, 0.5f, 1.0f }, { 0.0f, 0.5f, 1.0f, 0.5f } });
            // Two overlapping windows: the polyline is the rear one, left open at its lower right
            // corner, where the front rectangle covers 45 to 145 in both directions.
            toggled = strokedPolylines ({ { P (45, 100), P (0, 100), P (0, 0), P (100, 0), P (100, 45) } },
                                        30.0f, { 45.0f, 45.0f, 100.0f, 100.0f });
            break;

        case closeButton:
            normal = unitLines ({ { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 1.0f } });
            toggled = normal;
            break;

        case alwaysOnTopButton:
            // A tilted pin; upright while the window stays on top.
            normal = strokedPolylines ({ { P (66, 0), P (100, 33), P (33, 100), P (0, 66), P (66, 0) },
                                         { P (-25, 125), P (49.5f, 50.5f) },
                                         { P (-25, 41), P (59, 125) } }, 15.0f);
            toggled = strokedPolylines ({ { P (33, 0), P (66, 0), P (66, 66), P (33, 66), P (33, 0) },
                                          { P (50, 100), P (50, 66) },
                                          { P (0, 66), P (100, 66) } }, 15.0f);
            break;

        case attachButton:
            normal = strokedPolylines ({ { P (100, 0), P (0, 100), P (0, 0) },
                                         { P (0, 100), P (100, 100) } }, 15.0f);
            toggled = normal;
            break;

        default:
            return nullptr;
    }

    return std::make_unique<CustomLookAndFeel_DocumentWindowButton> (buttonNames[slot], juce::Colours::white,
                                                                     normal, toggled);
}

//==============================================================================
int DocumentWindow::getTitleBarHeight() const
{
    // Never negative, even for a window set smaller than its resize limits allow.
    return isUsingNativeTitleBar() ? 0 : juce::jlimit (0, titleBarHeight, getHeight() - 4);
}

juce::Rectangle<int> DocumentWindow::getTitleBarArea()
{
    // An empty area has height 0, which gives the buttons no size in resized() and makes the title
    // bar's painting return early.
    if (isKioskMode())
        return {};

    const auto border = getBorderThickness();
    return { border.getLeft(), border.getTop(), getWidth() - border.getLeftAndRight(), getTitleBarHeight() };
}

juce::BorderSize<int> DocumentWindow::getBorderThickness()
{
    return ResizableWindow::getBorderThickness();
}

juce::BorderSize<int> DocumentWindow::getContentComponentBorder()
{
    auto border = getBorderThickness();

    // Moves the content below the painted title bar: a top border of 4 becomes 4 + 26 = 30. A
    // native title bar lies outside the component and needs no room here.
    if (! isKioskMode() && ! isUsingNativeTitleBar())
        border.setTop (border.getTop() + titleBarHeight);

    return border;
}

int DocumentWindow::getDesktopWindowStyleFlags() const
{
    auto flags = ResizableWindow::getDesktopWindowStyleFlags();

    // Only these three buttons have a flag for the native window. The flags matter when the native
    // window is made.
    if ((requiredButtons & minimiseButton) != 0) flags |= juce::ComponentPeer::windowHasMinimiseButton;
    if ((requiredButtons & maximiseButton) != 0) flags |= juce::ComponentPeer::windowHasMaximiseButton;
    if ((requiredButtons & closeButton) != 0)    flags |= juce::ComponentPeer::windowHasCloseButton;

    return flags;
}

//==============================================================================
void DocumentWindow::lookAndFeelChanged()
{
    // The buttons are thrown away and built again, so a button pointer must not be kept across a
    // call to this method. With a native title bar all slots stay empty, which is why each user of
    // a button getter checks for null.
    for (auto& b : titleBarButtons)
        b.reset();

    if (! isUsingNativeTitleBar())
    {
        for (int kind : { (int) minimiseButton, (int) maximiseButton, (int) closeButton,
                          (int) alwaysOnTopButton, (int) attachButton })
            if ((requiredButtons & kind) != 0)
                titleBarButtons[(size_t) slotOf (kind)] = createDocumentWindowButton (kind);

        for (auto& b : titleBarButtons)
        {
            if (b == nullptr)
                continue;

            // Made once and kept for later rebuilds, as it refers to the window and not to any
            // button.
            if (buttonListener == nullptr)
                buttonListener = std::make_unique<ButtonListenerProxy> (*this);

            b->addListener (buttonListener.get());
            b->setWantsKeyboardFocus (false);
            // The Component call sidesteps ResizableWindow's check that children go into the content.
            Component::addAndMakeVisible (b.get());
        }

        if (auto* b = getCloseButton())
            b->addShortcut (juce::KeyPress (0x2d, juce::ModifierKeys::commandModifier, 0));

        // The shortcut works although the button refuses the keyboard focus: a JUCE button listens
        // for its shortcuts on the top-level component. It ends in the same click handling as the
        // mouse.
        if (auto* b = getAttachButton())
            b->addShortcut (juce::KeyPress ('t', juce::ModifierKeys::commandModifier, 0));

        // A rebuilt pin must show the window's state: changing always-on-top itself
        // changes the hierarchy and so rebuilds the buttons.
        if (auto* b = getAlwaysOnTopButton())
            b->setToggleState (isAlwaysOnTop(), juce::dontSendNotification);
    }

    // New buttons start out enabled, so the window's active state is applied to them here. The
    // base call follows once they exist, as it lays the window out through resized(), which gives
    // them their bounds.
    activeWindowStatusChanged();
    ResizableWindow::lookAndFeelChanged();
}

void DocumentWindow::parentHierarchyChanged()
{
    lookAndFeelChanged();
    // A new native window (always-on-top changed makes one) is stacked anew; a hidden one once
    // it shows.
    if (isShowing())
        stackWhenManaged();
}

void DocumentWindow::visibilityChanged()
{
    ResizableWindow::visibilityChanged();
    if (isShowing())
        stackWhenManaged();
}

void DocumentWindow::activeWindowStatusChanged()
{
    ResizableWindow::activeWindowStatusChanged();

    const bool active = isActiveWindow();

    // Disabling is all that is needed for the dimmed look, since the button picks its ink by
    // isEnabled().
    for (auto& b : titleBarButtons)
        if (b != nullptr)
            b->setEnabled (active);
}

//==============================================================================
void DocumentWindow::resized()
{
    ResizableWindow::resized();
    noteNormalBounds();

    // Maximising changes the size, so the button's shape is brought up to date here whatever
    // caused the change. No notification is sent, as this is not a click.
    if (auto* b = getMaximiseButton())
        b->setToggleState (isFullScreen(), juce::dontSendNotification);

    const auto area = getTitleBarArea();
    // The top border is taken off the button height. Without a border the buttons are 26 high and
    // 31 wide (31.2 cut down), so five of them end at x = 155; with a top border of 4 they are 22
    // high and 26 wide.
    const int hb = area.getHeight() - juce::jmax (0, area.getY());
    const int wb = (int) ((float) hb * 1.2f);
    int x = area.getX();

    // This is the order on screen, from the left, and differs from the slot order. A missing
    // button leaves no gap.
    for (auto* b : { getCloseButton(), getMinimiseButton(), getMaximiseButton(),
                     getAlwaysOnTopButton(), getAttachButton() })
    {
        if (b == nullptr)
            continue;

        b->setBounds (x, area.getY(), wb, hb);
        x += wb;
    }
}

void DocumentWindow::moved()
{
    ResizableWindow::moved();
    // A move without a change of size does not reach resized(), so the bounds are noted here as
    // well.
    noteNormalBounds();
}

//==============================================================================
bool DocumentWindow::isMaximised()
{
    // A waiting placement counts as done, so that code which saves the window's state meanwhile
    // gets the requested one and not a passing one.
    if (pendingPlacement)
        return pendingPlacement->maximised;

    // Asked of the manager, which answers in its own time.
    if (awaitedMaximised)
        return *awaitedMaximised;

    if (auto* peer = getPeer(); peer != nullptr && isUsingNativeTitleBar() && WindowManagerState::isRunning())
        return WindowManagerState::showsMaximised (*peer);

    return isFullScreen();
}

juce::Rectangle<int> DocumentWindow::getNormalBounds() const
{
    if (pendingPlacement)
        return pendingPlacement->normalBounds;
    // Until normal bounds have been noted or set, the current bounds stand in for them.
    return normalBounds.isEmpty() ? getBounds() : normalBounds;
}

void DocumentWindow::noteNormalBounds()
{
    // Called at each move and resize. While a placement is pending or the manager's answer is
    // awaited, the bounds can be passing ones, and noting them would overwrite the place to return
    // to.
    if (! pendingPlacement && ! awaitedMaximised && isShowing() && ! isMinimised() && ! isKioskMode() && ! isMaximised())
        normalBounds = getBounds();
}

void DocumentWindow::place (juce::Rectangle<int> bounds, bool maximised)
{
    // Replaces a placement that is still waiting, so the last call wins.
    pendingPlacement = Placement { bounds, maximised };

    // The timer is started here only when the first try has to wait. After a true result it may
    // already be running for awaitManager(), started by placeWhenFramed() itself.
    if (! placeWhenFramed (false))
        placementWait.start();
}

bool DocumentWindow::placeWhenFramed (bool giveUp)
{
    if (! pendingPlacement)
        return true;

    // Off the desktop, or with no manager running, there is no frame to wait for and the placement
    // goes ahead at once.
    auto* peer = isOnDesktop() ? getPeer() : nullptr;
    const auto managed = peer != nullptr && WindowManagerState::isRunning();
    const auto frame = managed ? WindowManagerState::frameOf (*peer) : std::nullopt;
    if (managed && ! frame && ! giveUp)
        return false;

    // Maximising goes through the manager only if it has framed the window and draws the title
    // bar. Otherwise, also after giving up on a frame, setFullScreen() does it below.
    const auto askManager = frame.has_value() && isUsingNativeTitleBar();
    const auto shownMaximised = askManager && WindowManagerState::showsMaximised (*peer);
    auto& placement = *pendingPlacement;

    // Already as asked (a project opened again, or its place read twice): nothing moves.
    if (shownMaximised == placement.maximised && normalBounds == placement.normalBounds
         && (shownMaximised || getBounds() == placement.normalBounds))
    {
        pendingPlacement.reset();
        // An earlier placement may still be waiting for the manager's answer on the same timer.
        // Stopping it then would leave awaitedMaximised set, and isMaximised() would go on
        // returning it.
        if (! awaitedMaximised)
            placementWait.stop();
        return true;
    }

    // Given its normal size back first: a maximised window has another frame, and the place
    // set now is the one it returns to.
    if (shownMaximised && ! giveUp)
    {
        // This step comes round every 20 ms, so the flag makes sure the request is sent once. The
        // placement goes on when the manager no longer shows the window maximised, or when waiting
        // is given up.
        if (! std::exchange (placement.normalSizeAsked, true))
            WindowManagerState::askToMaximise (*peer, false);
        return false;
    }

    // Taken out before anything moves, as the calls below lead back into resized() and moved(),
    // which look at pendingPlacement. From here on the reference placement points into an emptied
    // optional, so only the copy may be used.
    const auto chosen = *std::exchange (pendingPlacement, std::nullopt);
    placementWait.stop();
    // Until the manager shows its answer the window is as asked, and tells so (its place is
    // kept at each move meanwhile).
    if (askManager)
        awaitedMaximised = chosen.maximised;

    if (isFullScreen())
        setFullScreen (false);

    normalBounds = chosen.normalBounds;   // what the window tells while it moves there
    setBoundsConstrained (chosen.normalBounds);
    // Read back because the resize limits may have changed the request: a width of 10 becomes 32.
    normalBounds = getBounds();
    // The library asks by the frame it has learnt, which may still be none; this asks by the
    // frame the manager has put round the window, and comes last.
    if (frame)
        WindowManagerState::askForArea (*peer, normalBounds, *frame);

    if (askManager)
    {
        // Asked last, after the normal area is set, so that the manager has that area to go back
        // to.
        if (chosen.maximised)
            WindowManagerState::askToMaximise (*peer, true);
        // With pendingPlacement now empty, the timer's step calls awaitManager(). Starting it
        // again also resets the count, giving this second wait its own full limit.
        placementWait.start();
    }
    else if (chosen.maximised)
    {
        setFullScreen (true);
    }
    return true;
}

void DocumentWindow::awaitManager (bool giveUp)
{
    auto* peer = getPeer();
    // Once the answer has come or time is up, awaitedMaximised is cleared and isMaximised()
    // reports the real state again, even if it is not the one asked for.
    if (giveUp || peer == nullptr || WindowManagerState::showsMaximised (*peer) == awaitedMaximised.value_or (false))
    {
        awaitedMaximised.reset();
        placementWait.stop();
    }
}

void DocumentWindow::stackWhenManaged()
{
    if (isOnDesktop() && WindowManagerState::isRunning())
        stackingWait.start();
}

bool DocumentWindow::stackAsAsked()
{
    auto* peer = isOnDesktop() ? getPeer() : nullptr;
    // Without a native window there is nothing to ask, so the wait ends. When one is made,
    // parentHierarchyChanged() or visibilityChanged() starts it afresh.
    if (peer == nullptr)
        return true;
    // Asked before the manager has taken the window on, it would not hear.
    if (! WindowManagerState::frameOf (*peer))
        return false;
    // Asks only on a difference, so starting this wait at each show or hierarchy change costs no
    // needless requests.
    if (WindowManagerState::keepsAbove (*peer) != isAlwaysOnTop())
        WindowManagerState::askToKeepAbove (*peer, isAlwaysOnTop());
    return true;
}

void DocumentWindow::ManagerWait::start()
{
    // Starting a running wait again gives it the full time once more.
    waitedMs = 0;
    startTimer (intervalMs);
}

void DocumentWindow::ManagerWait::timerCallback()
{
    // A hidden window is framed only once shown: the wait counts from then.
    if (! window.isShowing())
        return;

    waitedMs += intervalMs;
    // At 20 ms a step, the 250th step while showing reaches 5000 ms and is told to give up. The
    // timer does not stop itself; that is left to the step.
    step (waitedMs >= limitMs);
}

namespace
{
    juce::Font titleFont (int titleBarHeight)
    {
        return juce::Font ((float) titleBarHeight * 0.65f);
    }

    /** The title's x and width within the title bar. */
    juce::Range<int> placeTitle (const juce::String& title, const juce::Font& font,
                                 int w, int titleSpaceX, int titleSpaceW)
    {
        int textW = (int) std::ceil (font.getStringWidthFloat (title));
        // Centres the title on the whole bar, then moves it right if it would start before its
        // space. In a bar 400 wide whose space starts at 185, a text of 100 would sit at 150 and
        // goes to 185.
        int textX = juce::jmax (titleSpaceX, (w - juce::jmin (titleSpaceW, textW)) / 2);
        textW = juce::jmin (titleSpaceW, textW);

        // Pulls back a title that would run past its space: with w = 400, a space from 10 to 110
        // and a text of 80, x falls from 160 to 30.
        if (textX + textW > titleSpaceX + titleSpaceW)
            textX = titleSpaceX + titleSpaceW - textW;

        return juce::Range<int>::withStartAndLength (textX, textW);
    }
}

juce::Range<int> DocumentWindow::getTitleSpace()
{
    int x1 = 6;
    const int x2 = getTitleBarArea().getWidth() - 6;

    // The rightmost button decides. With buttons ending at 155 in a window 400 wide, the space
    // starts at 155 + 245 / 8 = 185. A window too narrow for any title still gets a length of 1.
    for (auto& b : titleBarButtons)
        if (b != nullptr)
            x1 = juce::jmax (x1, b->getRight() + (getWidth() - b->getRight()) / 8);

    return juce::Range<int>::withStartAndLength (x1, juce::jmax (1, x2 - x1));
}

juce::Rectangle<int> DocumentWindow::getTitleTextBounds()
{
    const auto area = getTitleBarArea();
    const auto space = getTitleSpace();
    // Uses the same helpers as the painting, so the bounds match the drawn text; a change to the
    // layout belongs in those helpers.
    const auto x = placeTitle (getName(), titleFont (area.getHeight()), area.getWidth(),
                               space.getStart(), space.getLength());
    return { area.getX() + x.getStart(), area.getY(), x.getLength(), area.getHeight() };
}

int DocumentWindow::getWidthShowingTitle()
{
    if (isUsingNativeTitleBar() || isKioskMode())
        return 0;

    // As resized() lays the buttons out at the full title-bar height.
    const auto border = getBorderThickness();
    const auto buttonWidth = (int) ((float) (titleBarHeight - juce::jmax (0, border.getTop())) * 1.2f);
    int buttons = 0;
    for (auto& b : titleBarButtons)
        if (b != nullptr)
            ++buttons;

    // The title space starts an eighth of the way from the buttons to the window's right end
    // and stops 6 short of the title bar's.
    const auto buttonsRight = border.getLeft() + buttons * buttonWidth;
    const auto text = (int) std::ceil (titleFont (titleBarHeight).getStringWidthFloat (getName()));
    // Solves the rule above for the width: seven eighths of what lies right of the buttons must
    // hold the text, the 6 and the borders. For buttons ending at 155, a text of 100 and no
    // border, 106 * 8 / 7 rounds up to 122, and the result is 155 + 122 + 1 = 278.
    return buttonsRight + (int) std::ceil ((float) (text + 6 + border.getLeftAndRight()) * 8.0f / 7.0f) + 1;
}

void DocumentWindow::paint (juce::Graphics& g)
{
    ResizableWindow::paint (g);

    const auto area = getTitleBarArea();
    const auto space = getTitleSpace();
    juce::Graphics::ScopedSaveState state (g);
    // The clip keeps the fillAll() in drawDocumentWindowTitleBar() inside the bar; without it the
    // fill would cover the content area too.
    g.reduceClipRegion (area);
    g.setOrigin (area.getPosition());

    drawDocumentWindowTitleBar (g, area.getWidth(), area.getHeight(), space.getStart(), space.getLength());
}

void DocumentWindow::drawDocumentWindowTitleBar (juce::Graphics& g, int w, int h, int titleSpaceX, int titleSpaceW)
{
    if (w * h == 0)
        return;

    // Used as it stands when the window's look is not a LookAndFeel_V4.
    auto scheme = juce::LookAndFeel_V4::getDarkColourScheme();

    if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&getLookAndFeel()))
        scheme = v4->getCurrentColourScheme();

    g.setColour (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground));
    g.fillAll();

    const auto font = titleFont (h);
    const auto x = placeTitle (getName(), font, w, titleSpaceX, titleSpaceW);

    g.setFont (font);
    g.setColour (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultText));
    // The last argument shortens a title wider than its space with an ellipsis.
    g.drawText (getName(), x.getStart(), 0, x.getLength(), h, juce::Justification::centredLeft, true);
}

//==============================================================================
void DocumentWindow::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The event's position may be relative to another component, so it is converted to window
    // coordinates first. Triggering the button sends the double click through the same queued path
    // as a click, and does nothing if there is no maximise button.
    if (getTitleBarArea().contains (e.getEventRelativeTo (this).getPosition()))
        if (auto* b = getMaximiseButton())
            b->triggerClick();
}

void DocumentWindow::setName (const juce::String& newName)
{
    if (newName != getName())
    {
        Component::setName (newName);
        repaint (getTitleBarArea());
    }
}

void DocumentWindow::userTriedToCloseWindow()
{
    // Calls the handler directly, without the queueing that a click on the painted close button
    // goes through.
    closeButtonPressed();
}

void DocumentWindow::closeButtonPressed() {}

void DocumentWindow::minimiseButtonPressed()
{
    setMinimised (true);
}

void DocumentWindow::maximiseButtonPressed()
{
    // Toggles the library's own full-screen state, the same one resized() reads to choose the
    // button's shape.
    setFullScreen (! isFullScreen());
}

void DocumentWindow::alwaysOnTopButtonPressed()
{
    const bool onTop = ! isAlwaysOnTop();
    setAlwaysOnTop (onTop);

    // The button is fetched only after setAlwaysOnTop(), which can remake the native window and
    // with it the buttons; a pointer taken earlier could be left dangling.
    if (auto* b = getAlwaysOnTopButton())
    {
        b->setToggleState (onTop, juce::dontSendNotification);
        b->repaint();
    }
}

void DocumentWindow::attachButtonPressed() {}

} // namespace deduvave

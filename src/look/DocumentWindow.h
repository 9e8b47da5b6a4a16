#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <optional>

namespace deduvave
{

/** The system's top-level window: a ResizableWindow with a title bar it paints itself
    and up to five title-bar buttons at its left end (close, minimise, maximise,
    "always on top", "attach as a tab"), the title centred in the space to their right.
    Not JUCE's DocumentWindow. Message thread only. */
class DocumentWindow : public juce::ResizableWindow
{
public:
    enum TitleBarButtons
    {
        minimiseButton    = 1,
        maximiseButton    = 2,
        closeButton       = 4,
        alwaysOnTopButton = 8,
        attachButton      = 16,
        allButtons        = 31
    };

    DocumentWindow (const juce::String& title, juce::Colour backgroundColour,
                    int requiredButtons, bool addToDesktop = true);
    ~DocumentWindow() override;

    /** 0 with a native title bar, else min (26, window height - 4), never below 0. */
    int getTitleBarHeight() const;

    /** The title bar in window coordinates (empty in kiosk mode). */
    juce::Rectangle<int> getTitleBarArea();

    int getRequiredButtons() const noexcept { return requiredButtons; }

    juce::Button* getMinimiseButton() const noexcept    { return titleBarButtons[0].get(); }
    juce::Button* getMaximiseButton() const noexcept    { return titleBarButtons[1].get(); }
    juce::Button* getCloseButton() const noexcept       { return titleBarButtons[2].get(); }
    juce::Button* getAlwaysOnTopButton() const noexcept { return titleBarButtons[3].get(); }
    juce::Button* getAttachButton() const noexcept      { return titleBarButtons[4].get(); }

    /** A new title-bar button for one flag value (1, 2, 4, 8 or 16); null for any other value. */
    static std::unique_ptr<juce::Button> createDocumentWindowButton (int kind);

    /** Paints the title bar (background, title) into a context whose origin is the bar's top left. */
    void drawDocumentWindowTitleBar (juce::Graphics&, int w, int h, int titleSpaceX, int titleSpaceW);

    /** The space the title may use, in title-bar coordinates: right of the buttons, 6 in from the ends. */
    juce::Range<int> getTitleSpace();

    /** Where the title text is drawn, in window coordinates. */
    juce::Rectangle<int> getTitleTextBounds();

    /** The narrowest window width whose title bar shows the whole title beside the buttons;
        0 with a native title bar. */
    int getWidthShowingTitle();

    //==============================================================================
    /** Button handlers; subclasses give close and attach their meaning. A click on a
        title-bar button calls its handler from the message loop after the click has been
        delivered, so a handler may delete the window or remake its native window. */
    virtual void closeButtonPressed();
    virtual void minimiseButtonPressed();
    virtual void maximiseButtonPressed();
    /** Toggles always-on-top and shows the new state on the pin button. */
    virtual void alwaysOnTopButtonPressed();
    virtual void attachButtonPressed();

    //==============================================================================
    /** Whether the window shows maximised: as the window manager shows it where one manages
        a window with a native title bar (the user maximises it from the manager's own title
        bar, which the library never learns of), else as set here. */
    bool isMaximised();

    /** Where the window goes when it is not maximised: its own area, without the frame. */
    juce::Rectangle<int> getNormalBounds() const;

    /** Puts the window's own area at the normal bounds, then maximises it when asked (the
        normal bounds stay where it goes back to). Under a window manager that has not framed
        the window yet, this waits until it has (for at most a few seconds once the window
        shows): placed sooner, the window would land shifted by its frame, and the manager
        drops a request to maximise a window it does not manage yet. */
    void place (juce::Rectangle<int> normalBounds, bool maximised);

    //==============================================================================
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void setName (const juce::String& newName) override;
    void userTriedToCloseWindow() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void activeWindowStatusChanged() override;
    int getDesktopWindowStyleFlags() const override;
    juce::BorderSize<int> getBorderThickness() override;
    juce::BorderSize<int> getContentComponentBorder() override;

    static constexpr int defaultTitleBarHeight = 26;

private:
    /** Calls the handler of one button kind (a flag value). */
    void titleBarButtonPressed (int kind);

    struct Placement
    {
        juce::Rectangle<int> normalBounds;
        bool maximised = false;
        bool normalSizeAsked = false;   // of a window the manager shows maximised
    };

    /** Carries out the waiting placement once the window is framed, or at once when no
        manager frames it or when waiting is given up; false while it still waits. */
    bool placeWhenFramed (bool giveUp);

    /** Ends the wait for the manager to show the window maximised or not, as asked, once it
        does or when waiting is given up. */
    void awaitManager (bool giveUp);

    /** Keeps the window's bounds as its normal ones while it is neither maximised nor minimised. */
    void noteNormalBounds();

    /** Has the manager keep the window above the others as long as it is always on top, once
        it manages the window; true when nothing is left to ask (or no manager runs). The
        library states it only as it makes the native window, and not at all when no manager
        had run on the display by the time the program started. */
    bool stackAsAsked();
    /** Starts the wait that ends in stackAsAsked, where a window manager runs. */
    void stackWhenManaged();

    /** Steps a wait for the window manager while the window shows, every few milliseconds, until
        stopped; the step is told when waiting is to be given up. */
    class ManagerWait : private juce::Timer
    {
    public:
        ManagerWait (DocumentWindow& w, std::function<void (bool giveUp)> s) : window (w), step (std::move (s)) {}
        void start();
        void stop()   { stopTimer(); }

    private:
        void timerCallback() override;

        // Openbox frames a window in a few milliseconds; a loaded machine takes longer.
        static constexpr int intervalMs = 20, limitMs = 5000;
        DocumentWindow& window;
        std::function<void (bool)> step;
        int waitedMs = 0;
    };

    class ButtonListenerProxy : public juce::Button::Listener
    {
    public:
        explicit ButtonListenerProxy (DocumentWindow& w) : owner (w) {}
        void buttonClicked (juce::Button*) override;

    private:
        DocumentWindow& owner;
    };

    int titleBarHeight = defaultTitleBarHeight;
    int requiredButtons;
    std::array<std::unique_ptr<juce::Button>, 5> titleBarButtons;   // minimise, maximise, close, on top, attach
    std::unique_ptr<ButtonListenerProxy> buttonListener;
    juce::Rectangle<int> normalBounds;
    std::optional<Placement> pendingPlacement;
    std::optional<bool> awaitedMaximised;
    ManagerWait placementWait { *this, [this] (bool giveUp)
    {
        if (pendingPlacement)
            placeWhenFramed (giveUp);
        else
            awaitManager (giveUp);
    } };
    ManagerWait stackingWait { *this, [this] (bool giveUp)
    {
        if (stackAsAsked() || giveUp)
            stackingWait.stop();
    } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocumentWindow)
};

} // namespace deduvave

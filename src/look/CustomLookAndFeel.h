#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_data_structures/juce_data_structures.h>

#include "look/ColourTheme.h"

namespace deduvave
{

/** Lays tooltip text out: bold 13, horizontally justified, balanced lines at most 390 wide. */
juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

/** The system's look: flat, square corners, no outlines, coloured by the theme.
    Message thread only, like every look and feel.

    One shared instance lives in `instance` with the use count `usages`:
    the application calls create() at start and releaseSharedInstance() at shut-down;
    editors and prompts that only need the look call getSharedInstance(). */
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel() = default;
    ~CustomLookAndFeel() override;

    /** Applies a theme to this look (colour scheme plus the derived colours).
        Called once at start; windows keep their colours until the next start. */
    void setTheme (int themeId, juce::ApplicationProperties& settings);

    /** Applies a scheme and the derived colours; setTheme's second half. */
    void applyScheme (const ColourScheme& scheme);

    //==============================================================================
    // Shared instance.
    static CustomLookAndFeel* instance;   // owned through the functions below
    static int usages;

    /** Makes the shared look with use count 1, or raises the count when it exists. */
    static void create();
    /** The shared look, made with use count 1 when absent; the count is not raised otherwise. */
    static CustomLookAndFeel& getSharedInstance();
    /** Deletes the shared look only when its use count is exactly 1. */
    static void releaseSharedInstance();

    /** The colour a component is drawn over: the window background given to it or to the nearest
        parent that has one, else the outermost parent's look's. A mark or a text drawn from a
        colour of the user's reads on this. */
    static juce::Colour backdropOf (const juce::Component&);

    /** What the empty part of a bar (a meter, a parameter) is drawn in: its track colour, dimmed
        and see-through, over the backdrop. */
    static juce::Colour emptyBarColour (juce::Colour track);

    /** The monospaced font (Droid Sans Mono when embedded, else the platform's monospaced face)
        at the default height; its typeface is made once and shared. */
    static juce::Font getDroidFont();

    //==============================================================================
    int getDefaultScrollbarWidth() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                          double progress, const juce::String& textToShow) override;
    void drawCircularProgressBar (juce::Graphics&, juce::ProgressBar&, const juce::String& text);
    void drawLinearProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                                double progress, const juce::String& text);

    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    /** The library's box, with the frame of the keyboard focus the buttons show. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    /** The frame that shows which control holds the keyboard focus: two pixels wide, a pixel
        inside the edge, in the control's ink moved until it reads on the fill. */
    static void drawFocusFrame (juce::Graphics&, juce::Rectangle<int> bounds, juce::Colour ink, juce::Colour fill);
    /** A closed menu has the windows beneath repaint what it covered (see CoveredAreaRepaint). */
    /** The library's alert boxes, kept wholly on the screen. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    /** Also keeps a component focused, without which the menu closes as it opens. */
    void preparePopupMenuWindow (juce::Component& newWindow) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawPointer (juce::Graphics&, float x, float y, float diameter,
                      const juce::Colour&, int direction) noexcept;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    /** The box of an alert window with its icon inside the box, in the icon column left of
        the text (JUCE's own draws it partly beyond the box's corner). */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    /** Where drawAlertBox puts the icon in a box of that size. */
    static juce::Rectangle<int> getAlertIconArea (juce::Rectangle<int> box);

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text,
                                    const juce::Justification&, juce::GroupComponent&) override;
    void paintToolbarBackground (juce::Graphics&, int width, int height, juce::Toolbar&) override;

    /** The library shows a file's size and date only in rows wider than this. */
    static constexpr int fileColumnsMinWidth = 450;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;

    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};

} // namespace deduvave

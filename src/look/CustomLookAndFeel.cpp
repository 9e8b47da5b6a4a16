/*
 * Gives components a flat look: it derives widget colours from a theme's scheme and draws buttons,
 * bars, sliders, tooltips, file rows and alert boxes. applyScheme fills the colour table first;
 * drawing then reads it through findColour, and where it asks the component, that component's own
 * colours win. Where two colours may come too close, ColourContrast moves one of them, either once
 * in applyScheme or while drawing. Measuring and drawing share their sizes, as with tooltips,
 * alert icons and property labels. One counted instance is shared through create,
 * getSharedInstance and releaseSharedInstance.
 */
#include "look/CustomLookAndFeel.h"
#include "look/ScreenPlacement.h"
#include "look/WindowFocus.h"
#include "look/ColourContrast.h"
#include "look/CoveredAreaRepaint.h"

namespace deduvave
{

// Owned here and null until create or getSharedInstance makes the object; releaseSharedInstance
// deletes it and sets this back to null.
CustomLookAndFeel* CustomLookAndFeel::instance = nullptr;
// Becomes 1 together with the instance. For an instance that already exists, create adds one and
// getSharedInstance adds nothing.
int CustomLookAndFeel::usages = 0;

CustomLookAndFeel::~CustomLookAndFeel() = default;

//==============================================================================
void CustomLookAndFeel::setTheme (int themeId, juce::ApplicationProperties& settings)
{
    applyScheme (ColourTheme::getScheme (themeId, settings));
}

void CustomLookAndFeel::applyScheme (const ColourScheme& scheme)
{
    // Must come first: it resets the library's colours from the scheme and would overwrite what is
    // set below. It also restores the button colour, so applying a scheme twice does not contrast
    // that colour twice.
    setColourScheme (scheme);

    const auto widget = scheme.getUIColour (ColourScheme::widgetBackground);

    // Order matters: the tab background copies the toolbar colour just set,
    // and the button colour starts from what setColourScheme gave it.
    setColour (juce::Toolbar::backgroundColourId, widget);
    setColour (juce::TabbedComponent::backgroundColourId, findColour (juce::Toolbar::backgroundColourId));
    setColour (juce::TextButton::buttonColourId, findColour (juce::TextButton::buttonColourId).contrasting (0.2f));
    // contrasting lays a tenth of white over a dark colour, or of black over a light one, so
    // fields stand out from the panel in either kind of theme. A widget colour of 0x33 per channel
    // (51) becomes 51 + 0.1 * 204, about 71.
    setColour (juce::TextEditor::backgroundColourId, widget.contrasting (0.1f));
    setColour (juce::ListBox::backgroundColourId, widget.contrasting (0.1f));
    setColour (juce::ComboBox::backgroundColourId, widget.contrasting (0.1f));
    // An alpha of 0x4c is 76 / 255, about 30%: the gutter only tints the code's background. That
    // is why the line number colour below is checked against the blend and not against this colour
    // alone.
    setColour (juce::CodeEditorComponent::lineNumberBackgroundId,
               scheme.getUIColour (ColourScheme::highlightedFill).darker (0.4f).withAlpha ((juce::uint8) 0x4c));
    // Line numbers are text: they read on the gutter, the code's background under its tint.
    const auto gutter = findColour (juce::CodeEditorComponent::backgroundColourId)
                            .overlaidWith (findColour (juce::CodeEditorComponent::lineNumberBackgroundId));
    setColour (juce::CodeEditorComponent::lineNumberTextId,
               ColourContrast::readableOn (scheme.getUIColour (ColourScheme::defaultFill), gutter, ColourContrast::minimumTextContrast));

    // The fill colour marks the side panel's close cross and the scroll thumbs; a theme may
    // give it nearly the panel's colour (the Custom one does): then it is moved until it reads.
    const auto fill = scheme.getUIColour (ColourScheme::defaultFill);
    const auto panel = findColour (juce::SidePanel::backgroundColour);
    const auto cross = ColourContrast::readableOn (fill, panel, ColourContrast::minimumMarkContrast);
    // readableOn returns its input untouched when it already reads, so a difference means the fill
    // had to move. Otherwise the cross keeps the colours the scheme gave it.
    if (cross != fill)
    {
        setColour (juce::SidePanel::dismissButtonNormalColour, cross);
        // Hovering takes the cross 30% of the way back to the panel's colour, so it dims under the
        // mouse and returns to full strength when pressed.
        setColour (juce::SidePanel::dismissButtonOverColour, cross.interpolatedWith (panel, 0.3f));
        setColour (juce::SidePanel::dismissButtonDownColour, cross);
    }
    // A file chooser's rows, which the scheme leaves at the library's colours.
    using Files = juce::DirectoryContentsDisplayComponent;
    // Read back from the table, so this has to stay after the list background is set above.
    const auto list = findColour (juce::ListBox::backgroundColourId);
    setColour (Files::textColourId, ColourContrast::readableOn (findColour (Files::textColourId), list, ColourContrast::minimumTextContrast));
    setColour (Files::highlightedTextColourId, ColourContrast::readableOn (findColour (Files::highlightedTextColourId),
                                                                         findColour (Files::highlightColourId), ColourContrast::minimumTextContrast));

    // The thumb is checked against both surfaces it may lie on. The second pass starts from the
    // first one's result, so a thumb that already reads on the panel as well is not moved again.
    auto thumb = ColourContrast::readableOn (fill, list, ColourContrast::minimumMarkContrast);
    thumb = ColourContrast::readableOn (thumb, panel, ColourContrast::minimumMarkContrast);
    setColour (juce::ScrollBar::thumbColourId, thumb);

    // A progress bar's filled part is a mark on its empty part: the highlight where it reads
    // there, else the theme's fill colour (the Cyan theme's accent), else the highlight moved.
    const auto barTrack = findColour (juce::ProgressBar::backgroundColourId);
    const auto highlight = scheme.getUIColour (ColourScheme::highlightedFill);
    auto barFill = highlight;
    // readableOn alone would also keep a highlight that reads, but it would move a faint one
    // straight away. The explicit test lets the theme's unmoved fill colour be tried before that.
    if (ColourContrast::ratio (barFill, barTrack) < ColourContrast::minimumMarkContrast)
        barFill = ColourContrast::ratio (fill, barTrack) >= ColourContrast::minimumMarkContrast
                      ? fill : ColourContrast::readableOn (highlight, barTrack, ColourContrast::minimumMarkContrast);
    setColour (juce::ProgressBar::foregroundColourId, barFill);
}

//==============================================================================
void CustomLookAndFeel::create()
{
    // A later call keeps the object with the colours it has and only raises the count.
    if (instance == nullptr)
    {
        instance = new CustomLookAndFeel();
        usages = 1;
    }
    else
    {
        ++usages;
    }
}

// Makes the instance on first use with a count of 1, so it works without an earlier create. Later
// calls return the same object and leave the count alone.
CustomLookAndFeel& CustomLookAndFeel::getSharedInstance()
{
    if (instance == nullptr)
    {
        instance = new CustomLookAndFeel();
        usages = 1;
    }

    return *instance;
}

void CustomLookAndFeel::releaseSharedInstance()
{
    if (instance == nullptr || usages != 1)
        return;

    // JUCE keeps a plain pointer to the default look. It has to be taken back before the object
    // goes, or components would go on drawing through a deleted one; null brings back the
    // library's own default.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == instance)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // The pointer is cleared before the destructor runs, so nothing can reach the dying object
    // through it, and a later getSharedInstance starts afresh.
    delete std::exchange (instance, nullptr);
    usages = 0;
}

juce::Font CustomLookAndFeel::getDroidFont()
{
    // No font file ships with the program: the platform's monospaced face stands in,
    // looked up once and shared.
    static const juce::Typeface::Ptr typeface = juce::Font (juce::Font::getDefaultMonospacedFontName(),
                                                            juce::Font().getHeight(),
                                                            juce::Font::plain).getTypefacePtr();
    return juce::Font (typeface);
}

// Finds the colour lying behind a component by walking from it up to its topmost parent. The first
// one with a window background set on itself decides; a colour that comes merely from a look does
// not count on the way up. If none has one, the topmost component's look supplies it.
// drawLinearSlider uses this to work out what a translucent bar really shows.
juce::Colour CustomLookAndFeel::backdropOf (const juce::Component& component)
{
    const auto* outermost = &component;
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (c->isColourSpecified (juce::ResizableWindow::backgroundColourId))
            return c->findColour (juce::ResizableWindow::backgroundColourId);
        // Keeps the last component visited, because c itself is null once the loop has run off the
        // top.
        outermost = c;
    }
    return outermost->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
}

juce::Colour CustomLookAndFeel::emptyBarColour (juce::Colour track)
{
    // Keeps the track's hue and saturation but fixes the brightness at 35%, so a bright and a dark
    // track give similarly dim empty parts. The alpha 0x59 is 89 / 255, also about 35%, which lets
    // the backdrop show through.
    return track.withBrightness (0.35f).withAlpha ((juce::uint8) 0x59);
}

//==============================================================================
int CustomLookAndFeel::getDefaultScrollbarWidth()
{
    return 8;
}

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::Colour fill = backgroundColour;

    // Pressed wins over hovered when both are true. Both take their colour from the button and not
    // from the argument, which counts only for a button that is neither.
    if (shouldDrawButtonAsDown)
        fill = button.findColour (juce::TextButton::buttonOnColourId);
    else if (shouldDrawButtonAsHighlighted)
        fill = button.findColour (juce::TextButton::buttonColourId).brighter (0.5f);

    g.setColour (fill);
    g.fillRect (0, 0, juce::jmax (0, button.getWidth()), juce::jmax (0, button.getHeight()));

    // Flat buttons show no edge of their own, so the keyboard focus gets a frame, in the
    // button's text colour (made to read on the fill) a pixel inside its edge.
    if (button.hasKeyboardFocus (false))
    {
        // The same choice of text colour as in drawButtonText, so the frame matches the label. The
        // fill passed along is the one just painted, hover and press included.
        const bool on = button.getToggleState() || shouldDrawButtonAsDown;
        drawFocusFrame (g, button.getLocalBounds(),
                        button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId), fill);
    }
}

void CustomLookAndFeel::drawFocusFrame (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour ink, juce::Colour fill)
{
    // The frame is a mark and not text, so 3:1 is enough. Its two-pixel line lies inside the
    // reduced bounds: on a button 100 by 20 its outer edge runs from 1 to 99 across and from 1 to
    // 19 down, leaving one pixel of fill around it.
    g.setColour (ColourContrast::readableOn (ink, fill, ColourContrast::minimumMarkContrast));
    g.drawRect (bounds.reduced (1), 2);
}

void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                      int buttonW, int buttonH, juce::ComboBox& box)
{
    // The base look paints first, so that the frame lies on top. The focus test below includes
    // child components, because in an editable box it is the inner text field that holds the
    // focus.
    LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
    // The theme draws no outlines, so a box shows the focus only by this frame.
    if (box.hasKeyboardFocus (true))
        drawFocusFrame (g, { width, height }, box.findColour (juce::ComboBox::textColourId),
                        box.findColour (juce::ComboBox::backgroundColourId));
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The library's 0.6 of the height leaves the buttons of 16-pixel rows (a list's "Remove")
    // in 8-pixel type: never below 12 while the button is that high.
    const auto height = (float) buttonHeight;
    // A height of 30 gives 18, capped at 16; 24 gives 14.4; 16 would give 9.6 and is raised to 12;
    // a button only 10 high gets 10, since the floor never exceeds the height itself.
    return juce::Font (juce::jmin (16.0f, juce::jmax (height * 0.6f, juce::jmin (12.0f, height))));
}

void CustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                        bool, bool shouldDrawButtonAsDown)
{
    // The same method that other code asks for the button's font, so the label is drawn at the
    // size it is measured at.
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);

    const bool on = button.getToggleState() || shouldDrawButtonAsDown || button.isDown();
    g.setColour (button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));

    const int width = button.getWidth(), height = button.getHeight();
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const int cornerSize = juce::jmin (width, height) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // The side indents grow with the corner size but stay within 60% of the font height. A
    // free-standing button 80 by 20 has a 12-pixel font, so fontHeight is 7 and cornerSize 10:
    // each indent is min (7, 2 + 10 / 2) = 7 and 66 pixels are left for text. A side joined to
    // another button takes 2 + 10 / 4 = 4 instead.
    const int leftIndent  = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;

    // On a very narrow button the indents can use up the whole width; then no text is drawn.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - yIndent * 2,
                          juce::Justification::centred, 2);
}

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The tick box follows the type size. A button 20 high gets 15-pixel type and a box of 12,
    // placed 4 pixels down; its text starts at 12 + 10 = 22. Below a height of about 16 both
    // shrink with the button.
    const float fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.95f);
    const int tickWidth = (int) (fontSize * 0.8f);

    drawTickBox (g, button, 1.5f, (float) (button.getHeight() - tickWidth) * 0.5f,
                 (float) tickWidth, (float) tickWidth,
                 button.getToggleState(), button.isEnabled(),
                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    // Set again after drawTickBox, which leaves its own colour in the graphics context.
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);

    // This has to follow setColour, which would replace the opacity along with the colour. Only
    // the text is dimmed when disabled, as drawTickBox ignores the enabled flag.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (tickWidth + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);
}

void CustomLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component,
                                     float x, float y, float w, float h,
                                     bool ticked, bool, bool, bool)
{
    const juce::Rectangle<float> box (x, y, w, h);

    // Stroked on the box's edge, as the toggle looks derived from this one draw theirs.
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (box, 0.0f, 1.0f);

    if (ticked)
    {
        const auto tick = getTickShape (0.7f);
        // The tick keeps two pixels clear of the box on every side, so a box of 12 gets a tick of
        // 8 by 8. The lower limit of zero keeps a tiny box from giving a negative size.
        const juce::Rectangle<float> target (x + 2.0f, y + 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f));
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        // False lets the shape stretch to fill the target instead of keeping its proportions.
        g.fillPath (tick, tick.getTransformToScaleToFit (target, false));
    }
}

//==============================================================================
void CustomLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                         double progress, const juce::String& textToShow)
{
    // A wide bar whose progress is known fills along its length (a spinner in a strip that low
    // is cut down to two specks); a square one, or one of unknown progress, spins.
    if (width > 2 * height && progress >= 0.0 && progress <= 1.0)
        drawLinearProgressBar (g, bar, width, height, progress, textToShow);
    else
        drawCircularProgressBar (g, bar, textToShow);
}

void CustomLookAndFeel::drawLinearProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                               double progress, const juce::String& text)
{
    // Half a pixel is taken off each side so that the one-pixel outline, centred on this edge,
    // covers whole pixels and stays inside the bar.
    const auto area = juce::Rectangle<int> (width, height).toFloat().reduced (0.5f);
    // Corners never exceed half the height, so a low bar ends in half circles: at 6 pixels high
    // the area is 5 and the corner 2.5.
    const auto corner = juce::jmin (4.0f, area.getHeight() * 0.5f);
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

    // drawProgressBar sends only values from 0 to 1 here, so the filled part stays within the
    // area: 0.25 of a bar 201 wide fills 50 of its 200 pixels.
    const auto filled = area.withWidth (area.getWidth() * (float) progress);

    g.setColour (background);
    g.fillRoundedRectangle (area, corner);
    g.setColour (foreground);
    g.fillRoundedRectangle (filled, corner);
    g.setColour (foreground.withAlpha (0.8f));
    g.drawRoundedRectangle (area, corner, 1.0f);

    if (text.isNotEmpty() && text != "0%")
    {
        // No one colour reads on both parts: the text takes one over each.
        const auto ink = juce::Colour::contrasting (background, foreground);
        g.setFont (juce::Font ((float) height * 0.6f).withStyle (juce::Font::bold));
        // Each pair is a part of the bar and the colour under it; the second part begins where the
        // filled one ends.
        for (auto [part, under] : { std::pair (filled, foreground), std::pair (area.withLeft (filled.getRight()), background) })
        {
            // Restores the clip after each part. Without it the second part would be cut down to
            // what it shares with the first, which is next to nothing.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (part.getSmallestIntegerContainer());
            // Uses the stricter ratio for small type: a bar 20 high has 12-pixel text, whose thin
            // strokes draw fainter than their colour.
            g.setColour (ColourContrast::readableOn (ink, under, ColourContrast::smallTextColourContrast));
            // The text is laid out over the whole bar both times and only the clip differs, so the
            // two halves of a letter on the border line up.
            g.drawText (text, area, juce::Justification::centred, false);
        }
    }
}

void CustomLookAndFeel::drawCircularProgressBar (juce::Graphics& g, juce::ProgressBar& bar, const juce::String& text)
{
    const int w = bar.getWidth(), h = bar.getHeight();
    // The ring is at least 32 across, even when the bar is smaller and clips it.
    const int e = juce::jmax (32, juce::jmin (w, h));
    // The inset of 2 makes room for half of the 4-pixel stroke. In a bar 40 by 40 the square is 36
    // wide, so the radius is 18 and the stroke ends at 20, the bar's edge.
    const juce::Rectangle<int> square ((w - e) / 2 + 2, (h - e) / 2 + 2, e - 4, e - 4);
    const auto area = square.toFloat();

    // The angle comes from the clock and not from the progress: one degree every 10 ms, so a cycle
    // lasts 3.6 seconds and no state is kept between paints.
    const float degrees = (float) ((juce::Time::getMillisecondCounter() / 10) % 360);
    const float n = degrees / 360.0f;
    const float offset = 22.5f, maxSweep = 315.0f;
    float start = degrees, end = degrees + offset;

    // The arc keeps 22.5 degrees for the first quarter of the cycle, then its end runs ahead: at n
    // = 0.375 the sweep is 22.5 + 315 * 0.5 = 180, and at 0.5 it reaches 337.5.
    if (n >= 0.25f && n < 0.5f)
    {
        end = degrees + offset + maxSweep * (n * 4.0f - 1.0f);
    }
    else if (n >= 0.5f && n <= 1.0f)
    {
        // In the second half the start catches up, so the sweep shrinks from 337.5 through 180 at
        // n = 0.75 back to 22.5. Both branches give the same arc at n = 0.5, so there is no jump.
        end = degrees + offset + maxSweep;
        start = end - offset - maxSweep * (2.0f - 2.0f * n);
    }

    juce::Path circle;
    circle.addCentredArc (area.getCentreX(), area.getCentreY(), area.getWidth() * 0.5f, area.getHeight() * 0.5f,
                          0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.strokePath (circle, juce::PathStrokeType (4.0f));

    juce::Path arc;
    arc.addCentredArc (area.getCentreX(), area.getCentreY(), area.getWidth() * 0.5f, area.getHeight() * 0.5f,
                       0.0f, juce::degreesToRadians (start), juce::degreesToRadians (end), true);
    // This extra turn closes the cycle. Towards n = 1 the arc starts at 675 degrees and the
    // rotation adds 2.25 half turns, or 405; together that is 1080, three full turns, so the next
    // cycle begins where this one ends. Changing the offset, the sweep or this factor alone would
    // make the ring jump.
    arc.applyTransform (juce::AffineTransform::rotation (n * juce::MathConstants<float>::pi * 2.25f,
                                                         area.getCentreX(), area.getCentreY()));
    g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));
    g.strokePath (arc, juce::PathStrokeType (4.0f));

    if (text.isNotEmpty() && text != "0%")
    {
        // The ring leaves its middle open, so the text lies on the surface behind the bar and
        // takes an ordinary button text colour, not one fitted to the bar.
        g.setColour (bar.findColour (juce::TextButton::textColourOffId));
        g.setFont (juce::Font (12.0f, juce::Font::italic));
        g.drawText (text, square, juce::Justification::centred, false);
    }
}

//==============================================================================
juce::AlertWindow* CustomLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                                         int numButtons, juce::Component* associatedComponent)
{
    // The base look builds the window and its buttons; here only its placement is added.
    auto* box = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                   numButtons, associatedComponent);
    // Wholly on the screen, whoever made it and wherever its owner is.
    if (box != nullptr)
        ScreenPlacement::centreWhenShown (*box, associatedComponent);
    return box;
}

void CustomLookAndFeel::preparePopupMenuWindow (juce::Component& newWindow)
{
    LookAndFeel_V4::preparePopupMenuWindow (newWindow);
    // Lets the windows beneath repaint what the menu leaves when it closes, shrinks or moves. The
    // watcher deletes itself with the menu, so nothing has to be kept or freed here.
    CoveredAreaRepaint::watch (newWindow);
    // A menu closes as it opens while no component has the focus.
    WindowFocus::keepForPopup();
}

void CustomLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A separator takes a tenth of the item height, rounded down: 24 gives 2. With no standard
        // height it takes 10.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    // Type is held to the standard height divided by 0.85. For 12 that is 14.1, so a 17-pixel font
    // shrinks and the item becomes 14 high; for 22 it is 25.9 and the font stays. A height of zero
    // or less means no limit.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 0.85f)
        font.setHeight ((float) standardMenuItemHeight / 0.85f);

    idealHeight = (int) font.getHeight();
    // The width is rounded up so the last letter is not cut off, and one item height is added for
    // each side: a 17-pixel row gets 34 pixels beyond its text.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight * 2;
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // A box 20 high gets 13-pixel text; from 25 pixels up the limit of 16 applies.
    return juce::Font (juce::jmin ((float) box.getHeight() * 0.65f, 16.0f));
}

//==============================================================================
void CustomLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    using Style = juce::Slider::SliderStyle;
    const auto track = slider.findColour (juce::Slider::trackColourId);

    // Bar styles are filled rectangles without a thumb and return early; the rest of the method
    // draws the other linear styles as a line with markers.
    if (style == Style::LinearBar || style == Style::LinearBarVertical)
    {
        // A value written across the bar must read on both its parts: a track as light as the
        // text (the Grey and Custom themes) is darkened until it does, and the empty part moves
        // until the filled one stands out from it.
        const bool written = slider.getTextBoxPosition() != juce::Slider::NoTextBox;
        auto empty = emptyBarColour (track), filled = track;
        if (written)
        {
            const auto text = slider.findColour (juce::Slider::textBoxTextColourId);
            // The filled part is settled first, because the empty part is then measured against
            // it.
            filled = ColourContrast::backgroundFor (text, track, ColourContrast::minimumTextContrast);
            // The empty colour is translucent, and ratio ignores alpha, so the comparison needs
            // the blend with what lies behind the slider.
            const auto seen = backdropOf (slider).overlaidWith (empty);
            if (ColourContrast::ratio (seen, filled) < ColourContrast::minimumMarkContrast)
                empty = ColourContrast::apartFrom (seen, text, ColourContrast::minimumTextContrast,
                                                   filled, ColourContrast::minimumMarkContrast);
        }
        g.setColour (empty);
        // The empty colour covers the whole component and the filled part goes over it, so the two
        // meet without a gap.
        g.fillRect (slider.getLocalBounds());
        g.setColour (filled);

        if (style == Style::LinearBar)
            g.fillRect (juce::Rectangle<float> ((float) x, (float) y, sliderPos - (float) x, (float) height));
        else
            g.fillRect (juce::Rectangle<float> ((float) x, sliderPos, (float) width, (float) (y + height) - sliderPos));
        return;
    }

    // Whatever is not horizontal is treated as vertical from here on.
    const bool horizontal = style == Style::LinearHorizontal || style == Style::TwoValueHorizontal
                              || style == Style::ThreeValueHorizontal;
    const bool twoValues   = style == Style::TwoValueHorizontal || style == Style::TwoValueVertical;
    const bool threeValues = style == Style::ThreeValueHorizontal || style == Style::ThreeValueVertical;
    const bool enabled = slider.isEnabled();

    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    // The line is a quarter of the slider's thickness, up to 6 pixels: 5 at a thickness of 20, and
    // 6 from 24 up.
    const float trackWidth = juce::jmin (6.0f, horizontal ? fh * 0.25f : fw * 0.25f);
    // The start is the low end of the range: the left edge, or the bottom for a vertical slider,
    // whose values grow upwards. The end borrows the other coordinate from it, which keeps the
    // line straight.
    const juce::Point<float> start (horizontal ? fx : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : fy + fh);
    const juce::Point<float> end (horizontal ? fx + fw : start.x, horizontal ? start.y : fy);
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, stroke);

    juce::Point<float> minPoint, maxPoint, thumbPoint;

    if (twoValues || threeValues)
    {
        minPoint = { horizontal ? minSliderPos : fw * 0.5f, horizontal ? fh * 0.5f : minSliderPos };
        thumbPoint = { horizontal ? sliderPos : fw * 0.5f, horizontal ? fh * 0.5f : sliderPos };
        maxPoint = { horizontal ? maxSliderPos : fw * 0.5f, horizontal ? fh * 0.5f : maxSliderPos };
    }
    else
    {
        // A single value is drawn as a range from the low end to the slider's position, so the
        // code below serves all the styles.
        minPoint = start;
        maxPoint = { horizontal ? sliderPos : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : sliderPos };
    }

    juce::Path value;
    value.startNewSubPath (minPoint);
    // With three values the coloured line stops at the current value; with two it spans from the
    // minimum to the maximum.
    value.lineTo (threeValues ? thumbPoint : maxPoint);
    g.setColour (enabled ? track : track.brighter (0.7f));
    g.strokePath (value, stroke);

    // A two-value slider has no current value to mark, so it gets only the pointers below. Others
    // get a square whose whole side is the number the look gives as thumb radius.
    if (! twoValues)
    {
        const auto side = (float) getSliderThumbRadius (slider);
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        g.fillRect (juce::Rectangle<float> (side, side).withCentre (threeValues ? thumbPoint : maxPoint));
    }

    if (twoValues || threeValues)
    {
        // trackWidth is at most a quarter of the same thickness, so the limit of 0.4 does not bite
        // and sr equals trackWidth.
        const float sr = juce::jmin (trackWidth, (horizontal ? fh : fw) * 0.4f);
        auto pointer = slider.findColour (juce::Slider::thumbColourId);

        if (! enabled)
            pointer = pointer.darker (0.7f);

        if (horizontal)
        {
            // The minimum's pointer sits above the centre line and the maximum's below it, so they
            // can pass close without covering each other. With a track of 6 the squares are 12
            // wide; after the shift in drawPointer the first ends exactly at the minimum and the
            // second begins exactly at the maximum.
            drawPointer (g, minSliderPos - sr, juce::jmax (0.0f, fy + fh * 0.5f - trackWidth * 2.0f),
                         trackWidth * 2.0f, pointer, 2);
            drawPointer (g, maxSliderPos - trackWidth, juce::jmin (fy + fh - trackWidth * 2.0f, fy + fh * 0.5f),
                         trackWidth * 2.0f, pointer, 4);
        }
        else
        {
            // Vertical sliders put the minimum's pointer left of the line and the maximum's right
            // of it. Directions 1 and 3 are not shifted, so each square is centred on its value.
            drawPointer (g, juce::jmax (0.0f, fx + fw * 0.5f - trackWidth * 2.0f), minSliderPos - trackWidth,
                         trackWidth * 2.0f, pointer, 1);
            drawPointer (g, juce::jmin (fx + fw - trackWidth * 2.0f, fx + fw * 0.5f), maxSliderPos - sr,
                         trackWidth * 2.0f, pointer, 3);
        }
    }
}

// Draws a range marker as a square. Quarter turns about its own centre leave a square as it was,
// so the direction shows only in the shift: 4 moves it half its width to the right, 2 as far to
// the left, and others stay put.
void CustomLookAndFeel::drawPointer (juce::Graphics& g, float x, float y, float diameter,
                                     const juce::Colour& colour, int direction) noexcept
{
    juce::Path p;
    p.addRectangle (x, y, diameter, diameter);
    p.applyTransform (juce::AffineTransform::rotation ((float) direction * juce::MathConstants<float>::halfPi,
                                                       x + diameter * 0.5f, y + diameter * 0.5f));
    if (direction == 4)
        p.applyTransform (juce::AffineTransform::translation (diameter * 0.5f, 0.0f));
    else if (direction == 2)
        p.applyTransform (juce::AffineTransform::translation (-diameter * 0.5f, 0.0f));

    g.setColour (colour);
    g.fillPath (p);
}

juce::Label* CustomLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);

    // Value boxes have 14-pixel type whatever size the base look picked; the face and style are
    // kept.
    if (label->getFont().getHeight() != 14.0f)
        label->setFont (label->getFont().withHeight (14.0f));

    return label;
}

juce::Slider::SliderLayout CustomLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = LookAndFeel_V2::getSliderLayout (slider);

    // drawLinearSlider paints a bar's empty part over the whole component, while the filled part
    // is measured in these bounds. Making them the same lets a full bar reach the very edge.
    if (slider.isBar())
        layout.sliderBounds = slider.getLocalBounds();

    return layout;
}

//==============================================================================
juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    // Used both to measure and to draw a tooltip. A change of font or line width here reaches
    // both, so the window keeps fitting its text.
    juce::AttributedString s;
    s.setJustification (juce::Justification::horizontallyJustified);
    s.append (text, juce::Font (13.0f, juce::Font::bold), colour);

    juce::TextLayout layout;
    // Lines are at most 390 wide and of similar length, which avoids a last line of a single word.
    layout.createLayoutWithBalancedLineLengths (s, 390.0f);
    return layout;
}

juce::Rectangle<int> CustomLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // The colour does not affect the size, so any will do for measuring.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // Eleven pixels are added while drawTooltip takes ten off again. The spare one makes up for
    // the fraction lost in the cast: a layout 200.7 wide gives a window of 211 and a text area of
    // 201.
    const int w = (int) (layout.getWidth() + 6.0f + 5.0f);
    const int h = (int) (layout.getHeight() + 6.0f + 5.0f);

    // The tip goes to the side of the mouse that has more room. In an area 1000 wide, a tip of 211
    // lands at 800 - 12 - 211 = 577 for a mouse at 800, and at 124 for one at 100.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - 12 - w : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - 6 - h : screenPos.y + 6;

    // Even on the roomier side a large tip may stick out, so it is pushed back inside the area at
    // the end.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void CustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRect (0, 0, width, height);

    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<float> (5.0f, 5.0f, (float) (width - 10), (float) (height - 10)));
}

//==============================================================================
void CustomLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    const float fw = (float) w, fh = (float) h;
    const float t = juce::jmin (fw, fh) * 0.075f;

    // Gives four ridges, at 0.5, 0.65, 0.8 and 0.95 of the size, each a light line with a dark one
    // beside it, offset by one line thickness. The lines run one pixel past the corner, so their
    // ends are cut off by the clip.
    for (float i = 0.5f; i < 1.0f; i += 0.15f)
    {
        g.setColour (juce::Colours::lightgrey);
        g.drawLine (fw * i, fh + 1.0f, fw + 1.0f, fh * i, t);
        g.setColour (juce::Colours::darkgrey);
        g.drawLine (fw * i + t, fh + 1.0f, fw + 1.0f, fh * i + t, t);
    }
}

void CustomLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height,
                                                   const juce::String& text, const juce::Justification& position,
                                                   juce::GroupComponent& group)
{
    g.fillAll (juce::Colours::black);

    const juce::Font font (0.1f);
    const float w = (float) juce::jmax (0, width - 2);
    const float h = (float) juce::jmax (0, height - 1);

    float textW = text.isEmpty() ? 0.0f : juce::jlimit (0.0f, w, std::ceil (font.getStringWidthFloat (text)));
    float textX = 0.0f;

    if (position.testFlags (juce::Justification::horizontallyCentred))
        textX = (w - textW) * 0.5f;
    else if (position.testFlags (juce::Justification::right))
        textX = w - textW;

    // Runs clockwise from the right end of the text round to its left end and is left open, so the
    // top edge breaks where the text stands. Without text textW is 0 and the two ends meet.
    juce::Path p;
    p.startNewSubPath (1.0f + textX + textW, 0.0f);
    p.lineTo (w + 1.0f, 0.0f);
    p.lineTo (w + 1.0f, h);
    p.lineTo (1.0f, h);
    p.lineTo (1.0f, 0.0f);
    p.lineTo (1.0f + textX, 0.0f);

    const float alpha = group.isEnabled() ? 1.0f : 0.5f;

    g.setColour (group.findColour (juce::GroupComponent::outlineColourId).withMultipliedAlpha (alpha));
    g.strokePath (p, juce::PathStrokeType (2.0f));

    g.setColour (group.findColour (juce::GroupComponent::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    g.drawText (text, juce::Rectangle<int> (juce::roundToInt (1.0f + textX), 0, juce::roundToInt (textW), 0),
                juce::Justification::centred, true);
}

void CustomLookAndFeel::paintToolbarBackground (juce::Graphics& g, int, int, juce::Toolbar& toolbar)
{
    g.fillAll (toolbar.findColour (juce::Toolbar::backgroundColourId));
}

void CustomLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file,
                                            const juce::String& filename, juce::Image* icon,
                                            const juce::String& fileSizeDescription,
                                            const juce::String& fileTimeDescription, bool isDirectory,
                                            bool isItemSelected, int itemIndex,
                                            juce::DirectoryContentsDisplayComponent& display)
{
    // The library writes the size and date in a fixed dark grey, unreadable on a dark theme: the
    // row without them, then both in the row's own text colour.
    LookAndFeel_V4::drawFileBrowserRow (g, width, height, file, filename, icon, {}, {}, isDirectory,
                                        isItemSelected, itemIndex, display);

    // Directories show neither size nor date, and a narrow row has no space for them beside the
    // name.
    if (width <= fileColumnsMinWidth || isDirectory)
        return;

    const auto textId = isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                       : juce::DirectoryContentsDisplayComponent::textColourId;
    // The display type is an interface and not itself a component, hence the cast. If it fails,
    // this look's own colour is used.
    const auto* component = dynamic_cast<juce::Component*> (&display);
    g.setColour (component != nullptr ? component->findColour (textId) : findColour (textId));
    g.setFont ((float) height * 0.5f);

    // Where the library leaves room for them beside the name.
    const int sizeX = juce::roundToInt ((float) width * 0.7f), dateX = juce::roundToInt ((float) width * 0.8f);
    // Kept free at the right of both columns. In a row 500 wide the size starts at 350 and is 42
    // wide, ending 8 before the date at 400; the date is 92 wide and ends 8 before the edge.
    constexpr int margin = 8;
    g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - margin, height, juce::Justification::centredRight, 1);
    g.drawFittedText (fileTimeDescription, dateX, 0, width - margin - dateX, height, juce::Justification::centredRight, 1);
}

//==============================================================================
void CustomLookAndFeel::drawPropertyComponentLabel (juce::Graphics& g, int, int height, juce::PropertyComponent& component)
{
    const int indent = juce::jmin (10, component.getWidth() / 10);

    g.setColour (component.findColour (juce::PropertyComponent::labelTextColourId)
                     .withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f));
    // The type grows with the row only up to a height of 14, so taller rows all get 9.1 pixels.
    g.setFont ((float) juce::jmin (height, 14) * 0.65f);

    // The label takes its height and width from the editor's position, so changing the split in
    // getPropertyComponentContentPosition moves both.
    const auto r = getPropertyComponentContentPosition (component);
    g.drawFittedText (component.getName(), indent, r.getY(), r.getX() - 5, r.getHeight(),
                      juce::Justification::centredLeft, 2);
}

juce::Rectangle<int> CustomLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    const int w = component.getWidth(), h = component.getHeight();
    // The label column is 64 pixels, but never more than half: a component 300 wide leaves 236 for
    // the editor, one 100 wide leaves 50. The bottom pixel row is left out of the content.
    const int textW = juce::jmin (w / 2, 64);
    return { textW, 0, w - textW, h - 1 };
}

//==============================================================================
juce::Rectangle<int> CustomLookAndFeel::getAlertIconArea (juce::Rectangle<int> box)
{
    // The column left of the text is 80 px wide; the text starts 30 px down.
    constexpr int column = 80, margin = 12;
    // The icon is 80 - 24 = 56 pixels in a box of 80 or higher. A box 60 high allows 36, and below
    // 24 the size stops at zero instead of turning negative.
    const auto size = juce::jmax (0, juce::jmin (column - 2 * margin, box.getHeight() - 2 * margin));
    return { box.getX() + margin, box.getY() + margin, size, size };
}

void CustomLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRect (bounds);

    // Stays zero for a box without an icon, so its text then uses the full width.
    int iconSpaceUsed = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto area = getAlertIconArea (bounds).toFloat();
        juce::Path icon;
        juce::Colour colour;
        char character;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            // Rounded before the sign is added; later, the letter's corners would be rounded too.
            icon = icon.createPathWithRoundedCorners (4.0f);
            colour = juce::Colour (0xffe0482a);
        }
        else
        {
            // Types other than warning and information share the question mark.
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (area);
            colour = juce::Colour (0xff00b0b9);
        }

        // The sign is cut out of the shape, so it shows the box's colour.
        const auto signArea = area.withTrimmedTop (area.getHeight() * (character == '!' ? 0.3f : 0.1f));
        juce::GlyphArrangement sign;
        sign.addFittedText (juce::Font (signArea.getHeight() * 0.75f, juce::Font::bold), juce::String::charToString (character),
                            signArea.getX(), signArea.getY(), signArea.getWidth(), signArea.getHeight(),
                            juce::Justification::centred, 1);
        sign.createPath (icon);
        // createPath has added the letter's outline to the same path. Under the even-odd rule an
        // outline inside another is a hole; with non-zero winding the letter could be filled in
        // and vanish.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);
        // Must match the column in getAlertIconArea, or the text would overlap the icon or drift
        // away from it.
        iconSpaceUsed = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text begins 30 pixels down, and the height leaves out the button row and another 20
    // pixels.
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth() - iconSpaceUsed,
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}

} // namespace deduvave

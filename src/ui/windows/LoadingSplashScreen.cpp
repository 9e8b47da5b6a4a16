/*
 * Draws the start-up picture with the latest progress lines over it, and paces the start-up by its
 * own painting. A reported line goes into a list guarded by a lock; then the message thread runs
 * its loop briefly, while another thread posts a repaint and waits on the start-up event. Painting
 * reads the same list under the same lock and then signals that event. The destructor signals it
 * too, so a waiting thread is let go when the splash disappears.
 */
#include "ui/windows/LoadingSplashScreen.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

LoadingSplashScreen::LoadingSplashScreen (const juce::String& title, juce::WaitableEvent& event)
    : juce::SplashScreen (title, createPicture(), false),
      startupEvent (event)
{
}

LoadingSplashScreen::~LoadingSplashScreen()
{
    // A worker may be waiting for a paint that will not come.
    startupEvent.signal();

    // Without a compositor nothing redraws what the splash covered until something there
    // changes (the splash's picture stayed on the main window): the windows under it repaint now.
    if (isOnDesktop())
    {
        const auto covered = getScreenBounds();
        auto& desktop = juce::Desktop::getInstance();

        // The covered area is in screen coordinates, so it is converted into each window's own
        // before that part is repainted.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = desktop.getComponent (i); window != nullptr && window != this)
                window->repaint (window->getLocalArea (nullptr, covered));
    }
}

juce::Image LoadingSplashScreen::createPicture()
{
    // The image starts uncleared, so the gradient fill has to cover every pixel before anything
    // else is drawn.
    juce::Image image (juce::Image::RGB, pictureWidth, pictureHeight, false);
    juce::Graphics g (image);
    const auto w = (float) pictureWidth, h = (float) pictureHeight;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b1d2a), 0.0f, 0.0f, juce::Colour (0xff1f0f33), w, h, false));
    g.fillAll();

    // A few blocks wired together, on the left, away from the text column.
    const juce::Colour accent (0xff22c1d6);
    const juce::Rectangle<float> blocks[] { { 40.0f, 60.0f, 80.0f, 36.0f }, { 150.0f, 150.0f, 80.0f, 36.0f },
                                            { 40.0f, 240.0f, 80.0f, 36.0f }, { 150.0f, 310.0f, 80.0f, 36.0f } };
    g.setColour (accent.withAlpha (0.8f));
    // Each wire leaves the bottom centre of one block and enters the top centre of the next, so
    // four blocks give three wires. The first runs from (80, 96) to (190, 150), with control
    // points 40 below its start and 40 above its end.
    for (int i = 0; i + 1 < (int) std::size (blocks); ++i)
    {
        juce::Path wire;
        const auto from = blocks[i].getCentre().withY (blocks[i].getBottom());
        const auto to = blocks[i + 1].getCentre().withY (blocks[i + 1].getY());
        wire.startNewSubPath (from);
        wire.cubicTo (from.translated (0.0f, 40.0f), to.translated (0.0f, -40.0f), to);
        g.strokePath (wire, juce::PathStrokeType (2.5f));
    }
    for (auto& b : blocks)
    {
        g.setColour (juce::Colour (0xff26323c));
        g.fillRoundedRectangle (b, 5.0f);
        g.setColour (accent);
        g.drawRoundedRectangle (b, 5.0f, 1.5f);
    }

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (30.0f, juce::Font::bold));
    // The text column starts at 264, clear of the blocks, which end at 230. With a picture 594
    // wide it is 314 wide and leaves 16 at the right edge.
    g.drawText ("Deduvave Veduroz", juce::Rectangle<float> (264.0f, h - 80.0f, w - 280.0f, 36.0f), juce::Justification::left);
    g.setColour (accent);
    g.setFont (juce::Font (15.0f));
    g.drawText ("modular MIDI and audio", juce::Rectangle<float> (264.0f, h - 46.0f, w - 280.0f, 22.0f), juce::Justification::left);
    return image;
}

void LoadingSplashScreen::reportProgress (const juce::String& text, bool bold, int lineCount)
{
    {
        // The lock is let go before the wait below: paint needs it, and would otherwise be held up
        // by the very thread that is waiting for it.
        const juce::ScopedLock sl (linesLock);
        lines.insert (lines.begin(), Line { text, bold, lineCount });
    }

    if (ThreadChecks::isMessageThread())
    {
        repaint();
        // Other pending messages are delivered during this time as well, so callers must expect
        // their handlers to run inside this call.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (22);
        return;
    }

    // The message may arrive after the splash is gone; the weak reference is null then and nothing
    // is repainted.
    juce::WeakReference<LoadingSplashScreen> weak (this);
    juce::MessageManager::callAsync ([weak]
    {
        if (auto* splash = weak.get())
            splash->repaint();
    });

    startupEvent.wait (waitLimitMs);
}

void LoadingSplashScreen::addLine (const juce::String& text)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    {
        const juce::ScopedLock sl (linesLock);
        lines.insert (lines.begin(), Line { text, false, 1 });
    }
    repaint();
}

juce::StringArray LoadingSplashScreen::getLines() const
{
    const juce::ScopedLock sl (linesLock);
    juce::StringArray result;
    // The list is newest first, so it is walked backwards: C, B, A comes out as A, B, C. Lines
    // that paint no longer shows are included.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        result.add (it->text);
    return result;
}

void LoadingSplashScreen::paint (juce::Graphics& g)
{
    juce::SplashScreen::paint (g);
    g.setColour (juce::Colours::white);

    // At the full width of 594 this gives 264, in line with the title text. The same number also
    // serves as the wrapping width below.
    const int x = getWidth() > 66 ? (getWidth() - 66) / 2 : 0;
    auto font = g.getCurrentFont();

    {
        const juce::ScopedLock sl (linesLock);
        const auto n = juce::jmin ((int) lines.size(), maxLines);
        int y = 0;

        // Index 0 is the newest line, so counting down from n - 1 puts the oldest line still shown
        // at the top and drops those beyond maxLines.
        for (int p = n - 1; p >= 0; --p)
        {
            const auto& line = lines[(size_t) p];
            font.setHeight (line.bold ? 14.0f : 13.0f);
            font.setBold (line.bold);
            g.setFont (font);
            g.drawMultiLineText (line.text, x, y + 33, x);
            // The step uses the caller's lineCount, not the wrapped height, so a text that wraps
            // further overlaps the next one. A plain line followed by a bold one has baselines at
            // 33 and 48, and the line after them at 64.
            y = (int) ((float) y + (float) line.lineCount * (font.getHeight() + 2.0f));
        }
    }

    startupEvent.signal();
}

} // namespace deduvave

/*
 * Reads a rectangle of the root window into a JUCE image and measures how far two images differ. A
 * grab that fails yields an invalid image, which the comparison counts as wholly different, so a
 * caller can pass the result straight on.
 */
#include "support/ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>

namespace deduvave::test
{

juce::Image grabScreen (juce::Rectangle<int> screenArea)
{
    const char* name = std::getenv ("DISPLAY");
    Display* display = name != nullptr && *name != 0 ? XOpenDisplay (name) : nullptr;
    if (display == nullptr)
        return {};

    juce::Image result;
    // The area must lie wholly on the screen, because XGetImage answers a rectangle reaching past
    // it with a protocol error instead of a partial picture.
    const auto screen = juce::Rectangle<int> (DisplayWidth (display, DefaultScreen (display)),
                                              DisplayHeight (display, DefaultScreen (display)));
    if (! screenArea.isEmpty() && screen.contains (screenArea))
    {
        if (auto* image = XGetImage (display, DefaultRootWindow (display), screenArea.getX(), screenArea.getY(),
                                     (unsigned) screenArea.getWidth(), (unsigned) screenArea.getHeight(), AllPlanes, ZPixmap))
        {
            result = juce::Image (juce::Image::RGB, screenArea.getWidth(), screenArea.getHeight(), false);
            for (int y = 0; y < screenArea.getHeight(); ++y)
                for (int x = 0; x < screenArea.getWidth(); ++x)
                {
                    // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7:
                    // 0x336699 becomes 51, 102, 153.
                    const auto p = XGetPixel (image, x, y);
                    result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                           (juce::uint8) (p & 0xff)));
                }
            XDestroyImage (image);
        }
    }

    XCloseDisplay (display);
    return result;
}

float differingShare (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return 1.0f;

    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // A difference of 8 in a channel still counts as equal and 9 does not; one channel
            // over the limit is enough.
            if (std::abs (p.getRed() - q.getRed()) > 8 || std::abs (p.getGreen() - q.getGreen()) > 8
                || std::abs (p.getBlue() - q.getBlue()) > 8)
                ++differing;
        }
    return (float) differing / (float) (a.getWidth() * a.getHeight());
}

} // namespace deduvave::test

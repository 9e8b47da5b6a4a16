#include "WindowPlacement.h"
#include "look/DocumentWindow.h"

namespace deduvave
{

namespace
{
    struct StoredPlacement
    {
        juce::Rectangle<int> area;
        bool maximised = false;
    };

    /** "x y w h", "fs x y w h"; anything after (older versions wrote the frame) is left aside. */
    StoredPlacement read (const juce::String& state)
    {
        auto tokens = juce::StringArray::fromTokens (state, false);
        tokens.removeEmptyStrings();
        const auto maximised = tokens[0].startsWithIgnoreCase ("fs");
        const int first = maximised ? 1 : 0;
        if (tokens.size() < first + 4)
            return {};
        return { { tokens[first].getIntValue(), tokens[first + 1].getIntValue(),
                   tokens[first + 2].getIntValue(), tokens[first + 3].getIntValue() }, maximised };
    }
}

juce::String WindowPlacement::describe (juce::ResizableWindow& window)
{
    if (auto* own = dynamic_cast<DocumentWindow*> (&window))
        return (own->isMaximised() ? "fs " : "") + own->getNormalBounds().toString();

    const auto state = window.getWindowStateAsString();
    if (! read (state).area.isEmpty())
        return state;
    // Never shown since it was sized: the window's own bounds are the real ones.
    return (window.isFullScreen() ? "fs " : "") + window.getBounds().toString();
}

bool WindowPlacement::isUsable (const juce::String& state)
{
    const auto area = read (state).area;
    if (area.isEmpty())
        return false;

    // Enough of the window's top edge on some display to take hold of its title bar.
    constexpr int minimumVisibleWidth = 64, titleHeight = 24;
    const auto titleStrip = area.withHeight (juce::jmin (titleHeight, area.getHeight()));
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        const auto visible = display.totalArea.getIntersection (titleStrip);
        if (visible.getWidth() >= minimumVisibleWidth && visible.getHeight() == titleStrip.getHeight())
            return true;
    }
    return false;
}

bool WindowPlacement::restore (juce::ResizableWindow& window, const juce::String& state)
{
    if (! isUsable (state))
        return false;

    if (auto* own = dynamic_cast<DocumentWindow*> (&window))
    {
        const auto stored = read (state);
        own->place (stored.area, stored.maximised);
        return true;
    }

    return window.restoreWindowStateFromString (state);
}

} // namespace deduvave

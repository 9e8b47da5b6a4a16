#include "WindowPlacement.h"

namespace deduvave
{

namespace
{
    juce::Rectangle<int> windowPlacementArea (const juce::String& state)
    {
        auto tokens = juce::StringArray::fromTokens (state, false);
        tokens.removeEmptyStrings();
        const int first = tokens[0].startsWithIgnoreCase ("fs") ? 1 : 0;
        if (tokens.size() < first + 4)
            return {};
        return { tokens[first].getIntValue(), tokens[first + 1].getIntValue(),
                 tokens[first + 2].getIntValue(), tokens[first + 3].getIntValue() };
    }
}

juce::String WindowPlacement::describe (juce::ResizableWindow& window)
{
    const auto state = window.getWindowStateAsString();
    if (! windowPlacementArea (state).isEmpty())
        return state;
    // Never shown since it was sized: the window's own bounds are the real ones.
    return (window.isFullScreen() ? "fs " : "") + window.getBounds().toString();
}

bool WindowPlacement::isUsable (const juce::String& state)
{
    const auto area = windowPlacementArea (state);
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

    // The place it returns to when no longer maximised is set first, with the window not maximised.
    const auto maximised = state.trimStart().startsWithIgnoreCase ("fs");
    const auto placeState = maximised ? state.trimStart().substring (2).trimStart() : state;
    const auto area = windowPlacementArea (placeState);

    auto* peer = window.getPeer();
    const auto frameWasKnown = peer != nullptr && static_cast<bool> (peer->getFrameSizeIfPresent());

    if (! window.restoreWindowStateFromString (placeState))
        return false;

    // The library adds the window's frame to the stored area and takes it off again. A window
    // just shown learns its frame from the window manager in between, and then loses a frame it
    // never gained: it would shrink by its frame at each reopening. Its place is right.
    peer = window.getPeer();
    if (! frameWasKnown && peer != nullptr && static_cast<bool> (peer->getFrameSizeIfPresent())
         && window.getBounds().getPosition() == area.getPosition() && window.getBounds().withPosition (area.getPosition()) != area)
    {
        window.setBounds (area);
        peer->setNonFullScreenBounds (area);
    }

    if (maximised)
        window.setFullScreen (true);

    return true;
}

} // namespace deduvave

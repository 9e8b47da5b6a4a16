/*
 * Finds and reads parts of a JUCE component tree, and builds the devices dialog, mouse events and
 * a pixel check for tests of it. The two tree walks recurse through child components and look at
 * the descendants of the root, not at the root itself.
 */
#pragma once

#include "FakeAudioDevices.h"
#include "devices/DeviceSelectorComponent.h"
#include "support/Display.h"

namespace deduvave::test
{

/** The first component of that type and name below `root`, or null. */
template <typename ComponentType>
ComponentType* findChild (juce::Component& root, const juce::String& name)
{
    // Depth first: a child is tested before its own descendants, and these before the next
    // sibling, which decides the result when several components share type and name.
    for (auto* child : root.getChildren())
    {
        if (auto* c = dynamic_cast<ComponentType*> (child); c != nullptr && child->getName() == name)
            return c;

        if (auto* found = findChild<ComponentType> (*child, name))
            return found;
    }

    return nullptr;
}

/** Every label text below `root`. */
inline juce::StringArray labelTexts (juce::Component& root)
{
    juce::StringArray texts;

    for (auto* child : root.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
            texts.add (label->getText());

        texts.addArray (labelTexts (*child));
    }

    return texts;
}

inline juce::StringArray itemTexts (juce::ComboBox& box)
{
    juce::StringArray texts;

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    return texts;
}

inline juce::MouseEvent mouseEventAt (juce::Component& c, float x, float y, int numClicks = 1)
{
    // One time and one position serve for both the event and its mouse-down, and the drag flag is
    // false, so this reads as a click in place. The position is relative to the component.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, { x, y }, now, numClicks, false);
}

/** The devices dialog as the main window builds it, at its size. */
inline std::unique_ptr<DeviceSelectorComponent> makeDialog (DeviceManager& dm)
{
    auto dialog = std::make_unique<DeviceSelectorComponent> (dm, 0, 256, 0, 256, true, true, true, false);
    dialog->setSize (500, 650);
    return dialog;
}

/** Whether every pixel of the area has the same colour. */
inline bool isUniform (const juce::Image& image, juce::Rectangle<int> area)
{
    // The top left pixel is the reference, so the area should lie inside the image: getPixelAt
    // gives transparent black outside it. An empty area counts as uniform.
    const auto first = image.getPixelAt (area.getX(), area.getY());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != first)
                return false;

    return true;
}

} // namespace deduvave::test

/*
 * A colour row that keeps a copy of the property's colour for painting its button and for starting
 * the selector. A click builds a selector and gives it to a call-out box; each change made there
 * comes back through the selector's listener to colourChosen(), which writes the property and then
 * reads it back by refresh(). Row and selector hold only safe pointers to each other, since either
 * may be deleted first.
 */
#include "inspector/ColourButtonPropertyComponent.h"

#include "inspector/PropertyRowHeight.h"

namespace deduvave
{

namespace
{
    constexpr const char* unsetColourText = "ffffffff";   // opaque white
}

/** The selector hears its own changes and passes them on while the row still exists:
    the call-out box that owns it may outlive the row. */
class ColourButtonPropertyComponent::Selector : public juce::ColourSelector,
                                                private juce::ChangeListener
{
public:
    Selector (int flags, ColourButtonPropertyComponent& rowToUse)
        : juce::ColourSelector (flags), row (&rowToUse)
    {
        // The selector listens to itself, so the link to the row lasts exactly as long as the
        // selector does, whoever owns it.
        addChangeListener (this);
    }

    ~Selector() override { removeChangeListener (this); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // The safe pointer turns null once the row is deleted; later changes are then dropped.
        if (auto* r = row.getComponent())
            r->colourChosen (getCurrentColour());
    }

    juce::Component::SafePointer<ColourButtonPropertyComponent> row;
};

ColourButtonPropertyComponent::ColourButtonPropertyComponent (WithProperties* targetToUse, const juce::String& name,
                                                              const juce::String& label, bool showAlphaChannel,
                                                              bool triggerOnMouseDown)
    : juce::PropertyComponent (label, propertyRowHeight),
      PropertyMonitor (targetToUse, name),
      showAlpha (showAlphaChannel)
{
    addAndMakeVisible (button);
    button.setTriggeredOnMouseDown (triggerOnMouseDown);
    button.onClick = [this] { showColourSelector(); };

    colour = readPropertyColour();
    refresh();
}

ColourButtonPropertyComponent::~ColourButtonPropertyComponent()
{
    // A selector left open for a row that is gone would edit nothing: close it.
    if (auto* selector = openSelector.getComponent())
        if (auto* box = selector->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
}

juce::Colour ColourButtonPropertyComponent::readPropertyColour()
{
    // The default text is parsed like a stored one, so an unset property needs no case of its own.
    return juce::Colour::fromString (target->getProperty (propertyName, juce::var (unsetColourText)).toString());
}

juce::Colour ColourButtonPropertyComponent::pressedColourFor (juce::Colour c) noexcept
{
    const auto halfwayToFull = [] (juce::uint8 channel)
    {
        // Halves the distance to 255 and drops the fraction: 100 becomes 177 (from 177.5), 0
        // becomes 127, and 255 stays 255.
        return (juce::uint8) (255.0 - (255.0 - channel) * 0.5);
    };

    // Alpha is passed through unchanged, so a translucent colour is just as translucent while
    // pressed.
    return juce::Colour (halfwayToFull (c.getRed()), halfwayToFull (c.getGreen()),
                         halfwayToFull (c.getBlue()), c.getAlpha());
}

bool ColourButtonPropertyComponent::shouldBeRefreshed()
{
    return colour.toString() != target->getProperty (propertyName).toString();
}

void ColourButtonPropertyComponent::refresh()
{
    // The colour is read before either button colour is set, as the pressed one is derived from
    // it.
    colour = readPropertyColour();
    button.setColour (juce::TextButton::buttonColourId, colour);
    button.setColour (juce::TextButton::buttonOnColourId, pressedColourFor (colour));
}

std::unique_ptr<juce::ColourSelector> ColourButtonPropertyComponent::createColourSelector()
{
    // The colour space and hue strip to pick from, above the sliders: the box is filled.
    auto flags = juce::ColourSelector::showColourAtTop | juce::ColourSelector::editableColour
               | juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace;

    if (showAlpha)
        flags |= juce::ColourSelector::showAlphaChannel;

    auto selector = std::make_unique<Selector> (flags, *this);
    selector->setName ("Colour");
    // Set without a notification, so that merely opening the selector does not write the property.
    selector->setCurrentColour (colour, juce::dontSendNotification);
    selector->setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    selector->setSize (300, 400);
    return selector;
}

void ColourButtonPropertyComponent::showColourSelector()
{
    auto selector = createColourSelector();
    // The pointer is taken before the move below hands the selector to the box. It lets the
    // destructor find that box, and becomes null by itself when the box deletes the selector.
    openSelector = selector.get();
    juce::CallOutBox::launchAsynchronously (std::move (selector), getScreenBounds(), nullptr);
}

void ColourButtonPropertyComponent::colourChosen (juce::Colour chosen)
{
    // Without the alpha slider the user could neither see nor change a translucent value, so the
    // first colour chosen makes it opaque: 80ff0000 is stored as ffff0000 if only the alpha
    // differs.
    if (! showAlpha)
        chosen = chosen.withAlpha ((juce::uint8) 255);

    target->setProperty (propertyName, chosen.toString(), true);
    // Repaints from what the target now holds, not from the colour chosen, so the button shows the
    // property even if the two differ.
    refresh();
}

} // namespace deduvave

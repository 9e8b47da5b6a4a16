/*
 * Builds one playable control of a MIDI surface from a layout item and turns it back into one on
 * demand. Playing the inner slider or button runs onPlayed and then onChanged, while setValue
 * changes it without running onPlayed. The live state is spread out: bounds sit in the component,
 * the value in the slider or button, the colour in its own field and the rest in settings, and
 * getItem gathers them. setLocked decides whether presses reach the inner control or fall through
 * to the handlers that select and move.
 */
#include "blocks/mapping/SurfaceControl.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace deduvave
{

namespace
{
    // Dims a colour for a button that is off: a component of 255 becomes 85, and the alpha stays
    // as it was.
    juce::Colour third (juce::Colour c)
    {
        const auto part = [] (juce::uint8 v) { return (juce::uint8) ((float) v * 0.33333334f); };
        return juce::Colour (part (c.getRed()), part (c.getGreen()), part (c.getBlue()), c.getAlpha());
    }

    /** The colour selector of one control; it outlives neither its call-out box nor, safely,
        the control. */
    class ControlColourSelector final : public juce::ColourSelector, private juce::ChangeListener
    {
    public:
        explicit ControlColourSelector (SurfaceControl& c)
            : juce::ColourSelector (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showAlphaChannel
                                      | juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace, 4, 7),
              control (&c)
        {
            addChangeListener (this);
        }

        ~ControlColourSelector() override { removeChangeListener (this); }

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            // The call-out box can still be open when the control is deleted; the SafePointer is
            // null by then and the colour change is dropped.
            if (control != nullptr)
                control->setColour (getCurrentColour());
        }

        juce::Component::SafePointer<SurfaceControl> control;
    };

    /** The slider of a fader or knob. A fader is played as a knob is: a drag moves its value
        from where it stood (up or right raising it, the bar's length for the whole range)
        rather than jumping to the pointer, and a click without a drag sets the value the
        pointer stands at. Its value box only shows the value: a click never opens it. */
    class SurfaceSlider final : public juce::Slider
    {
    public:
        SurfaceSlider()
        {
            setSliderSnapsToMousePosition (false);
        }

        void mouseUp (const juce::MouseEvent& e) override
        {
            // The base class finishes its own drag handling before the click sets a value. The
            // notification is sent so that a click counts as playing, just as a drag does.
            juce::Slider::mouseUp (e);
            if (isBar() && isEnabled() && e.mouseWasClicked() && ! e.mods.isPopupMenu())
                setValue (valueAt (e.getEventRelativeTo (this).position), juce::sendNotificationSync);
        }

        /** The base slider remakes its value box on every colour change, and the colours
            follow the value: the box under the pointer went at each step of a drag, and each
            step then counted as a new press. The box there takes the colours instead. */
        void colourChanged() override
        {
            for (auto* child : getChildren())
                if (auto* box = dynamic_cast<juce::Label*> (child))
                {
                    box->setColour (juce::Label::textColourId, findColour (juce::Slider::textBoxTextColourId));
                    box->setColour (juce::Label::backgroundColourId, findColour (juce::Slider::textBoxBackgroundColourId));
                    box->setColour (juce::Label::outlineColourId, findColour (juce::Slider::textBoxOutlineColourId));
                }
            repaint();
        }

        void resized() override
        {
            juce::Slider::resized();
            if (isBar())
            {
                const auto track = getLookAndFeel().getSliderLayout (*this).sliderBounds;
                // The sensitivity is the number of pixels for the whole range, so it has to be
                // renewed whenever the bar changes size. The lower limit of 1 covers a bar that
                // has no length yet.
                setMouseDragSensitivity (juce::jmax (1, isHorizontal() ? track.getWidth() : track.getHeight()));
            }
        }

    private:
        double valueAt (juce::Point<float> p)
        {
            const auto track = getLookAndFeel().getSliderLayout (*this).sliderBounds.toFloat();
            // Screen y grows downwards, so the vertical case is inverted: on a track 100 high, a
            // pointer 25 below the top gives 0.75. With a range of 0 to 127 that is 95.25, which
            // the slider's step of 1 turns into 95.
            const auto along = isHorizontal() ? (p.x - track.getX()) / juce::jmax (1.0f, track.getWidth())
                                              : 1.0f - (p.y - track.getY()) / juce::jmax (1.0f, track.getHeight());
            return snapValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, (double) along)), notDragging);
        }
    };
}

SurfaceControl::SurfaceControl (const LayoutItem& item, juce::ComponentDragger& d)
    : settings (item), colour (item.c), dragger (d)
{
    constrainer.setMinimumOnscreenAmounts (0x10000, 0x10000, 0x10000, 0x10000);   // wholly inside

    if (item.t == LayoutItem::fader || item.t == LayoutItem::knob)
    {
        slider = std::make_unique<SurfaceSlider>();
        slider->setWantsKeyboardFocus (true);
        // The range must be in place before setValue below, because a slider confines its value to
        // its range and JUCE's default is 0 to 10.
        applyRange();
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, true, 60, 20);
        if (item.t == LayoutItem::knob)
        {
            slider->setSliderStyle (juce::Slider::RotaryHorizontalDrag);
            slider->setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
            slider->setColour (juce::Slider::rotarySliderFillColourId, colour);
        }
        else
        {
            slider->setSliderStyle (juce::Slider::LinearBarVertical);
            slider->setColour (juce::Slider::textBoxTextColourId, colour.contrasting (0.55f));
        }
        slider->onValueChange = [this]
        {
            updateSliderColours();
            if (onPlayed)
                onPlayed (*this);
            changed();
        };
        addAndMakeVisible (*slider);
    }
    else if (item.isButton())
    {
        button = std::make_unique<juce::TextButton>();
        button->setColour (juce::TextButton::buttonColourId, third (colour));
        button->setColour (juce::TextButton::buttonOnColourId, colour);
        button->setClickingTogglesState (item.t == LayoutItem::toggleButton);
        button->setTriggeredOnMouseDown (true);
        // A toggle button has already flipped its state when onClick runs, so getValue gives the
        // new value to onPlayed.
        button->onClick = [this]
        {
            if (onPlayed)
                onPlayed (*this);
            changed();
        };
        addAndMakeVisible (*button);
    }

    // The handle is added after the inner control so that it lies on top of it, and it stays
    // hidden until the control is unlocked.
    addChildComponent (handle);
    // onChanged is still empty during construction, so the changed() calls that these steps make
    // reach nobody.
    setValue (item.v);
    setBounds (item.x, item.y, item.w, item.h);
    setLocked (true);
}

SurfaceControl::~SurfaceControl() = default;

LayoutItem SurfaceControl::getItem() const
{
    auto item = settings;
    item.x = getX();
    item.y = getY();
    item.w = getWidth();
    item.h = getHeight();
    item.c = colour.getARGB();
    item.v = getValue();
    return item;
}

// The type has a lower limit alone: 5 becomes 8, while 11 stays 11. The channel on the next line
// counts from 0, unlike the 1 to 16 of a recall entry.
void SurfaceControl::setType (int s)         { settings.s = s > 8 ? s : 8; changed(); }
void SurfaceControl::setChannel (int ch)     { settings.ch = juce::jlimit (0, 15, ch); changed(); }
void SurfaceControl::setNumber (int cc)      { settings.cc = juce::jlimit (0, 127, cc); changed(); }

bool SurfaceControl::setMinimum (int minv)
{
    // The comparison uses the number as requested, and the clamp comes afterwards: with a maximum
    // of 100, a request for 100 is refused. The current minimum is refused too, so an unchanged
    // number causes no onChanged.
    if (minv == settings.minv || minv >= settings.maxv)
        return false;
    settings.minv = juce::jlimit (0, 127, minv);
    applyRange();
    changed();
    return true;
}

bool SurfaceControl::setMaximum (int maxv)
{
    if (maxv == settings.maxv || maxv <= settings.minv)
        return false;
    settings.maxv = juce::jlimit (0, 127, maxv);
    // The slider pulls its value inside the new range first, so the item reported by changed()
    // carries the value that results.
    applyRange();
    changed();
    return true;
}

void SurfaceControl::setLabel (const juce::String& label)
{
    settings.label = label;
    repaint();
    changed();
}

void SurfaceControl::setShowLabel (bool show)
{
    showLabel = show;
    repaint();
}

void SurfaceControl::setShowValue (bool show)
{
    showValue = show;
    if (slider != nullptr)
        slider->setTextBoxStyle (show ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox, true, 60, 20);
}

void SurfaceControl::setColour (juce::Colour c)
{
    colour = c;
    if (button != nullptr)
    {
        button->setColour (juce::TextButton::buttonColourId, third (c));
        button->setColour (juce::TextButton::buttonOnColourId, c);
    }
    else if (slider != nullptr)
    {
        slider->setColour (juce::Slider::rotarySliderFillColourId, c);
        if (settings.t == LayoutItem::fader)
            slider->setColour (juce::Slider::textBoxTextColourId, c.contrasting (0.55f));
        // The track colour depends on the value as well as on the colour field, which is why the
        // field is set at the top and the track is worked out here.
        updateSliderColours();
    }
    repaint();
    changed();
}

void SurfaceControl::applyRange()
{
    // The end is kept above the start even when the limits meet or cross: 64 and 64 give 64 to 65,
    // and 100 and 20 give 100 to 101.
    if (slider != nullptr)
        slider->setRange ((double) settings.minv, (double) juce::jmax (settings.minv, settings.maxv) + (settings.maxv > settings.minv ? 0.0 : 1.0), 1.0);
}

void SurfaceControl::setValue (int value)
{
    if (value == remembered)
        return;
    if (slider != nullptr)
    {
        slider->setValue ((double) value, juce::dontSendNotification);
        // Without a notification onValueChange does not run, so the colours have to be refreshed
        // by hand.
        updateSliderColours();
    }
    else if (button != nullptr)
    {
        // The button lights up for exactly the maximum: with a maximum of 100, both 50 and 127
        // show it as off.
        button->setToggleState (value == settings.maxv, juce::dontSendNotification);
    }
    remembered = value;
    changed();
}

int SurfaceControl::getValue() const
{
    if (slider != nullptr)
        return ((int) slider->getValue()) & 0xff;
    // A momentary button reports its maximum whatever its state, since a press is what plays it. A
    // toggle button reports the maximum when on and the minimum when off.
    if (button != nullptr)
        return settings.t == LayoutItem::momentaryButton || button->getToggleState() ? settings.maxv : settings.minv;
    // A control of unknown kind has neither slider nor button and gives back the last value set,
    // or 0 while that is still the initial -1.
    return juce::jmax (0, remembered);
}

void SurfaceControl::updateSliderColours()
{
    if (slider == nullptr)
        return;
    // Fuller and brighter as the value rises; a range of no width counts as full.
    const auto range = slider->getRange();
    const auto p = range.getLength() > 0.0 ? (float) ((slider->getValue() - range.getStart()) / range.getLength()) : 1.0f;
    // At the bottom of the range saturation is multiplied by 0.7 and brightness by 0.5; at the top
    // both factors are 1 and the colour shows unchanged.
    auto track = colour.withMultipliedSaturation (0.3f * p + 0.7f).withMultipliedBrightness (0.5f * p + 0.5f);
    slider->setColour (juce::Slider::trackColourId, track);
    if (settings.t == LayoutItem::fader)   // a knob's value stays white below it
        slider->setColour (juce::Slider::textBoxTextColourId, track.contrasting (0.55f));
}

void SurfaceControl::setLocked (bool shouldBeLocked)
{
    locked = shouldBeLocked;
    selected = selected && ! locked;
    for (auto* inner : std::initializer_list<juce::Component*> { slider.get(), button.get() })
        if (inner != nullptr)
            inner->setInterceptsMouseClicks (locked, false);
    handle.setVisible (! locked);
    repaint();
}

void SurfaceControl::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected && ! locked;
    repaint();
}

int SurfaceControl::snap (int c) noexcept
{
    // The double modulo keeps the remainder from going negative: for -3 it is 5, so down is -8 and
    // the result is 2. For 21 the remainder is 5 and the result 18, which snaps to itself again.
    const int down = c - (((c % gridStep) + gridStep) % gridStep);
    return down <= 0 ? 2 : down + 2;
}

void SurfaceControl::paint (juce::Graphics& g)
{
    if (! locked)
    {
        g.setColour (selected ? juce::Colours::white : juce::Colours::grey.withAlpha ((juce::uint8) 0x7f));
        g.drawRect (getLocalBounds());
    }
}

void SurfaceControl::paintOverChildren (juce::Graphics& g)
{
    // The inner control fills the whole bounds and would hide the frame, so it is drawn again on
    // top.
    paint (g);
    if (! showLabel)
        return;

    g.setFont (12.0f);
    if (slider != nullptr)
        g.setColour (slider->findColour (juce::Slider::textBoxTextColourId));
    else
        g.setColour ((button != nullptr && button->getToggleState() ? colour : third (colour)).contrasting (0.77f));
    // A slider gives up the 20 pixels of its value box, so a height of 100 leaves 76 for the label
    // and a button leaves 96. The inner limit of 4 stops very low controls from giving a negative
    // height.
    const int height = juce::jmax (4, getHeight() - (slider != nullptr ? 20 : 0)) - 4;
    g.drawFittedText (settings.label, 0, 0, getWidth(), height, juce::Justification::centred, 1, 0.0f);
}

void SurfaceControl::resized()
{
    for (auto* inner : std::initializer_list<juce::Component*> { slider.get(), button.get() })
        if (inner != nullptr)
            inner->setBounds (getLocalBounds());
    handle.setBounds (getWidth() - handleSize, getHeight() - handleSize, handleSize, handleSize);

    // A fader follows its shape: wider than high makes it horizontal, and a square one stays
    // vertical.
    if (slider != nullptr && settings.t == LayoutItem::fader)
        slider->setSliderStyle (getWidth() > getHeight() ? juce::Slider::LinearBar : juce::Slider::LinearBarVertical);
    changed();
}

void SurfaceControl::mouseDown (const juce::MouseEvent& e)
{
    // This test comes before the lock test so that the colour can be chosen in play mode too.
    if (e.mods.isPopupMenu())
    {
        showColourSelector();
        return;
    }
    if (locked)
        return;
    if (onSelected)
        onSelected (*this);
    toFront (false);
    dragger.startDraggingComponent (this, e);
}

void SurfaceControl::mouseDrag (const juce::MouseEvent& e)
{
    if (locked || e.mods.isPopupMenu())
        return;
    // The dragger measures from the pointer to the component as it stands now, so small movements
    // that the snap takes back are not lost for the next step.
    dragger.dragComponent (this, e, &constrainer);
    if (gridOn())
        setTopLeftPosition (snap (getX()), snap (getY()));
    // A move without a change of size does not run resized, so the new position is reported here.
    changed();
}

void SurfaceControl::Handle::mouseDown (const juce::MouseEvent&)
{
    // Drag distances count from the press, so they have to be added to the size at that moment;
    // adding them to the current size would make it run away.
    startWidth = control.getWidth();
    startHeight = control.getHeight();
}

void SurfaceControl::Handle::mouseDrag (const juce::MouseEvent& e)
{
    int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
    if (control.gridOn())
    {
        // Division truncates towards zero, so 13 becomes 8 and -13 becomes -8. It is the change
        // that is snapped, not the size: a width of 50 becomes 58.
        dx = dx / gridStep * gridStep;
        dy = dy / gridStep * gridStep;
    }
    const auto side = [] (int size) { return size <= gridStep ? gridStep : size; };
    control.setSize (side (startWidth + dx), side (startHeight + dy));
}

void SurfaceControl::showColourSelector()
{
    auto selector = std::make_unique<ControlColourSelector> (*this);
    selector->setName ("Colour");
    // Setting the starting colour without a notification keeps the mere opening of the box from
    // counting as a change.
    selector->setCurrentColour (colour, juce::dontSendNotification);
    selector->setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    selector->setSize (300, 400);
    // The call returns at once and the box takes ownership of the selector. With no parent
    // component given, the area is in screen coordinates.
    juce::CallOutBox::launchAsynchronously (std::move (selector), getScreenBounds(), nullptr);
}

} // namespace deduvave

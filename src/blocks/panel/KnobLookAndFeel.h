#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** The look of the drawn rotary knobs: a ring of two arcs (the dim track, the value in the
    slider's track colour), a pointer and a centre disc, all in shades of that colour. The dim
    track is moved, where it would not, until it stands out from what lies behind the knob
    (CustomLookAndFeel::backdropOf).

    One instance for the whole application: the shared looks create it at start-up and release it
    at shut-down (create / releaseSharedInstance, counted); getInstance() also makes it when
    nothing did (tests, tools). Sliders set it with setLookAndFeel and never delete it; every
    slider using it must be gone before it is released. Message thread. */
class KnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KnobLookAndFeel();

    static KnobLookAndFeel* getInstance();
    static void create();
    static void releaseSharedInstance();

    static KnobLookAndFeel* instance;
    static int usages;

    /** The geometry of one knob, as drawRotarySlider lays it out. */
    struct Geometry
    {
        float radius, centreX, centreY;
        juce::Rectangle<float> ring;   // the square the arcs fill
        float holeProportion;          // the inner hole's diameter over the square's side
    };

    static Geometry geometryFor (int x, int y, int width, int height) noexcept;

    /** The colour of the track, pointer and disc: the track colour halved, alpha 0x7f. */
    static juce::Colour dimColourOf (juce::Colour track) noexcept;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLookAndFeel)
};

} // namespace deduvave

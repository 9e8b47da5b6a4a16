#pragma once

#include "blocks/mapping/LayoutItem.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace deduvave
{

/** One control of a MIDI Controller surface, built from its item: a fader or knob (a slider),
    a momentary or toggle button, or an empty frame for an unknown kind.

    Locked (play mode), the inner control takes the mouse and playing it calls onPlayed. Unlocked
    (edit mode), a press selects the control and a drag moves it (snapped to the grid when the
    surface asks), the corner handle resizes it, and a right click (in either mode) chooses its
    colour. Every change of its bounds, value, colour or settings calls onChanged, so that the
    block's item follows.

    Message thread. */
class SurfaceControl final : public juce::Component
{
public:
    static constexpr int gridStep = 8, handleSize = 12;

    SurfaceControl (const LayoutItem& item, juce::ComponentDragger& dragger);
    ~SurfaceControl() override;

    /** The item as the control stands now (bounds, value, colour, settings; same uuid). */
    LayoutItem getItem() const;
    const juce::Uuid& getUuid() const noexcept { return settings.uuid; }

    /** The editor's property row edits these; each calls onChanged. */
    void setType (int s);
    void setChannel (int ch);
    void setNumber (int cc);
    /** False (and nothing changes) when the minimum is not below the maximum. */
    bool setMinimum (int minv);
    bool setMaximum (int maxv);
    void setLabel (const juce::String& label);
    void setShowLabel (bool show);
    void setShowValue (bool show);
    bool getShowLabel() const noexcept { return showLabel; }
    bool getShowValue() const noexcept { return showValue; }
    void setColour (juce::Colour colour);

    /** A value from outside (incoming MIDI): shown without sending anything. */
    void setValue (int value);
    /** The value the control stands at. */
    int getValue() const;

    void setLocked (bool shouldBeLocked);
    bool isLocked() const noexcept { return locked; }
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    /** Opens the colour selector next to the control. */
    void showColourSelector();

    /** Snaps a coordinate to the grid: c - (c mod 8) + 2, at least 2. */
    static int snap (int c) noexcept;

    juce::Slider* getSlider() noexcept       { return slider.get(); }
    juce::TextButton* getButton() noexcept   { return button.get(); }
    juce::Component& getHandle() noexcept    { return handle; }

    std::function<void (SurfaceControl&)> onChanged, onPlayed, onSelected;
    /** True when the surface snaps to its grid. */
    std::function<bool()> useGrid;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    /** The bottom-right corner handle. */
    class Handle final : public juce::Component
    {
    public:
        explicit Handle (SurfaceControl& c) : control (c) {}
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0xb3)); }
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;

    private:
        SurfaceControl& control;
        int startWidth = 0, startHeight = 0;
    };

    void updateSliderColours();
    void applyRange();
    void changed() { if (onChanged) onChanged (*this); }
    bool gridOn() const { return useGrid == nullptr || useGrid(); }

    LayoutItem settings;
    juce::Colour colour;
    juce::ComponentDragger& dragger;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<juce::TextButton> button;
    Handle handle { *this };
    int remembered = -1;
    bool locked = true, selected = false, showLabel = true, showValue = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SurfaceControl)
};

} // namespace deduvave

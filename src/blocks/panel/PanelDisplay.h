#pragma once

#include "blocks/panel/PanelBlock.h"

#include <atomic>

namespace deduvave
{

/** "Display": the read-out of the user panels. Shows the user's text, the last number that
    arrived at its input and the block's note, over a background colour, an optional built-in
    picture (centred, stretched, tiled or filling) and a mask colour. No output; sends nothing.

    Threads. Every audio block sets the value to the input's held last value; only a change sets
    "Value", which reaches the message thread through the property set's preallocated queue.
    The value is an atomic; everything else is message-thread state. */
class PanelDisplay final : public BlockType<PanelDisplay, PanelBlock>
{
public:
    static constexpr const char* typeName = "Display";
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 960;

    struct Names
    {
        static const juce::String text, value, image, imageFill, imageOpacity, tileScale, colour,
                                  maskColour, textColour, fontSize, showText, showNote, showValue, note;
    };

    enum Fill { centred = 0, stretch = 1, tile = 2, fill = 3 };

    static constexpr float minFontSize = 5.0f, maxFontSize = 100.0f;

    PanelDisplay();
    ~PanelDisplay() override;

    /** Stores the value and sets "Value" when it changed (a NaN always counts as a change). Any thread. */
    void setValue (double value) noexcept;
    double getCurrentValue() const noexcept   { return currentValue.load (std::memory_order_acquire); }

    /** The shown value's text: six significant digits, no trailing zeros, the exponent form
        below 1e-4 and from 1e6 on, a point whatever the locale. */
    static juce::String valueText (double value);

    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&) override;
    void onPortDisconnected (int index, bool isInput, SignalType type) override;

    void onPropertySet (const juce::String& name, const juce::var& value) override;
    /** "Text", the read-only "Value", then the look rows (the picture, its fitting, colours,
        font size, what shows): the same rows whether the editor or the Properties page shows them. */
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    juce::AudioProcessorEditor* createEditor() override;

    // Caches of the look properties (message thread).
    float fontSize = 10.0f;
    juce::Colour colour, textColour, maskColour;
    juce::String text;

    juce::Value showText, showValue, showNote, image, imageFill;

private:
    template <typename FloatType>
    void process (juce::AudioBuffer<FloatType>&, MidiBuffers&, ValueBuffers&);

    std::atomic<double> currentValue { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelDisplay)
};

} // namespace deduvave

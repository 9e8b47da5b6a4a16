/*
 * Keeps the number and the look settings that the display's editor draws. In each audio block
 * process() takes the input's last value to setValue(), which stores it in an atomic and sets the
 * "Value" property only on a change. onPropertySet() then turns properties into the plain members
 * (colours, text, font size) that the editor reads. Those members must be up to date before the
 * editor reacts to the same change, because it reads them rather than the value it is handed.
 */
#include "blocks/panel/PanelDisplay.h"
#include "blocks/panel/PanelDisplayEditor.h"

#include "inspector/PropertyListBuilder.h"
#include "inspector/BooleanPropertyComponent.h"
#include "inspector/ChoicePropertyComponent.h"
#include "inspector/ColourButtonPropertyComponent.h"
#include "inspector/NumericalPropertyComponent.h"
#include "inspector/SliderPropertyComponent.h"
#include "inspector/TextPropertyComponent.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace deduvave
{

// These strings are built during static initialisation, so a PanelDisplay must not be constructed
// by another file's static object, which might run before them.
const juce::String PanelDisplay::Names::text { "Text" };
const juce::String PanelDisplay::Names::value { "Value" };
const juce::String PanelDisplay::Names::image { "Image" };
const juce::String PanelDisplay::Names::imageFill { "ImageFill" };
const juce::String PanelDisplay::Names::imageOpacity { "ImageOpacity" };
const juce::String PanelDisplay::Names::tileScale { "TileScale" };
const juce::String PanelDisplay::Names::colour { "Colour" };
const juce::String PanelDisplay::Names::maskColour { "MaskColour" };
const juce::String PanelDisplay::Names::textColour { "TextColour" };
const juce::String PanelDisplay::Names::fontSize { "FontSize" };
const juce::String PanelDisplay::Names::showText { "ShowText" };
const juce::String PanelDisplay::Names::showNote { "ShowNote" };
const juce::String PanelDisplay::Names::showValue { "ShowValue" };
const juce::String PanelDisplay::Names::note { "Note" };

PanelDisplay::PanelDisplay()
    : BlockType (typeName, 1, 0, { "Value Input" }, {}, { "Value" }, {})
{
    attachVar (Names::showText, showText);
    attachVar (Names::showValue, showValue);
    attachVar (Names::showNote, showNote);
    attachVar (Names::image, image);
    attachVar (Names::imageFill, imageFill);

    setProperty (Names::text, juce::String(), false);
    setProperty (Names::value, 0, false);
    setProperty (Names::image, defaultFace(), false);
    // Stored as an int, to match the numbers of the choice row and the casts in the editor.
    setProperty (Names::imageFill, (int) centred, false);
    setProperty (Names::imageOpacity, 1.0, false);
    setProperty (Names::tileScale, 1.0, false);
    // unchosenColour marks a colour nobody has picked yet. PanelDisplayEditor's constructor looks
    // for this mark in both colours and replaces the text's with a readable one.
    setProperty (Names::colour, unchosenColour, false);
    // Zero alpha, so the mask hides nothing until the user picks a colour.
    setProperty (Names::maskColour, colourText (juce::Colours::transparentWhite), true);
    setProperty (Names::textColour, unchosenColour, false);
    // Equal to the initial value of the fontSize member, so property and cache agree from the
    // start.
    setProperty (Names::fontSize, 10, false);
    setProperty (Names::showText, true, false);
    setProperty (Names::showNote, false, false);
    setProperty (Names::showValue, true, false);
}

PanelDisplay::~PanelDisplay() = default;

juce::AudioProcessorEditor* PanelDisplay::createEditor()
{
    return new PanelDisplayEditor (*this);
}

//==============================================================================
void PanelDisplay::setValue (double v) noexcept
{
    // A steady 64 is stored and announced once; later blocks stop at the comparison. A NaN differs
    // even from itself, so it passes in each block that brings one.
    const auto current = getCurrentValue();
    if (v == current && ! std::isnan (v))
        return;

    // The atomic is written before the property, because the editor's refreshLabel() reads
    // getCurrentValue() when it hears of "Value" and would otherwise show the old number.
    currentValue.store (v, std::memory_order_release);
    setProperty (Names::value, v, true);   // from the audio thread: the property set's queue
}

juce::String PanelDisplay::valueText (double v)
{
    // The classic locale has to be set before the number is written. 127.0 gives "127", 0.1 gives
    // "0.1", 1234567 gives "1.23457e+06" and 0.00001 gives "1e-05".
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << v;   // the default float form: six significant digits, %g rules
    return out.str();
}

template <typename FloatType>
void PanelDisplay::process (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    // Only the held last value is read afterwards, so several events in one block make at most one
    // change of "Value".
    takeInputs (audio, midi, values);

    // The input's held last value, every block: a steady one costs nothing (no change, no message).
    if (getLastValues().size() > 0)
        setValue (getLastValues().getUnchecked (0));

    clearStagedValues();
}

// Panels carry no audio: both precisions run the same steps.
void PanelDisplay::processBlockInternal (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v)  { process (a, m, v); }
void PanelDisplay::processBlockInternal (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v) { process (a, m, v); }

void PanelDisplay::onPortDisconnected (int index, bool isInput, SignalType type)
{
    InternalPlugin::onPortDisconnected (index, isInput, type);

    // An unplugged value input shows 0 instead of the last number received; if it is 0 already,
    // setValue() does nothing.
    if (index == 0 && isInput && type == valueSignal)
        setValue (0.0);
}

//==============================================================================
void PanelDisplay::onPropertySet (const juce::String& name, const juce::var& v)
{
    if (name == Names::value)
    {
        // Brings the atomic in step when the property is set directly and not through setValue().
        currentValue.store ((double) v, std::memory_order_release);
    }
    else if (name == Names::text)
    {
        text = v.toString();
    }
    else if (name == Names::colour)
    {
        // Decoded once here, so that painting does not parse the colour's text each time.
        colour = juce::Colour::fromString (v.toString());
    }
    else if (name == Names::textColour)
    {
        textColour = juce::Colour::fromString (v.toString());
    }
    else if (name == Names::maskColour)
    {
        maskColour = juce::Colour::fromString (v.toString());
    }
    else if (name == Names::note)
    {
        // A note is usually written after the editor opened, when the editor does not yet
        // listen to that name: tell it here.
        if (auto* editor = dynamic_cast<PanelDisplayEditor*> (getActiveEditor()))
            editor->refreshLabel();
    }
    else if (name == Names::fontSize)
    {
        // The size is held to 5 to 100: 3 becomes 5, 200 becomes 100 and a NaN becomes 100. A
        // corrected size is set as the property and cached when that set arrives here, where g
        // equals f and the correction ends. Both sides are compared as floats, so a size such as
        // 12.3 is not taken for a corrected one merely because of rounding.
        const auto f = (float) (double) v;
        const auto g = std::isnan (f) ? maxFontSize : juce::jmax (minFontSize, juce::jmin (maxFontSize, f));
        if (g != f)
            setProperty (Names::fontSize, (double) g, true);
        else
            fontSize = f;
    }
}

void PanelDisplay::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    // Without a target the rows work on the block itself.
    auto* rows = target != nullptr ? target : this;
    builder.add (new TextPropertyComponent (rows, Names::text, Names::text, 128, false, true));
    builder.add (new NumericalPropertyComponent (rows, Names::value, Names::value, false));

    builder.add (imageRow (image, rows, Names::image, "Image", AssetsStore::Background));
    // The numbers are those of the Fill enum, so names and numbers must keep the same order.
    builder.add (new ChoicePropertyComponent (imageFill, rows, Names::imageFill, "Img fitting",
                                              { "Centered", "Stretch", "Tile", "Fill" }, { 0, 1, 2, 3 }));
    builder.add (new SliderPropertyComponent (rows, Names::imageOpacity, "Img opacity", 0.0, 1.0, 0.0, false, true));
    // Small scales can bring a tile below one pixel; the editor's regenerateTile() rounds that up
    // to 1.
    builder.add (new SliderPropertyComponent (rows, Names::tileScale, "Tile scale", 0.01, 4.0, (double) 0.01f, false, false));
    builder.add (new ColourButtonPropertyComponent (rows, Names::colour, "Back Colour", true, true));
    builder.add (new ColourButtonPropertyComponent (rows, Names::maskColour, "Mask colour", true, true));
    builder.add (new ColourButtonPropertyComponent (rows, Names::textColour, "Text colour", true, true));
    builder.add (new NumericalPropertyComponent (rows, Names::fontSize, "Font size", true));
    builder.add (new BooleanPropertyComponent (showText, rows, Names::showText, "Show text"));
    builder.add (new BooleanPropertyComponent (showNote, rows, Names::showNote, "Show note"));
    builder.add (new BooleanPropertyComponent (showValue, rows, Names::showValue, "Show value"));
    PropertyComponentsUpdater::init (builder.getMonitors());
}

} // namespace deduvave

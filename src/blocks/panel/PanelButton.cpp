/*
 * Runs a button that holds one number and sends it from a value output. Input events, an Alt-press
 * and property changes meet in setValue, which stores the number and raises pendingOutputs; the
 * next audio block turns that count into output events. Properties are the shown and saved side,
 * and onPropertySet copies them into the atomics that processing reads. directSet tells a set made
 * on the message thread from one arriving late through the queue, and restoringRange suspends the
 * check of Low against High while a saved pair goes in.
 */
#include "blocks/panel/PanelButton.h"
#include "blocks/panel/PanelButtonEditor.h"

#include "formats/BlockStateFormat.h"
#include "engine/block/CustomActions.h"
#include "engine/events/EventCapacity.h"
#include "inspector/PropertyListBuilder.h"
#include "engine/threads/ThreadChecks.h"
#include "engine/properties/NodeProperties.h"
#include "inspector/BooleanPropertyComponent.h"
#include "inspector/ChoicePropertyComponent.h"
#include "inspector/ColourButtonPropertyComponent.h"
#include "inspector/NumericalPropertyComponent.h"

#include <cmath>

namespace deduvave
{

// These names are also the keys of the saved state: setStateInformation looks up Low and High by
// them, so a renamed one no longer matches saved projects.
const juce::String PanelButton::Names::value { "Value" };
const juce::String PanelButton::Names::low { "Low" };
const juce::String PanelButton::Names::high { "High" };
const juce::String PanelButton::Names::mode { "Mode" };
const juce::String PanelButton::Names::touchable { "Touchable" };
const juce::String PanelButton::Names::faceStyle { "FaceStyle" };
const juce::String PanelButton::Names::colour { "Colour" };
const juce::String PanelButton::Names::showLabel { "ShowLabel" };
const juce::String PanelButton::Names::showValue { "ShowValue" };
const juce::String PanelButton::Names::displayName { NodeProperties::displayName };

namespace
{
    /** The canvas companion: the label shows the "Value" property's text; Alt-press presses. */
    class PanelButtonCustomActions : public InternalPlugin::CustomActions
    {
    public:
        explicit PanelButtonCustomActions (PanelButton& button)
            : CustomActions (button)
        {
            labelHook = [&button] { return button.getProperty (PanelButton::Names::value).toString(); };
            mouseDownHook = [&button] (const BlockGesture&) { button.altPress(); };
        }
    };

    // NaN differs from everything, itself included, so setting it always counts as a change.
    bool buttonValueDiffers (double a, double b) noexcept
    {
        return a != b || std::isnan (a) || std::isnan (b);
    }
}

PanelButton::PanelButton()
    : BlockType (typeName, 1, 1, { "Value Input" }, { "Value Output" }, { "ValueIn" }, { "ValueOut" })
{
    replaceCustomActions (std::make_unique<PanelButtonCustomActions> (*this));

    attachVar (Names::mode, mode);
    attachVar (Names::showLabel, showLabel);
    attachVar (Names::showValue, showValue);
    attachVar (Names::touchable, touchable);
    attachVar (Names::faceStyle, faceStyle);

    // The range goes in before the value, because onPropertySet judges a value against the limits
    // in force. High precedes Low, so that Low is checked against the new High.
    setProperty (Names::high, 127, false);
    setProperty (Names::low, 0, false);
    setProperty (Names::value, 0, false);
    setProperty (Names::mode, (int) momentary, true);
    setProperty (Names::touchable, true, true);
    setProperty (Names::faceStyle, defaultFace(), false);
    setProperty (Names::colour, unchosenColour, false);
    setProperty (Names::showLabel, true, false);
    setProperty (Names::showValue, false, false);
}

PanelButton::~PanelButton() = default;

juce::AudioProcessorEditor* PanelButton::createEditor()
{
    return new PanelButtonEditor (*this);
}

//==============================================================================
void PanelButton::setValue (double v, bool send) noexcept
{
    // Compared before the store below, which would make the two equal.
    const bool changed = buttonValueDiffers (v, getCurrentValue());

    if (changed)
    {
        getCustomActions().refreshLabel();
        // Stored before the property is set: on the message thread setProperty leads back through
        // onPropertySet, and for a value at or beyond a limit into setValue again. That inner call
        // must find the value unchanged, or it would recurse.
        currentValue.store (v, std::memory_order_release);
        setProperty (Names::value, v, true);   // from the audio thread: the property set's queue
    }

    // A change is sent whatever the flag says; the flag adds a send for a repeat. Setting 127 over
    // 127 sends once more with it and nothing without it.
    if (send || changed)
        pendingOutputs.fetch_add (1, std::memory_order_acq_rel);
}

void PanelButton::altPress() noexcept
{
    setValue (getHigh(), true);
    requestRelease();
}

template <typename FloatType>
void PanelButton::process (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    takeInputs (audio, midi, values);

    if (auto* input = internalValueBuffers[0])
    {
        const auto lo = getLow(), hi = getHigh();
        const auto m = modeCache.load (std::memory_order_relaxed);

        for (int k = 0; k < input->getNumEvents(); ++k)
        {
            const auto x = input->getValue (k);
            // Only events at or beyond a limit act: with Low 0 and High 127, a 64 is ignored.
            if (x > lo && x < hi)
                continue;

            if (m == momentary)
            {
                if (x > lo)
                    setValue (hi, true);
            }
            else
            {
                // The side of the range picks the value, not the event's own number: with 0 and
                // 127, -3 sets 0 and 200 sets 127.
                setValue (x <= lo ? lo : hi, true);
            }
        }
    }

    ValueBuffer* out = values.size() > 0 ? values.getUnchecked (0) : nullptr;

    // Every send asked for since the last block leaves now, as the latest value, at step times.
    // Beyond the output's room the rest is refused (the buffer counts what it drops).
    const auto sends = pendingOutputs.exchange (0, std::memory_order_acq_rel);
    // The exchange took the whole count in one step, so a send that another thread asks for from
    // here on waits for the next block.
    if (out != nullptr && sends > 0)
    {
        const auto v = getCurrentValue();
        const auto room = std::min (sends, EventCapacity::valueDoubles / 2);
        // Starts after whatever the output already holds: with a last event at 4, three sends go
        // at 5, 6 and 7.
        auto time = stepTime (*out);
        for (int k = 0; k < room; ++k, time += 1.0)
            out->addEvent (v, time);
    }

    // Handled after the sends, so that a press and release falling within one block still give two
    // events: High leaves in this block, and the change to Low raises the count for the next.
    // Several requests collapse into one release.
    if (releaseRequests.exchange (0, std::memory_order_acq_rel) > 0)
        setValue (getLow(), false);

    for (auto* staged : internalValueBuffers)
        staged->clearQuick();
}

// Panels carry no audio: both precisions run the same steps.
void PanelButton::processBlockInternal (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v)  { process (a, m, v); }
void PanelButton::processBlockInternal (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v) { process (a, m, v); }

void PanelButton::onPortConnected (int index, bool isInput, SignalType type)
{
    InternalPlugin::onPortConnected (index, isInput, type);

    // A new wire from the output hears the current value in the next audio block.
    if (index == 0 && ! isInput && type == valueSignal)
        pendingOutputs.fetch_add (1, std::memory_order_acq_rel);
}

//==============================================================================
void PanelButton::setProperty (const juce::String& name, const juce::var& value, bool notify)
{
    // directSet is a plain member, so other threads pass straight through without touching it.
    if (! ThreadChecks::isMessageThread())
        return BlockType::setProperty (name, value, notify);

    // The setter puts back the previous value, not false, so a nested set, such as one from
    // writeBack, leaves the flag up for the outer one.
    const juce::ScopedValueSetter<bool> direct (directSet, true);
    BlockType::setProperty (name, value, notify);
}

// Puts the limit in force back into a property whose new number was refused, so that the two
// agree. This enters onPropertySet again: with limits 0 and 127, a Low of 200 is refused, 0 is
// written back, and 0 passes the check, which ends the round.
void PanelButton::writeBack (const juce::String& name, double value)
{
    setProperty (name, value, true);
}

void PanelButton::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == Names::value)
    {
        const auto x = (double) value;

        // A change the audio thread made arrives late, through the queue: its value was already
        // in force and sent, and a newer one may have replaced it. Show, never resend.
        if (! directSet)
        {
            getCustomActions().refreshLabel();
            return;
        }

        // On false nothing below runs, and the current value stays as it was.
        if (! BlockStateFormat::keepFinite (*this, name, value, getCurrentValue()))
            return;

        // A value strictly inside the range is only stored and shown. One at or beyond a limit
        // goes through setValue and is sent if it changed: with 0 and 127, setting 64 stays silent
        // and setting 127 goes out.
        if (x > getLow() && x < getHigh())
        {
            currentValue.store (x, std::memory_order_release);
            getCustomActions().refreshLabel();
        }
        else
        {
            setValue (x, false);
        }
    }
    else if (name == Names::low)
    {
        const auto x = (double) value;
        if (! BlockStateFormat::keepFinite (*this, name, value, getLow()))
            return;
        // Low must stay strictly below High, so an equal number is refused too. During a restore
        // setStateInformation has already checked the pair.
        if (restoringRange || x < getHigh())
            low.store (x, std::memory_order_relaxed);
        else
            writeBack (Names::low, getLow());
    }
    else if (name == Names::high)
    {
        const auto x = (double) value;
        if (! BlockStateFormat::keepFinite (*this, name, value, getHigh()))
            return;
        if (restoringRange || x > getLow())
            high.store (x, std::memory_order_relaxed);
        else
            writeBack (Names::high, getHigh());
    }
    else if (name == Names::mode)
    {
        // Kept as an atomic number so that process can read the mode without touching the
        // property's var.
        modeCache.store ((int) value, std::memory_order_relaxed);
    }
    else if (name == Names::colour)
    {
        // The unchosen text "0" parses to transparent black.
        blockColour = juce::Colour::fromString (value.toString());
    }
}

void PanelButton::setStateInformation (const void* data, int sizeInBytes)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;

    // Replayed one by one, a saved pair that lies wholly above or below the current one would
    // be refused half-way ("High" 20 cannot pass while "Low" is still 50). A consistent pair goes
    // in together first; the replay then finds the same numbers. An inconsistent one is left to
    // the handlers to refuse.
    if (const auto element = BlockStateFormat::parseTagged (data, sizeInBytes, getStateTag()))
    {
        if (const auto* saved = element->getChildByName ("PROPERTIES");
            saved != nullptr && saved->hasAttribute (Names::low) && saved->hasAttribute (Names::high))
        {
            const auto lo = saved->getStringAttribute (Names::low).getDoubleValue();
            const auto hi = saved->getStringAttribute (Names::high).getDoubleValue();

            // Equal limits fail here as well, as they do in the handlers.
            if (lo < hi)
            {
                // Needed because the first set may cross the old range: going from 0 and 127 to
                // 200 and 300, Low 200 arrives while High is still 127. The flag drops at the end
                // of this scope, so the replay below is checked as usual.
                const juce::ScopedValueSetter<bool> pair (restoringRange, true);
                setProperty (Names::low, lo, true);
                setProperty (Names::high, hi, true);
            }
        }
    }

    InternalPlugin::setStateInformation (data, sizeInBytes);
}

//==============================================================================
void PanelButton::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    // Without a target the rows edit this block itself.
    auto* rows = target != nullptr ? target : this;
    for (const auto* name : { &Names::value, &Names::low, &Names::high })
        builder.add (new NumericalPropertyComponent (rows, *name, *name, true));

    // Names and saved numbers are paired by position, so both lists must be reordered together.
    builder.add (new ChoicePropertyComponent (mode, rows, Names::mode, Names::mode,
                                              { "Momentary", "Latch", "Toggle" }, { 0, 1, 2 }));

    builder.add (imageRow (faceStyle, rows, Names::faceStyle, "Face style", AssetsStore::SwitchFace));
    builder.add (new ColourButtonPropertyComponent (rows, Names::colour, "Colour", true, true));
    builder.add (new BooleanPropertyComponent (showLabel, rows, Names::showLabel, "Show label"));
    builder.add (new BooleanPropertyComponent (showValue, rows, Names::showValue, "Show value"));
    builder.add (new BooleanPropertyComponent (touchable, rows, Names::touchable, "Touchable"));
    PropertyComponentsUpdater::init (builder.getMonitors());
}

} // namespace deduvave

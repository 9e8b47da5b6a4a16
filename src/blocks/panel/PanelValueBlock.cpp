#include "blocks/panel/PanelValueBlock.h"

#include "formats/BlockStateFormat.h"
#include "engine/events/EventCapacity.h"
#include "inspector/PropertyListBuilder.h"
#include "engine/threads/ThreadChecks.h"
#include "engine/properties/NodeProperties.h"
#include "inspector/NumericalPropertyComponent.h"

#include <cmath>

namespace deduvave
{

const juce::String PanelValueBlock::Names::value { "Value" };
const juce::String PanelValueBlock::Names::min { "Min" };
const juce::String PanelValueBlock::Names::max { "Max" };
const juce::String PanelValueBlock::Names::step { "Step" };
const juce::String PanelValueBlock::Names::showLabel { "ShowLabel" };
const juce::String PanelValueBlock::Names::showValue { "ShowValue" };
const juce::String PanelValueBlock::Names::displayName { NodeProperties::displayName };

namespace
{
    /** v in whole steps of s counted from 0, truncated toward zero; a quotient beyond a 32-bit
        count (or not a number) leaves v as it is rather than overflow the conversion. */
    double onSteps (double v, double s) noexcept
    {
        if (! (s > 0.0))
            return v;
        const auto q = v / s;
        if (! (std::abs (q) < 2147483648.0))
            return v;
        return (double) (int) q * s;
    }
}

PanelValueBlock::PanelValueBlock (const juce::String& typeName, bool withOutput, int defaultStep)
    : PanelBlock (typeName, 1, withOutput ? 1 : 0,
                  { "Value Input" }, withOutput ? juce::StringArray { "Value Output" } : juce::StringArray(),
                  { "ValueIn" }, withOutput ? juce::StringArray { "ValueOut" } : juce::StringArray()),
      hasOutput (withOutput),
      outQueue (EventCapacity::valueDoubles)
{
    replaceCustomActions (std::make_unique<ThisCustomActions> (*this, withOutput));
    setContractDefaults (defaultStep);
}

PanelValueBlock::~PanelValueBlock() = default;

void PanelValueBlock::setContractDefaults (int defaultStep)
{
    setProperty (Names::max, 127, false);
    setProperty (Names::min, 0, false);
    setProperty (Names::step, defaultStep, false);
    setProperty (Names::value, 0, false);
    refreshRangeCache();
}

//==============================================================================
double PanelValueBlock::clamp (double value) const noexcept
{
    // "Min" first, so that a broken range still gives one answer; a NaN passes unchanged.
    const auto lo = getMin(), hi = getMax();
    return value < lo ? lo : (value > hi ? hi : value);
}

void PanelValueBlock::setValue (double value, bool force)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    const auto c = clamp (value);

    if (c != getCurrentValue() || std::isnan (c))
    {
        currentValue.store (c, std::memory_order_release);
        setProperty (Names::value, c, true);   // on the message thread the handler may move it onto a step
        queueFromMessageThread (getCurrentValue());
    }
    else if (force)
    {
        queueFromMessageThread (getCurrentValue());
    }
}

void PanelValueBlock::queueFromMessageThread (double value) noexcept
{
    if (hasOutput)
        fromMessageThread.tryPush (value);   // a full queue refuses and counts
}

void PanelValueBlock::receive (double value) noexcept
{
    // Never taken into "Value": a value that is not a number is no value.
    if (std::isnan (value))
        return;

    const auto c = clamp (value);
    const bool changed = c != getCurrentValue() || std::isnan (c);

    if (changed)
    {
        currentValue.store (c, std::memory_order_release);
        setProperty (Names::value, c, true);   // the handlers follow on the message thread
    }

    if (hasOutput)
        outQueue.addEvent (getCurrentValue(), stepTime (outQueue));
}

//==============================================================================
template <typename FloatType>
void PanelValueBlock::process (juce::AudioBuffer<FloatType>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    takeInputs (audio, midi, values);

    // What the message thread queued goes first, in its order, then this block's own events.
    // What the output has no room for now waits in the queue for the next block.
    if (hasOutput)
    {
        EventCapacity::refuseHandOvers (fromMessageThread.takeNewDrops());   // with the block's refusals
        double v = 0.0;
        while (outQueue.getUsed() + 2 <= outQueue.getAllocated() && fromMessageThread.tryPop (v))
            outQueue.addEvent (v, stepTime (outQueue));
    }

    if (auto* input = internalValueBuffers[0])
        for (int k = 0; k < input->getNumEvents(); ++k)
            receive (input->getValue (k));

    if (hasOutput && values.size() > 0)
        if (auto* out = values.getUnchecked (0))
            out->copyFrom (outQueue);   // a copy keeps the pool's buffers with the rooms the graph gave them

    outQueue.clearQuick();
    for (auto* staged : internalValueBuffers)
        staged->clearQuick();
}

// Panels carry no audio: both precisions run the same steps.
void PanelValueBlock::processBlockInternal (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v)  { process (a, m, v); }
void PanelValueBlock::processBlockInternal (juce::AudioBuffer<double>& a, MidiBuffers& m, ValueBuffers& v) { process (a, m, v); }

void PanelValueBlock::onPortConnected (int index, bool isInput, SignalType type)
{
    InternalPlugin::onPortConnected (index, isInput, type);

    // A new wire from the output hears the current value in the next audio block.
    if (hasOutput && index == 0 && ! isInput && type == valueSignal)
        queueFromMessageThread (getCurrentValue());
}

//==============================================================================
void PanelValueBlock::refreshRangeCache()
{
    rangeMin.store ((double) getProperty (Names::min, 0), std::memory_order_relaxed);
    rangeMax.store ((double) getProperty (Names::max, 127), std::memory_order_relaxed);
    step.store ((double) getProperty (Names::step, 0), std::memory_order_relaxed);
}

void PanelValueBlock::repairValue (double target)
{
    // Re-entered only when the range itself is broken (a state set without its handler): settle
    // on the target rather than bounce between the bounds.
    if (repairingValue)
    {
        currentValue.store (target, std::memory_order_release);
        return;
    }

    const juce::ScopedValueSetter<bool> guard (repairingValue, true);
    setProperty (Names::value, target, true);
}

void PanelValueBlock::onPropertySet (const juce::String& name, const juce::var& value)
{
    // The value is sent, and the range and step make it: none read or typed may be NaN or
    // infinite. A NaN that came in on the input passes unchanged, and the audio thread reports
    // it here once it holds it: that one stays.
    const bool passedNaN = name == Names::value && std::isnan ((double) value) && std::isnan (getCurrentValue());

    if (! passedNaN && (name == Names::value || name == Names::min || name == Names::max || name == Names::step))
        if (! BlockStateFormat::keepFinite (*this, name, value, name == Names::value ? getCurrentValue()
                                                                : name == Names::min ? getMin()
                                                                : name == Names::max ? getMax() : getStep()))
            return;

    if (name == Names::value)
    {
        const auto v = onSteps ((double) value, getStep());

        if (v > getMax())
            repairValue (getMax());
        else if (getMin() > v)
            repairValue (getMin());
        else
        {
            currentValue.store (v, std::memory_order_release);
            getCustomActions().refreshLabel();
        }
    }
    else if (name == Names::min)
    {
        if (restoringRange)
            return refreshRangeCache();

        auto m = (double) value;
        if (! (m < getMax()))
        {
            m = getMax() - 1.0;
            setProperty (Names::min, m, true);
        }

        refreshRangeCache();
        if (m > getCurrentValue())
            setProperty (Names::value, m, true);
    }
    else if (name == Names::max)
    {
        if (restoringRange)
            return refreshRangeCache();

        auto top = (double) value;
        if (! (top > getMin()))
        {
            top = getMin() + 1.0;
            setProperty (Names::max, top, true);
        }

        refreshRangeCache();
        if (top < getCurrentValue())
            setProperty (Names::value, top, true);
    }
    else if (name == Names::step)
    {
        if ((double) value < 0.0)
            setProperty (Names::step, 0, true);

        refreshRangeCache();
    }
}

void PanelValueBlock::setStateInformation (const void* data, int sizeInBytes)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;

    if (const auto element = BlockStateFormat::parseTagged (data, sizeInBytes, getStateTag()))
    {
        if (const auto* saved = element->getChildByName ("PROPERTIES");
            saved != nullptr && saved->hasAttribute (Names::min) && saved->hasAttribute (Names::max))
        {
            const auto lowText = saved->getStringAttribute (Names::min);
            const auto highText = saved->getStringAttribute (Names::max);

            // A consistent pair goes in as it was saved; the replay below then finds the same
            // text and leaves it alone. An inconsistent one is left to the handler to repair.
            if (lowText.getDoubleValue() < highText.getDoubleValue())
            {
                {
                    const juce::ScopedValueSetter<bool> pair (restoringRange, true);
                    setProperty (Names::min, lowText, true);
                    setProperty (Names::max, highText, true);
                }

                const auto inside = clamp (getCurrentValue());
                if (inside != getCurrentValue())
                    setProperty (Names::value, inside, true);
            }
        }
    }

    InternalPlugin::setStateInformation (data, sizeInBytes);
}

//==============================================================================
void PanelValueBlock::altPress()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    dragStartValue = getCurrentValue();
    setValue (getCurrentValue(), true);
}

void PanelValueBlock::altDrag (juce::Point<int> pressPoint, juce::Point<int> point)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    const auto increment = getStep() > 0.0 ? getStep() : (getMax() - getMin()) / 1000.0;
    const auto dx = point.x - pressPoint.x;
    const auto dy = pressPoint.y - point.y;
    const auto distance = std::abs (dx) > std::abs (dy) ? dx : dy;
    setValue (dragStartValue + distance * increment, false);
}

//==============================================================================
void PanelValueBlock::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    if (target == nullptr)
        target = this;

    for (const auto* name : { &Names::value, &Names::min, &Names::max, &Names::step })
        builder.add (new NumericalPropertyComponent (target, *name, *name));

    appendLookRows (builder, target);
    PropertyComponentsUpdater::init (builder.getMonitors());
}

//==============================================================================
PanelValueBlock::ThisCustomActions::ThisCustomActions (PanelValueBlock& block, bool withAltHooks)
    : CustomActions (block)
{
    labelHook = [&block] { return juce::String (block.getCurrentValue()); };

    if (withAltHooks)
    {
        dragHook = [&block] (const BlockGesture& g) { block.altDrag (g.pressPosition, g.position); };
        mouseDownHook = [&block] (const BlockGesture&) { block.altPress(); };
    }
}

} // namespace deduvave

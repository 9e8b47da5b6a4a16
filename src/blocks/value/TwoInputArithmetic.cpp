/*
 * Combines two value inputs by one operation fixed at construction. process() first answers events
 * of input 1, then those of input 2 that come late enough after them, then any waiting Alt-clicks.
 * lastHandled joins the first two loops, so events arriving together on both inputs give one
 * result.
 */
#include "blocks/value/TwoInputArithmetic.h"
#include "blocks/value/ValueBlockActions.h"

namespace deduvave
{

namespace
{
    /** The value of the first staged event at or after t, else the input's newest value. */
    double pairedValue (const ValueBuffer& other, double t, double newest) noexcept
    {
        for (int k = 0; k < other.getNumEvents(); ++k)
            if (other.getTime (k) >= t)
                return other.getValue (k);
        return newest;
    }
}

TwoInputArithmetic::TwoInputArithmetic (const juce::String& typeName, Operation op, const juce::String& label)
    : ValueBlock (typeName, 0, 0, 2, 1,
                  { "Value 1", "Value 2" }, { "Output" }, { "Value 1", "Value 2" }, { "Out" },
                  BusesProperties()),
      operation (op)
{
    ValueBlockActions::install (*this, ValueBlockActions::Hooks()
                                          .withLabel ([label] { return label; }, false)
                                          .withAltClick ([this] { altClicked(); }));
}

double TwoInputArithmetic::apply (double a, double b) const noexcept
{
    switch (operation)
    {
        case Operation::add:       return a + b;
        case Operation::subtract:  return a - b;
        case Operation::multiply:  return a * b;
        case Operation::divide:    return a / b;
    }
    return 0.0;
}

void TwoInputArithmetic::process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers& values)
{
    // Must come before lastValue() is read below, or a removed operand would count for one more
    // pass.
    applyLastValueResets();
    auto& out = *values.getUnchecked (0);
    const auto& in1 = stagedValues (0);
    const auto& in2 = stagedValues (1);
    const auto newest1 = lastValue (0);
    const auto newest2 = lastValue (1);

    // Lets an event at time 0 through, since 0 is not less than -1 + 1.
    double lastHandled = -1.0;
    for (int k = 0; k < in1.getNumEvents(); ++k)
    {
        const auto t = in1.getTime (k);
        // Events less than one sample after the last handled one are skipped: of 3.0, 3.5 and 4.0
        // the first and last are answered.
        if (t < lastHandled + 1.0)
            continue;
        emit (out, apply (in1.getValue (k), pairedValue (in2, t, newest2)));
        lastHandled = t;
    }

    for (int k = 0; k < in2.getNumEvents(); ++k)
    {
        const auto t = in2.getTime (k);
        // lastHandled stays at the last handled time of input 1 throughout this loop. If that is
        // 5, an event at 5.5 is skipped, while 6 and 6.2 both give a result.
        if (t < lastHandled + 1.0)
            continue;
        emit (out, apply (pairedValue (in1, t, newest1), in2.getValue (k)));
    }

    const auto clicks = pendingClicks.takeAll();
    if (clicks > 0)
    {
        const auto r = apply (newest1, newest2);
        for (int i = 0; i < clicks; ++i)
            emit (out, r);
    }
}

// Add and Subtract keep the last value of the removed input. For the other two the zero takes
// effect in the next process(), unless a new event has reached that input by then.
void TwoInputArithmetic::onPortDisconnected (int index, bool isInput, SignalType type)
{
    ValueBlock::onPortDisconnected (index, isInput, type);

    // A product or quotient with a vanished operand must not keep the old factor.
    if ((operation == Operation::multiply || operation == Operation::divide)
        && type == valueSignal && isInput && index >= 0)
        requestLastValueReset (index);
}

} // namespace deduvave

/*
 * Emits the current position for each clock event and then computes the next one, wrapping,
 * turning or stopping at the ends of the range. Settings reach the audio thread through atomics,
 * and a new position travels as a request that process takes before it handles the clock. In the
 * other direction, process publishes what it emitted through shown, which the label reads.
 */
#include "blocks/value/Iterator.h"
#include "blocks/value/ValueBlockActions.h"
#include "formats/BlockStateFormat.h"
#include "inspector/PropertyRows.h"


namespace deduvave
{

Iterator::Iterator()
    : BlockType (typeName, 0, 0, 3, 1,
                 { "Clock Input", "Reset", "Run/Stop" }, { "Value Output" },
                 { "Clock", "Reset", "Run" }, { "Value" }, BusesProperties())
{
    ValueBlockActions::install (*this, ValueBlockActions::Hooks()
        .withLabel ([this] { return juce::String (shown.get()); }, true));

    attachVar ("Mode", modeValue);
    attachVar ("Repeat", repeatValue);
    setProperty ("Start", 0, false);
    setProperty ("End", 127, false);
    setProperty ("Step", 1, false);
    setProperty ("Value", 0, true);
    setProperty ("Mode", false, true);
    setProperty ("Repeat", true, true);
}

// The position belongs to the audio thread, so the new one is handed over as a request; the shown
// value changes at once, without waiting for the next pass.
void Iterator::moveTo (double v)
{
    positionRequest.request (v);
    shown.show (v);
}

// A Start, End or Step that keepFinite rejects returns before it is stored, so the atomics keep
// their former numbers.
void Iterator::onPropertySet (const juce::String& name, const juce::var& value)
{
    // Every number here reaches the output.
    if (name == "Start" || name == "End" || name == "Step")
        if (! BlockStateFormat::keepFinite (*this, name, value, (name == "Start" ? start : name == "End" ? end : step).load()))
            return;

    if (name == "Start")
    {
        start = (double) value;
        // The direction is audio-thread state, so the message thread only flags it for process to
        // work out again.
        directionStale = true;
    }
    else if (name == "End")
    {
        end = (double) value;
        directionStale = true;
    }
    else if (name == "Step")
    {
        step = (double) value;
    }
    else if (name == "Value")
    {
        // Only writes from outside (inspector, restore) move the position.
        if (! shown.isWritingOwnValue() && BlockStateFormat::keepFinite (*this, name, value, shown.get()))
            moveTo ((double) value);
    }
    else if (name == "Mode")
    {
        pingPong = (bool) value;
    }
    else if (name == "Repeat")
    {
        repeat = (bool) value;
    }
    else if (name == "Reset")
    {
        moveTo (start.load());
        directionStale = true;
    }
    // "Run" and "Pause" have no lasting effect: the Run input decides every pass.
}

void Iterator::process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers& values)
{
    double requested = 0.0;
    // Taken before the clock loop, so the first event of this pass already emits the requested
    // position.
    if (positionRequest.take (requested))
    {
        position = requested;
        shown.setAudioSide (requested);
    }

    // Loaded once, so all events of a pass step through the same range even if a setting changes
    // meanwhile.
    const auto first = start.load(), last = end.load(), increment = step.load();
    // Worked out only when flagged: doing it on every pass would undo a turn made by ping-pong.
    if (directionStale.exchange (false))
        direction = last > first ? 1 : -1;

    // A reset shows the start at once and moves the position after this pass's clock events.
    const bool reset = stagedValues (1).getNumEvents() > 0;
    if (reset)
        shown.publish (first);

    // Decided anew on each pass; at zero or below, clock events are ignored and the position stays
    // where it is.
    running = lastValue (2) > 0.0;
    if (running)
    {
        auto& out = *values.getUnchecked (0);
        const auto& clock = stagedValues (0);
        const bool turnBack = pingPong.load(), again = repeat.load();

        for (int k = 0; k < clock.getNumEvents(); ++k)
        {
            // Emitting comes before stepping, so the start value itself is sent: Start 0, End 127
            // and Step 1 give 0, 1, 2.
            emit (out, position);
            shown.publish (position);

            const auto next = position + direction * increment;
            if (first <= next && next <= last)
            {
                position = next;
            }
            else if (! again)
            {
                running = false;
                break;
            }
            else if (! turnBack)
            {
                // One way, the remainder is not carried over: a range of 0 to 10 with step 4 gives
                // 0, 4, 8, 0.
                position = first;
            }
            else
            {
                const auto h = direction * increment;
                // The turn is measured from the end of the range, not from the position. With 0 to
                // 10 and step 4, position 8 would reach 12, so it becomes 10 - 4 = 6 going down;
                // later 2 would reach -2, and as h is then -4, the position becomes 0 + 4 = 4
                // going up.
                position = position + h > last ? last - h : first - h;
                direction = -direction;
            }
        }
    }

    if (reset)
        position = first;
}

void Iterator::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    rows.numerical ("Start", "Start", true);
    rows.numerical ("End", "End", true);
    rows.numerical ("Step", "Step", true);
    rows.numerical ("Value", "Value", false);
    rows.choice (modeValue, "Mode", "Mode", { "One way", "Ping-pong" }, { false, true });
    rows.choice (repeatValue, "Repeat", "Repeat", { "No", "Yes" }, { false, true });
    rows.button ("Run");
    rows.button ("Pause");
    rows.button ("Reset");
    rows.finish();
}

} // namespace deduvave

#pragma once

namespace deduvave
{

/** A block whose hook does nothing when none of its pins carries an event: it makes no event of
    its own in time, and what it keeps from block to block only changes with events (the MIDI
    filters, splitters, mergers and transposers; arithmetic on values, their gates and sinks).
    When its pins are empty the render does not call it, as it does not call a block that passes
    its data through: only its pins' activity is kept. Most blocks of a large setup get no event
    in most callbacks. A block with channels is always called. One whose hook must act on
    something set from elsewhere (a click that sends, a value typed) wakes itself for the next
    pass (InternalPlugin::wakeForNextPass()) once that is published; what only changes how the
    next event is handled needs no wake. */
class RestsWithoutEvents
{
public:
    virtual ~RestsWithoutEvents() = default;
};

} // namespace deduvave

#pragma once

namespace deduvave
{

/** A block whose hook does nothing when none of its pins carries an event: it keeps no state
    from block to block and makes no event of its own (the MIDI filters, splitters, mergers and
    transposers). When its pins are empty the render does not call it, as it does not call a block
    that passes its data through: only its pins' activity is kept. Most blocks of a large setup
    get no event in most callbacks. Only blocks with MIDI pins alone rest: one with channels or
    value pins is always called. */
class RestsWithoutEvents
{
public:
    virtual ~RestsWithoutEvents() = default;
};

} // namespace deduvave

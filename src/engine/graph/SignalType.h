#pragma once

namespace deduvave
{

/** Kind of a pin. The values double as the base of each kind's channel index range. */
enum SignalType : int
{
    audioSignal = 0,
    midiSignal  = 0x1000,
    valueSignal = 0x2000
};

/** Channel index space of a node pin: audio 0..4095, MIDI port p at 4096 + p, value pin v at 8192 + v. */
inline SignalType signalTypeOf (int channelIndex) noexcept { return (SignalType) (channelIndex & ~0xfff); }

} // namespace deduvave

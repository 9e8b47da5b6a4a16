#pragma once

#include <array>
#include <cstddef>

namespace deduvave
{

/** The MIDI Monitor's nine groups of messages, each let in or kept out by the user, as one
    plain copy of the block's flags (the formatter and the admission test read this). */
struct MonitorFilters
{
    enum Group { notes, cc, pitchWheel, programChange, polyAftertouch, channelPressure, clock, sysEx, other, numGroups };

    /** The names the state and the menu use for the flags, in group order. */
    static constexpr const char* stateNames[numGroups] { "useNotes", "useCC", "usePB", "usePC", "usePA", "useCP", "useClock", "useSysEx", "useOther" };

    std::array<bool, numGroups> on { true, true, true, true, true, true, true, true, true };

    bool operator[] (Group g) const noexcept { return on[(std::size_t) g]; }

    /** The group that lets the message into the capture, or -1 when none does (the group's own
        flag off, or no group at all: tune request, undefined system bytes, a lone F7). */
    int admits (const unsigned char* bytes, int numBytes) const noexcept;

    /** A machine control message: F0 7F, any device byte, then 06, at least 6 bytes. */
    static bool isMachineControl (const unsigned char* bytes, int numBytes) noexcept
    {
        return numBytes >= 6 && bytes[0] == 0xf0 && bytes[1] == 0x7f && bytes[3] == 0x06;
    }
};

} // namespace deduvave

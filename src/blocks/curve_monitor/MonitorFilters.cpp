/*
 * Sorts a raw MIDI message into its group by the status byte and returns that group only while its
 * flag is on. Channel messages and clock depend on their own flag alone, while a machine control
 * message has a second chance under another group.
 */
#include "blocks/curve_monitor/MonitorFilters.h"

namespace deduvave
{

int MonitorFilters::admits (const unsigned char* b, int n) const noexcept
{
    if (n <= 0)
        return -1;

    const int status = b[0];
    const auto when = [this] (Group g) { return on[(size_t) g] ? (int) g : -1; };

    if (status >= 0x80 && status <= 0x9f) return when (notes);
    if ((status & 0xf0) == 0xb0)          return when (cc);
    if ((status & 0xf0) == 0xe0)          return when (pitchWheel);
    if ((status & 0xf0) == 0xc0)          return when (programChange);
    if ((status & 0xf0) == 0xa0)          return when (polyAftertouch);
    if ((status & 0xf0) == 0xd0)          return when (channelPressure);
    if (status == 0xf8)                   return when (clock);

    // A machine control message the sysex flag keeps out may still come in as "other".
    if (status == 0xf0 && on[(size_t) sysEx])
        return sysEx;

    // Song select counts only at exactly two bytes; song position and quarter frame pass at
    // whatever length they have.
    const bool isOther = status == 0xfe || status == 0xff || status == 0xfb || status == 0xfa || status == 0xfc
                      || isMachineControl (b, n) || status == 0xf1 || status == 0xf2 || (status == 0xf3 && n == 2);
    return isOther ? when (other) : -1;
}

} // namespace deduvave

/*
 * Tracks, read by read, where sound stops after a decoder has run out.
 */
#include "blocks/audio/DecodedEnd.h"

namespace deduvave
{

int DecodedEnd::soundLength (const float* const* channels, int numChannels, int count) noexcept
{
    // Searching backwards, the first non-zero sample in any channel settles the length.
    for (int i = count; --i >= 0;)
        for (int c = 0; c < numChannels; ++c)
            if (channels[c] != nullptr && channels[c][i] != 0.0f)
                return i + 1;
    return 0;
}

bool DecodedEnd::afterRead (bool ranOut, const float* const* channels, int numChannels, juce::int64 start, int count) noexcept
{
    if (ranOutFrom < 0)
    {
        if (! ranOut)
            return false;

        ranOutFrom = soundEnd = start;
        // Set once, at the run-out: a read of 512 frames from 1000 gives 1000 + 512 + 65536 =
        // 67048.
        searchEnd = start + count + piece;
    }

    if (const auto heard = soundLength (channels, numChannels, count); heard > 0)
        soundEnd = juce::jmax (soundEnd, start + heard);

    return start + count >= searchEnd;
}

} // namespace deduvave

#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** Finds where a sound really ends when its decoder runs out of bytes before the length its
    header claims (a file cut short, or a header that lies), as its reads come in order: from
    the read in which the decoder ran out, one more piece at most may still carry sound it made
    before; past the last sound since then is the reader's own filling. No allocation, no wait:
    the audio thread uses it while it streams a sound, the message thread while it reads one whole. */
class DecodedEnd
{
public:
    /** How far past the read in which the decoder ran out its sound may still come. */
    static constexpr int piece = 1 << 16;

    /** Forgets what earlier reads found: the reads start again elsewhere. */
    void restart() noexcept { ranOutFrom = searchEnd = soundEnd = -1; }

    /** After a read of frames [start, start + count) into `channels`, following the read before
        it; `ranOut` when the decoder has run out by now. True once the end is found. */
    bool afterRead (bool ranOut, const float* const* channels, int numChannels, juce::int64 start, int count) noexcept;

    /** Whether the decoder has run out in the reads since the last restart. */
    bool hasRunOut() const noexcept { return ranOutFrom >= 0; }

    /** Where the reads found no more sound to come (while hasRunOut()). */
    juce::int64 getSearchEnd() const noexcept { return searchEnd; }

    /** The end of the sound: past its last sound since the decoder ran out (while hasRunOut()). */
    juce::int64 getEnd() const noexcept { return soundEnd; }

    /** Past the last of `count` frames of `channels` that is not silent; 0 when all are. */
    static int soundLength (const float* const* channels, int numChannels, int count) noexcept;

private:
    juce::int64 ranOutFrom = -1, searchEnd = -1, soundEnd = -1;
};

} // namespace deduvave

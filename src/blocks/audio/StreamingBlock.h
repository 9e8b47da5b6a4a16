#pragma once

#include "blocks/audio/AudioThreadSlot.h"
#include "blocks/audio/SoundBlock.h"
#include "blocks/audio/SoundStream.h"

namespace deduvave
{

/** A sound block that streams its sound from the file (Playback, Click): each sound opened
    becomes a stream prepared for the device and handed to the audio thread. */
class StreamingBlock : public SoundBlock
{
public:
    using SoundBlock::SoundBlock;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** The stream in use (tests, with processing stopped). */
    SoundStream* getStream() { return slot.settle(); }

protected:
    /** The stream in use, after taking up a new one. Audio thread. */
    SoundStream* acquireStream() noexcept { return slot.acquire(); }

    /** Makes a stream of the sound, placed at `startFraction (of its length)`, and hands it over. */
    void publishStream (Opened sound, double startFraction = 0.0);
    void dropStream();

    /** Renders the stream; when its decoder runs out before the header's claim, notes how long
        the sound was found to be (raised for the message thread, taken by takeFindings, which
        opens the sound again). Audio thread. */
    void render (SoundStream& stream, juce::AudioBuffer<float>& audio) noexcept;

private:
    void takeFindings() override;

    AudioThreadSlot<SoundStream> slot;

    // The number of the stream published last, what its header claims, and the number of the
    // last one whose findings were taken (message thread).
    juce::uint32 published = 0, taken = 0;
    juce::int64 publishedClaim = 0;
    double publishedRate = 0.0;

    // What a stream found it holds, and its number (written by the audio thread, one stream
    // after another in the order they were published).
    std::atomic<juce::int64> foundHeld { -1 };
    std::atomic<juce::uint32> foundOf { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamingBlock)
};

} // namespace deduvave

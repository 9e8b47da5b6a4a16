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
    void dropStream() { slot.publish (nullptr); }

private:
    AudioThreadSlot<SoundStream> slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamingBlock)
};

} // namespace deduvave

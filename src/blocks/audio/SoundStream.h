#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace deduvave
{

/** A sound file played from its reader, decoded block by block and resampled to the device
    rate: what Playback and Click play. It is built and prepared whole on the message thread,
    then belongs to the audio thread, which starts, stops, positions and renders it without
    waiting for anything (no read-ahead thread, no stop that waits for one).

    A compressed sound may hold less than its header claims (a file cut short, a header that
    lies): it is known only once its decoder runs out of bytes. Played through that place, the
    stream ends where the sound does and notes the length it found (see DecodedEnd). */
class SoundStream
{
public:
    /** Takes the reader (and, through it, its input) and the bytes it reads from, if any.
        Message thread. */
    SoundStream (std::unique_ptr<juce::AudioFormatReader> reader, std::shared_ptr<const juce::MemoryBlock> bytes,
                 double deviceRate, int blockSize);
    ~SoundStream();

    /** Message thread, while no audio thread renders it. */
    void prepare (double deviceRate, int blockSize);

    // Audio thread (or any one thread at a time).
    void start() noexcept                { playing = true; }
    void stop() noexcept                 { playing = false; }
    bool isPlaying() const noexcept      { return playing; }
    double getLengthSeconds() const noexcept;
    double getPositionSeconds() const noexcept;
    void setPositionSeconds (double seconds) noexcept;

    /** Fills the buffer (its first two channels) from sample 0 while playing; silence otherwise.
        Stops by itself at the end of the sound. True when its decoder ran out in this block:
        it found that the sound holds less than its header claims (getFoundLength() then says
        how much), or a jump found nothing past the end of such a sound. Its decoder may not
        find its way back from there: the sound is better opened again. */
    bool render (juce::AudioBuffer<float>& buffer) noexcept;

    /** What the sound was found to hold in frames of the file, or -1 while the header's claim
        stands. Any thread. */
    juce::int64 getFoundLength() const noexcept  { return foundLength.load (std::memory_order_acquire); }

    /** The frames the header claims and the file's rate. Any thread. */
    juce::int64 getClaimedLength() const noexcept  { return claimedLength; }
    double getFileRate() const noexcept            { return fileRate; }

    /** The number the block that plays it gave it (the block's own). */
    juce::uint32 number = 0;

private:
    class Decoded;

    std::shared_ptr<const juce::MemoryBlock> bytes;   // outlives the reader that reads it
    std::unique_ptr<Decoded> source;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    double fileRate = 0.0;
    juce::int64 claimedLength = 0;
    std::atomic<juce::int64> foundLength { -1 };
    bool playing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundStream)
};

} // namespace deduvave

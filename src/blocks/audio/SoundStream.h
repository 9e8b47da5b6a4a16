#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace deduvave
{

/** A sound file played from its reader, decoded block by block and resampled to the device
    rate: what Playback and Click play. It is built and prepared whole on the message thread,
    then belongs to the audio thread, which starts, stops, positions and renders it without
    waiting for anything (no read-ahead thread, no stop that waits for one). */
class SoundStream
{
public:
    /** Takes the reader (and, through it, its input) and the bytes it reads from, if any.
        Message thread. */
    SoundStream (std::unique_ptr<juce::AudioFormatReader> reader, std::unique_ptr<juce::MemoryBlock> bytes,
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
        Stops by itself at the end of the sound. */
    void render (juce::AudioBuffer<float>& buffer) noexcept;

private:
    std::unique_ptr<juce::MemoryBlock> bytes;   // outlives the reader that reads it
    std::unique_ptr<juce::AudioFormatReaderSource> source;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    double fileRate = 0.0;
    juce::int64 lengthSamples = 0;
    bool playing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundStream)
};

} // namespace deduvave

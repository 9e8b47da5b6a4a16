#include "blocks/audio/SoundStream.h"

namespace deduvave
{

SoundStream::SoundStream (std::unique_ptr<juce::AudioFormatReader> reader, std::unique_ptr<juce::MemoryBlock> data,
                          double deviceRate, int blockSize)
    : bytes (std::move (data))
{
    jassert (reader != nullptr);
    fileRate = reader->sampleRate;
    lengthSamples = reader->lengthInSamples;
    source = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    resampler = std::make_unique<juce::ResamplingAudioSource> (source.get(), false, 2);
    prepare (deviceRate, blockSize);
}

SoundStream::~SoundStream()
{
    resampler.reset();
    source.reset();
}

void SoundStream::prepare (double deviceRate, int blockSize)
{
    const auto rate = deviceRate > 0.0 ? deviceRate : 44100.0;
    resampler->setResamplingRatio (fileRate > 0.0 ? fileRate / rate : 1.0);
    resampler->prepareToPlay (juce::jmax (1, blockSize), rate);
}

double SoundStream::getLengthSeconds() const noexcept
{
    return fileRate > 0.0 ? (double) lengthSamples / fileRate : 0.0;
}

double SoundStream::getPositionSeconds() const noexcept
{
    return fileRate > 0.0 ? (double) source->getNextReadPosition() / fileRate : 0.0;
}

void SoundStream::setPositionSeconds (double seconds) noexcept
{
    if (fileRate <= 0.0 || ! std::isfinite (seconds))
        return;

    source->setNextReadPosition ((juce::int64) (seconds * fileRate));
    resampler->flushBuffers();
}

void SoundStream::render (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! playing)
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, buffer.getNumSamples()));

    // A mono file fills both outputs.
    if (buffer.getNumChannels() > 1 && source->getAudioFormatReader()->numChannels == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

    if (source->getNextReadPosition() > lengthSamples + 1)
        playing = false;
}

} // namespace deduvave

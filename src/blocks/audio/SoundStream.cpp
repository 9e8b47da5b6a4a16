#include "blocks/audio/SoundStream.h"
#include "blocks/audio/DecodedEnd.h"
#include "blocks/audio/SoundFiles.h"

namespace deduvave
{

/** The reader's frames in order from a position, as long as the sound holds: its header's
    claim until reads through the place its decoder ran out found less. */
class SoundStream::Decoded final : public juce::PositionableAudioSource
{
public:
    explicit Decoded (std::unique_ptr<juce::AudioFormatReader> r)
        : reader (std::move (r)), length (juce::jmax ((juce::int64) 0, reader->lengthInSamples)), claimed (length) {}

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void setNextReadPosition (juce::int64 position) override
    {
        pastTheEnd = false;
        if (position == next)
            return;

        // Reads start again elsewhere: what the decoder met before is no longer theirs.
        next = position;
        end.restart();
        firstRead = true;
    }

    juce::int64 getNextReadPosition() const override  { return next; }
    juce::int64 getTotalLength() const override       { return length; }
    bool isLooping() const override                   { return false; }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        const auto start = next;
        const auto n = info.numSamples;
        const auto held = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, length - start);
        next += n;

        if (held > 0)
            reader->read (info.buffer, info.startSample, held, start, true, true);
        if (held < n)
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                info.buffer->clear (c, info.startSample + held, n - held);

        if (held > 0 && length == claimed)
            followEnd (info, start, held);
    }

    /** True once when the decoder has run out: the reads found the sound ending before its
        claim, or found nothing past a jump beyond its end. */
    bool takeSpent() noexcept  { return std::exchange (spent, false); }

    /** The end of the sound when reads from a place past it found nothing: the reads stop there. */
    bool isPastTheEnd() const noexcept  { return pastTheEnd; }

    juce::AudioFormatReader& getReader() noexcept  { return *reader; }

private:
    void followEnd (const juce::AudioSourceChannelInfo& info, juce::int64 start, int held) noexcept
    {
        const float* channels[2] {};
        const auto numChannels = juce::jmin (2, info.buffer->getNumChannels());
        for (int c = 0; c < numChannels; ++c)
            channels[c] = info.buffer->getReadPointer (c, info.startSample);

        bool ranOut = SoundFiles::takeRunOut (*reader);

        // A jump's first read may look anywhere in the file to find its place: the decoder's
        // running out counts from the reads after it, unless it found no sound there at all.
        if (std::exchange (firstRead, false) && ranOut)
        {
            pastTheEnd = DecodedEnd::soundLength (channels, numChannels, held) == 0;
            spent = pastTheEnd;
            ranOut = false;
        }

        if (end.afterRead (ranOut, channels, numChannels, start, held) && end.getSearchEnd() < claimed)
        {
            length = end.getEnd();
            spent = true;
        }
    }

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 next = 0, length = 0;
    const juce::int64 claimed;
    DecodedEnd end;
    bool firstRead = true, spent = false, pastTheEnd = false;
};

SoundStream::SoundStream (std::unique_ptr<juce::AudioFormatReader> reader, std::shared_ptr<const juce::MemoryBlock> data,
                          double deviceRate, int blockSize)
    : bytes (std::move (data))
{
    jassert (reader != nullptr);
    fileRate = reader->sampleRate;
    source = std::make_unique<Decoded> (std::move (reader));
    claimedLength = source->getTotalLength();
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
    return fileRate > 0.0 ? (double) source->getTotalLength() / fileRate : 0.0;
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

bool SoundStream::render (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! playing)
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return false;
    }

    resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, buffer.getNumSamples()));

    // A mono file fills both outputs.
    if (buffer.getNumChannels() > 1 && source->getReader().numChannels == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

    const bool spent = source->takeSpent();
    if (spent && source->getTotalLength() < claimedLength)
        foundLength.store (source->getTotalLength(), std::memory_order_release);

    if (source->getNextReadPosition() > source->getTotalLength() + 1 || source->isPastTheEnd())
        playing = false;

    return spent;
}

} // namespace deduvave

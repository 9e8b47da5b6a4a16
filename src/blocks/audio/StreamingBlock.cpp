#include "blocks/audio/StreamingBlock.h"
#include "blocks/audio/SoundFiles.h"

namespace deduvave
{

void StreamingBlock::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    SoundBlock::prepareToPlay (sampleRate, maximumBlockSize);

    // The audio thread does not run this block while it is prepared.
    if (auto* stream = slot.settle())
        stream->prepare (sampleRate, maximumBlockSize);
}

void StreamingBlock::publishStream (Opened sound, double startFraction)
{
    reportShortfall (*sound.reader);
    auto stream = std::make_unique<SoundStream> (std::move (sound.reader), std::move (sound.bytes), getSampleRate(), getBlockSize());
    stream->setPositionSeconds (startFraction * stream->getLengthSeconds());
    stream->number = ++published;
    publishedClaim = stream->getClaimedLength();
    publishedRate = stream->getFileRate();
    slot.publish (std::move (stream));
}

void StreamingBlock::dropStream()
{
    ++published;
    slot.publish (nullptr);
}

void StreamingBlock::render (SoundStream& stream, juce::AudioBuffer<float>& audio) noexcept
{
    if (stream.render (audio))
    {
        foundHeld.store (stream.getFoundLength(), std::memory_order_relaxed);
        foundOf.store (stream.number, std::memory_order_release);
        raiseLabelRefresh();
    }
}

void StreamingBlock::takeFindings()
{
    const auto of = foundOf.load (std::memory_order_acquire);
    if (of != published || of == taken)
        return;

    // A decoder that ran out of bytes may not find its way back: the sound is opened again,
    // as long as it was found to be, and says so as a load does.
    taken = of;
    const auto held = foundHeld.load (std::memory_order_relaxed);
    auto sound = reopen();
    if (sound.reader == nullptr)
    {
        if (held >= 0)
            reportShortfall (held, publishedClaim, publishedRate);
        return;
    }

    if (held >= 0)
        SoundFiles::holdTo (*sound.reader, held, publishedClaim);
    soundOpened (std::move (sound));
}

} // namespace deduvave

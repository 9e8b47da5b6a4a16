#include "blocks/audio/StreamingBlock.h"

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
    slot.publish (std::move (stream));
}

} // namespace deduvave

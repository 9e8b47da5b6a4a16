/*
 * Passes on another play head's position, moved forward by a stored number of samples, and hands
 * transport calls to that same source. Each call asks for the source anew and copes with there
 * being none: the position is then empty, control is refused and transport calls do nothing.
 */
#include "engine/graph/PiecePlayHead.h"

#include <cmath>

namespace deduvave
{

juce::Optional<juce::AudioPlayHead::PositionInfo> PiecePlayHead::getPosition() const
{
    auto* source = getSource();

    if (source == nullptr)
        return {};

    auto position = source->getPosition();
    const auto samples = offset.load (std::memory_order_relaxed);

    // A stopped transport keeps its position as reported, since no time passes across the offset.
    if (position.hasValue() && samples != 0 && position->getIsPlaying())
        advance (*position, samples, offsetRate.load (std::memory_order_relaxed));

    return position;
}

bool PiecePlayHead::canControlTransport()
{
    auto* source = getSource();
    return source != nullptr && source->canControlTransport();
}

void PiecePlayHead::transportPlay (bool b)          { if (auto* s = getSource()) s->transportPlay (b); }
void PiecePlayHead::transportRecord (bool b)        { if (auto* s = getSource()) s->transportRecord (b); }
void PiecePlayHead::transportRewind()               { if (auto* s = getSource()) s->transportRewind(); }

// Assumes the same signature from position 0 on. In 6/8 a bar is 3 quarter notes, so 7.5 gives
// floor (2.5) * 3 = 6.
double PiecePlayHead::barStartOf (double ppq, int numerator, int denominator) noexcept
{
    if (numerator <= 0 || denominator <= 0)
        return 0.0;

    const auto barLength = (double) numerator / (double) denominator * 4.0;
    // A hair of tolerance so that a position that is a whole bar up to rounding counts as its start.
    return std::floor (ppq / barLength + 1.0e-9) * barLength;
}

void PiecePlayHead::advance (PositionInfo& position, juce::int64 samples, double sampleRate) noexcept
{
    if (sampleRate <= 0.0)
        return;

    // Fields the source left out get defaults, so the advanced position always carries times, a
    // quarter-note position and a bar start.
    const auto bpm = position.getBpm().orFallback (120.0);
    const auto signature = position.getTimeSignature().orFallback (TimeSignature {});

    position.setTimeInSamples (position.getTimeInSamples().orFallback (0) + samples);
    position.setTimeInSeconds (position.getTimeInSeconds().orFallback (0.0) + (double) samples / sampleRate);

    // At 120 bpm and 48000 Hz, 24000 samples add 24000 * 120 / (48000 * 60) = 1 quarter note.
    const auto ppq = position.getPpqPosition().orFallback (0.0) + (double) samples * bpm / (sampleRate * 60.0);
    position.setPpqPosition (ppq);
    position.setPpqPositionOfLastBarStart (barStartOf (ppq, signature.numerator, signature.denominator));
}

} // namespace deduvave

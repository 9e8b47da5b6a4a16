/*
 * Runs one processor inside the audio device callback and serves as its play head. The message
 * thread installs, prepares and releases the processor, while the callback copies the device's
 * channels into a buffer, applies pending transport requests, renders in place, moves the clock on
 * and copies the result out. The player's lock guards the processor pointer, the device settings
 * and the buffers. Transport setters only store atomics, which the next rendered piece picks up.
 * The working position belongs to the callback; readers get a copy kept under a separate spin
 * lock.
 */
#include "engine/graph/FullAudioProcessorPlayer.h"

#include "engine/graph/PiecePlayHead.h"
#include "engine/threads/ThreadChecks.h"

#include <cmath>

namespace deduvave
{

FullAudioProcessorPlayer::FullAudioProcessorPlayer()
{
    // These values match the initial tempo and time signature requests, and copying them to the
    // published position gives getPosition() filled-in fields even before the first block.
    position.setBpm (120.0);
    position.setTimeSignature (TimeSignature { 4, 4 });
    position.setTimeInSamples (0);
    position.setTimeInSeconds (0.0);
    position.setEditOriginTime (0.0);
    position.setPpqPosition (0.0);
    position.setPpqPositionOfLastBarStart (0.0);
    position.setIsPlaying (false);
    position.setIsRecording (false);
    position.setIsLooping (false);
    published = position;

    // Checks that fail on the audio threads this player runs on get logged from the message thread.
    ThreadChecks::startLogFlushing();
}

FullAudioProcessorPlayer::~FullAudioProcessorPlayer()
{
    // The processor is not owned, so it must still exist here: if it is prepared, this call
    // releases its resources.
    setProcessor (nullptr);
}

//==============================================================================
void FullAudioProcessorPlayer::prepareProcessor (juce::AudioProcessor& p)
{
    // Channel layout, precision and play head are set before prepareToPlay(), so the processor can
    // rely on them while it allocates. Double precision needs both the request and the processor's
    // support; otherwise it runs in single.
    p.setPlayConfigDetails (numInputChans, numOutputChans, sampleRate, blockSize);
    p.setProcessingPrecision (p.supportsDoublePrecisionProcessing() && isDoublePrecision
                                  ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
    p.setPlayHead (this);
    p.prepareToPlay (sampleRate, blockSize);
}

void FullAudioProcessorPlayer::setProcessor (juce::AudioProcessor* newProcessor)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // Setting the same processor again does nothing, so callers that want it prepared anew must
    // set null first.
    if (newProcessor == processor)
        return;

    // Done before the lock is taken: the callback keeps rendering the old processor during a slow
    // prepare. Without a running device the rate is 0 and preparation waits for
    // deviceAboutToStart().
    if (newProcessor != nullptr && sampleRate > 0.0 && blockSize > 0)
        prepareProcessor (*newProcessor);

    juce::AudioProcessor* old = nullptr;
    {
        const juce::ScopedLock sl (lock);
        // Remembered only if prepared, since audioDeviceStopped() has already released it
        // otherwise. The release itself comes after the swap, when the callback can no longer
        // reach the old processor.
        old = isPrepared ? processor : nullptr;
        processor = newProcessor;
        isPrepared = newProcessor != nullptr && sampleRate > 0.0 && blockSize > 0;
    }

    if (old != nullptr)
        old->releaseResources();
}

void FullAudioProcessorPlayer::setDoublePrecisionProcessing (bool doublePrecision)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (doublePrecision == isDoublePrecision)
        return;

    // The processor leaves the callback while it is re-prepared, so the audio thread never waits
    // for a prepare; and a player whose device is not running does not prepare it at all.
    auto* p = processor;
    setProcessor (nullptr);
    // Changed between the two calls because the second one prepares the processor with this flag.
    isDoublePrecision = doublePrecision;
    setProcessor (p);
}

void FullAudioProcessorPlayer::deviceAboutToStart (double newRate, int newBlockSize, int numIns, int numOuts)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    {
        const juce::ScopedLock sl (lock);
        sampleRate = newRate;
        blockSize = newBlockSize;
        numInputChans = numIns;
        numOutputChans = numOuts;
        // One buffer carries inputs and outputs, so it needs the larger count: 2 inputs and 8
        // outputs make 8 channels. The minimum of 1 sample below keeps the callback's piece loop
        // advancing.
        preparedChannels = std::max (1, std::max (numIns, numOuts));
        preparedSamples = std::max (1, newBlockSize);
        deviceChannels.setSize (preparedChannels, preparedSamples, false, true, false);
        conversionBuffer.setSize (preparedChannels, preparedSamples, false, false, false);
        incomingMidi.ensureSize (2048);
        // Quarter notes restart from the current position because the rate may change. At 120 bpm,
        // 48000 samples played at 48000 Hz are 2 quarter notes; recounted at 96000 Hz they would
        // become 1.
        samplesAnchor = position.getTimeInSamples().orFallback (0);
        ppqAnchor = position.getPpqPosition().orFallback (0.0);
    }

    if (auto* p = processor)
    {
        // Taking the processor out and putting it back releases it if it was prepared, then
        // prepares it with the new settings. Callbacks in between output silence.
        setProcessor (nullptr);
        setProcessor (p);
    }
}

void FullAudioProcessorPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    deviceAboutToStart (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
                        device->getActiveInputChannels().countNumberOfSetBits(),
                        device->getActiveOutputChannels().countNumberOfSetBits());
}

void FullAudioProcessorPlayer::audioDeviceStopped()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    const juce::ScopedLock sl (lock);

    // Under the lock no render is in progress. Clearing isPrepared afterwards keeps setProcessor()
    // from releasing a second time.
    if (processor != nullptr && isPrepared)
        processor->releaseResources();

    sampleRate = 0.0;
    blockSize = 0;
    isPrepared = false;
    preparedChannels = preparedSamples = 0;
    deviceChannels.setSize (1, 1);
}

//==============================================================================
void FullAudioProcessorPlayer::audioDeviceIOCallbackWithContext (const float* const* in, int numIns,
                                                                 float* const* out, int numOuts, int numSamples,
                                                                 const juce::AudioIODeviceCallbackContext&)
{
    // Marks the thread for the checks and for the graph, which expects its caller to have done so.
    const ScopedAudioThread audioThread;
    const juce::ScopedLock sl (lock);   // the device start and stop resize the buffers under it

    // Never grown here: a device that hands over more samples than it announced is rendered in
    // pieces of the announced size, and channels past the announced ones stay silent.
    if (preparedSamples <= 0)
    {
        for (int i = 0; i < numOuts; ++i)
            if (out[i] != nullptr)
                juce::FloatVectorOperations::clear (out[i], numSamples);
        return;
    }

    // With 480 samples announced, a callback of 1024 becomes pieces of 480, 480 and 64. Each is a
    // full block to the processor, with its own transport step.
    for (int start = 0; start < numSamples; start += preparedSamples)
        renderPiece (in, numIns, out, numOuts, start, std::min (preparedSamples, numSamples - start));
}

void FullAudioProcessorPlayer::renderPiece (const float* const* in, int numIns, float* const* out, int numOuts,
                                            int start, int numSamples) noexcept
{
    // The device's channels as one buffer of our own, made when the device started: a buffer that
    // referred to the device's pointers would put its channel table on the heap from 32 channels up.
    const auto numChannels = std::min (std::max (numIns, numOuts), preparedChannels);
    // The last argument avoids reallocation: the size stays within what the device start
    // allocated, so only the buffer's dimensions change.
    deviceChannels.setSize (numChannels, numSamples, false, false, true);
    auto& buffer = deviceChannels;

    for (int i = 0; i < numChannels; ++i)
    {
        auto* dest = buffer.getWritePointer (i);

        if (i < numIns && in[i] != nullptr)
            juce::FloatVectorOperations::copy (dest, in[i] + start, numSamples);
        else
            juce::FloatVectorOperations::clear (dest, numSamples);
    }

    auto rendered = false;

    if (processor != nullptr)
    {
        // Held for the whole block, so the suspended state cannot change halfway. While suspended,
        // the clock stands still and transport requests stay pending.
        const juce::ScopedLock sl2 (processor->getCallbackLock());

        if (! processor->isSuspended())
        {
            applyTransportRequests();

            // Asks the processor rather than isDoublePrecision, since one without double support
            // was prepared in single precision.
            if (processor->isUsingDoublePrecision())
            {
                conversionBuffer.setSize (numChannels, numSamples, false, false, true);

                for (int c = 0; c < numChannels; ++c)
                {
                    auto* d = conversionBuffer.getWritePointer (c);
                    const auto* s = buffer.getReadPointer (c);
                    for (int i = 0; i < numSamples; ++i)
                        d[i] = (double) s[i];
                }

                processor->processBlock (conversionBuffer, incomingMidi);

                for (int c = 0; c < numChannels; ++c)
                {
                    auto* d = buffer.getWritePointer (c);
                    const auto* s = conversionBuffer.getReadPointer (c);
                    for (int i = 0; i < numSamples; ++i)
                        d[i] = (float) s[i];
                }
            }
            else
            {
                processor->processBlock (buffer, incomingMidi);
            }

            // Drops whatever MIDI the processor left in the buffer, which would otherwise come
            // back as input to the next block.
            incomingMidi.clear();
            advanceTransport (numSamples);
            rendered = true;
        }
    }

    for (int i = 0; i < numOuts; ++i)
    {
        if (out[i] == nullptr)
            continue;

        // Without a render the outputs are cleared, so the inputs copied into the buffer never
        // pass straight through.
        if (rendered && i < numChannels)
            juce::FloatVectorOperations::copy (out[i] + start, buffer.getReadPointer (i), numSamples);
        else
            juce::FloatVectorOperations::clear (out[i] + start, numSamples);
    }
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> FullAudioProcessorPlayer::getPosition() const
{
    const juce::SpinLock::ScopedLockType sl (publishedLock);
    return published;
}

void FullAudioProcessorPlayer::transportPlay (bool shouldStartPlaying)   { playRequested.store (shouldStartPlaying); }
void FullAudioProcessorPlayer::transportRewind()                        { rewindRequested.store (true); }

void FullAudioProcessorPlayer::transportStop()
{
    // The exchange tells whether playback was requested: the first call stops, a second one
    // rewinds.
    if (! playRequested.exchange (false))
        rewindRequested.store (true);
}

void FullAudioProcessorPlayer::setTempo (double bpm)
{
    // From a project file, a block or a script: a value that is no number would stop the
    // clock or make every position NaN; one outside the range is brought into it.
    if (std::isfinite (bpm))
        tempoRequested.store (juce::jlimit (minTempo, maxTempo, bpm));
}

void FullAudioProcessorPlayer::setTimeSignature (int numerator, int denominator)
{
    if (numerator > 0 && denominator > 0)
    {
        numeratorRequested.store (numerator);
        denominatorRequested.store (denominator);
    }
}

void FullAudioProcessorPlayer::applyTransportRequests() noexcept
{
    // Read once, so the anchor comparison and the published tempo agree even if another thread
    // changes the request meanwhile.
    const auto bpm = tempoRequested.load();
    const auto samples = position.getTimeInSamples().orFallback (0);

    // The exchange consumes the request, so several rewinds before a block count as one. Play
    // state is untouched, and zeroed anchors also cover a tempo change arriving with the rewind.
    if (rewindRequested.exchange (false))
    {
        position.setTimeInSamples (0);
        position.setTimeInSeconds (0.0);
        position.setPpqPosition (0.0);
        position.setPpqPositionOfLastBarStart (0.0);
        samplesAnchor = 0;
        ppqAnchor = 0.0;
    }
    else if (bpm != anchorBpm)
    {
        // Quarter notes are counted from the last tempo change, so they do not drift block by block.
        samplesAnchor = samples;
        ppqAnchor = position.getPpqPosition().orFallback (0.0);
    }

    anchorBpm = bpm;
    position.setBpm (bpm);
    position.setTimeSignature (TimeSignature { numeratorRequested.load(), denominatorRequested.load() });
    position.setIsPlaying (playRequested.load());
    // Published before the processor runs, so a position asked for during the block is that of its
    // first sample.
    publishPosition();
}

void FullAudioProcessorPlayer::advanceTransport (int numSamples) noexcept
{
    if (! position.getIsPlaying() || sampleRate <= 0.0)
        return;

    const auto samples = position.getTimeInSamples().orFallback (0) + numSamples;
    const auto signature = position.getTimeSignature().orFallback (TimeSignature {});
    // At 48000 Hz and 120 bpm, 24000 samples past the anchor add 24000 * 120 / 2880000 = 1 quarter
    // note. After a change to 60 bpm there, the next 48000 samples also add 1.
    const auto ppq = ppqAnchor + (double) (samples - samplesAnchor) * anchorBpm / (sampleRate * 60.0);

    position.setTimeInSamples (samples);
    // Summed block by block, so time already played keeps the rate it was played at; dividing the
    // total samples by the current rate would jump after a rate change.
    position.setTimeInSeconds (position.getTimeInSeconds().orFallback (0.0) + numSamples / sampleRate);
    position.setPpqPosition (ppq);
    position.setPpqPositionOfLastBarStart (PiecePlayHead::barStartOf (ppq, signature.numerator, signature.denominator));
    publishPosition();
}

void FullAudioProcessorPlayer::publishPosition() noexcept
{
    const juce::SpinLock::ScopedLockType sl (publishedLock);
    published = position;
}

} // namespace deduvave

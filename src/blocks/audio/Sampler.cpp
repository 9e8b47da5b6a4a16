/*
 * Plays a mono sound from memory at a variable speed and records into a buffer it can play from.
 * The message thread builds sounds and recording buffers and hands them over through two slots;
 * settings cross as atomics, some with a request flag. On the audio thread, process records, picks
 * a Source, applies position, gate and pitch changes, then plays or falls silent. Recording comes
 * before selectSource, so the source's length already counts the samples just written. The
 * position is an index in playing order: with Reverse on, 0 is the sound's last sample.
 */
#include "blocks/audio/Sampler.h"
#include "blocks/audio/SoundFiles.h"

#include "inspector/BooleanPropertyComponent.h"
#include "inspector/ButtonPropertyComponent.h"
#include "inspector/ChoicePropertyComponent.h"
#include "inspector/NumericalPropertyComponent.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/SliderPropertyComponent.h"
#include "inspector/TextPropertyComponent.h"

#include <cmath>

namespace deduvave
{

namespace
{
    // The factor is the twelfth root of 2: note 69 gives 440 and note 81 gives 880. recomputeSpeed
    // uses only the ratio of two results, in which the 440 cancels out.
    double frequencyOf (double note) noexcept { return 440.0 * std::pow (1.059463094359295, note - 69.0); }
}

Sampler::Sampler()
    : BlockType (typeName, { 2, 1, 4, 1 },
                  { "Amplitude Modulation\n\nInput for amplitude modulation.\nRange: [ 0 ... 1 ]",
                    "Audio Input\n\nWrites into internal audio buffer from this input",
                    "Recording date\n\nRecording into internal buffer starts whenever a positive value appears on this port",
                    "Gate Trigger\n\nPlaying starts on positive incoming event and it can stop on non-positive one too.",
                    "Position\n\nRange: [ 0 ... n ]", "Pitch\n\nRange: [ 0 ... 127 ]" },
                  { "Audio Output", "Current Position" },
                  { "AmpMod", "In", "Record", "GateTrig", "SetPos", "Pitch" }, { "Out", "Position" },
                  // The graph routes audio by bus channels: the two inputs need buses of their own.
                  BusesProperties().withInput ("Modulation", juce::AudioChannelSet::mono(), true)
                                   .withInput ("Record", juce::AudioChannelSet::mono(), true)
                                   .withOutput ("Output", juce::AudioChannelSet::mono(), true), true)
{
    attachVar ("Loop", loop);
    attachVar ("Reverse", reverse);
    attachVar ("StopOnGateOff", stopOnGateOff);
    attachVar ("SoundSource", soundSource);

    setProperty ("BasePitch", 69.0, false);
    // The same as the base pitch, so the speed is 1 until a Pitch value arrives.
    setLastValue (pitchInput, 69.0);
    setProperty ("SoundSource", 0, false);
    setProperty ("SoundPath", juce::String(), false);
    setProperty ("PlaybackPosition", 0.0, false);
    // Present from the start, so that the audio thread's writes never add a name.
    setProperty (playFromName, 0.0, false);
    setProperty ("Loop", false, false);
    setProperty ("Reverse", false, false);
    setProperty ("StopOnGateOff", false, false);
}

void Sampler::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    SoundBlock::prepareToPlay (sampleRate, maximumBlockSize);

    // The audio thread does not run this block now: its buffers and counts change together.
    deviceRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    interpolator.reset();
    // Holds one block of sound while play multiplies it by the modulation; play compares its size
    // with the block before using it.
    workBuffer.setSize (1, juce::jmax (1, maximumBlockSize));
    recordedCount = 0;
    reversedRecordStale = false;
    position = 0;
    sounds.settle();

    // What was recorded at another rate is discarded.
    recordingRate = 0.0;
    recordings.publish (nullptr);
    // recording is a plain pointer to what the slot holds, so it is read again after each publish.
    // Where no room gets made it is null, which record and selectSource both test for.
    recording = recordings.settle();
    makeRecordingRoom();
    recording = recordings.settle();
}

void Sampler::makeRecordingRoom()
{
    // 30 seconds twice over (11.5 MB at 48 kHz) for each Sampler of a project: only for one
    // that can record, so that a project of many Samplers takes what it uses.
    constexpr int recordPin = 2 + recordInput;   // after the two audio inputs
    // Pins count the audio inputs first, so Record, value input 0, is pin 2. Room already made for
    // this rate is kept, so wiring Record again does not replace it.
    if (! isWired (recordPin, true) || recordingRate == deviceRate)
        return;

    try
    {
        // Filled completely before it is published. If memory runs out halfway, the unique_ptr
        // frees what was made and recordingRate keeps its old value, so wiring Record again makes
        // another attempt.
        auto room = std::make_unique<Recording>();
        // At 48 kHz this is 30 * 48000 = 1440000 samples for each of the two buffers.
        const auto capacity = (int) (maxRecordSeconds * deviceRate);
        room->forward.setSize (1, capacity);
        room->reversed.setSize (1, capacity);
        room->forward.clear();
        room->reversed.clear();
        room->rate = deviceRate;
        recordings.publish (std::move (room));
        recordingRate = deviceRate;
    }
    catch (const std::bad_alloc&)
    {
        setStatus ("There is not enough memory to record: the Sampler records nothing");
    }
}

// The index counts value inputs on their own, unlike the pins isWired takes: Record is 0 here and
// pin 2 there. The modulation wire is looked up afresh on each change instead of being worked out
// from the arguments.
void Sampler::onPortConnected (int index, bool isInput, SignalType type)
{
    SoundBlock::onPortConnected (index, isInput, type);
    modulationConnected = isWired (0, true);
    if (isInput && type == valueSignal && index == recordInput)
        makeRecordingRoom();
}

void Sampler::onPortDisconnected (int index, bool isInput, SignalType type)
{
    SoundBlock::onPortDisconnected (index, isInput, type);
    modulationConnected = isWired (0, true);
    // Only noted here: the last Pitch value and the speed belong to the audio thread, so process
    // resets them.
    if (isInput && type == valueSignal && index == pitchInput)
        pitchWireGone = true;
}

void Sampler::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (countRowButton (name))
        return;

    if (name == "SoundPath")
    {
        loadSound (value.toString());
    }
    else if (name == "BasePitch")
    {
        const double v = value;
        const double c = std::isfinite (v) ? juce::jlimit (0.0, 127.0, v) : basePitch.load();
        // An out-of-range value is written back corrected, 140 as 127, and this call stores
        // nothing. A NaN differs from everything, so it too comes here and is replaced by the
        // current base pitch.
        if (c != v)
        {
            setProperty ("BasePitch", c, true);
            return;
        }
        basePitch = c;
        speedRequest = true;
    }
    else if (name == "SoundSource")
    {
        internalSource = (int) value != 0;
        // The old index means nothing in the other source, so the position goes back to "Start
        // from".
        positionRequest = true;
    }
    else if (name == playFromName)
    {
        const double v = value;
        playFrom = std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : 0.0;
        positionRequest = true;
    }
    else if (name == "Loop")           looping = (bool) value;
    else if (name == "Reverse")        reversed = (bool) value;
    else if (name == "StopOnGateOff")  gateStops = (bool) value;
}

// Reads the whole sound into memory and makes its reversed copy before publishing, so the audio
// thread can change direction by choosing the other buffer. A failed read drops the previous sound
// as well.
void Sampler::soundOpened (Opened opened)
{
    auto& reader = *opened.reader;
    auto sound = std::make_unique<Sound>();
    sound->rate = reader.sampleRate > 0.0 ? reader.sampleRate : 44100.0;

    if (const auto read = SoundFiles::readWhole (reader, getProperty ("SoundPath").toString(), sound->forward); read.failed())
    {
        setStatus (read.getErrorMessage());
        dropSound();
        return;
    }

    reportShortfall (reader);
    sound->reversed.makeCopyOf (sound->forward);
    sound->reversed.reverse (0, sound->reversed.getNumSamples());
    sounds.publish (std::move (sound));
    positionRequest = true;
}

void Sampler::dropSound()
{
    sounds.publish (nullptr);
    positionRequest = true;
}

// An empty Source, with null samples and zero length and rate, means there is nothing to play.
// resetPosition and positionSeconds allow for it, and process answers it with silence. The pointer
// is chosen again in each pass and must not be kept beyond it.
Sampler::Source Sampler::selectSource (const Sound* sound) noexcept
{
    const bool backwards = reversed.load (std::memory_order_relaxed);

    if (internalSource.load (std::memory_order_relaxed))
    {
        if (recording == nullptr)
            return {};

        if (backwards && reversedRecordStale)
        {
            // Reversed only when needed, in the buffer made for it.
            auto* dest = recording->reversed.getWritePointer (0);
            // Only the recorded part is mirrored: three samples are written as src[2], src[1],
            // src[0], and the unused rest of the buffer never reaches the front.
            const auto* src = recording->forward.getReadPointer (0);
            for (juce::int64 i = 0; i < recordedCount; ++i)
                dest[i] = src[recordedCount - 1 - i];
            reversedRecordStale = false;
        }
        // The length is what was recorded, not the buffer's capacity.
        return { (backwards ? recording->reversed : recording->forward).getReadPointer (0), recordedCount, deviceRate };
    }

    if (sound == nullptr)
        return {};

    return { (backwards ? sound->reversed : sound->forward).getReadPointer (0), sound->forward.getNumSamples(), sound->rate };
}

void Sampler::resetPosition (const Source& source) noexcept
{
    // Inside the sound, whatever the fraction: the interpolator never reads past its end.
    const auto start = (juce::int64) (playFrom.load (std::memory_order_relaxed) * (double) source.length);
    // A fraction of 1 in 1000 samples gives 1000, which is brought back to 999, the last index.
    position = source.length > 0 ? juce::jlimit ((juce::int64) 0, source.length - 1, start) : 0;
}

void Sampler::start (const Source& source) noexcept
{
    resetPosition (source);
    // Set even for an empty source: process stays silent, and playing begins once there is a
    // sound, unless a stop comes first.
    playing = true;
    // The interpolator remembers its last input samples; without the reset, some of the old place
    // would be heard at the new start.
    interpolator.reset();
}

void Sampler::recomputeSpeed (double pitch) noexcept
{
    const double p = std::isfinite (pitch) ? juce::jmax (pitch, 0.0001) : 69.0;
    // Pitch 81 against base 69 gives 2, an octave up; pitch 57 gives 0.5. The result is above
    // zero, which positionSeconds relies on when it divides by it.
    speedRatio = frequencyOf (p) / frequencyOf (basePitch.load (std::memory_order_relaxed));
}

double Sampler::positionSeconds (const Source& source) const noexcept
{
    // Time as heard at the current speed: sample 48000 of a 48 kHz sound is at 0.5 seconds when
    // the speed is 2.
    return source.rate > 0.0 ? (double) position / source.rate / speedRatio : 0.0;
}

void Sampler::record (const juce::AudioBuffer<float>& audio) noexcept
{
    if (recording == nullptr)
        return;

    // Capped: what does not fit is not recorded.
    auto& recordBuffer = recording->forward;
    const auto room = (juce::int64) recordBuffer.getNumSamples() - recordedCount;
    const int n = (int) juce::jmin ((juce::int64) audio.getNumSamples(), room);
    if (n <= 0)
        return;

    auto* dest = recordBuffer.getWritePointer (0, (int) recordedCount);
    // Channel 1 is the Record input. When it carries nothing, silence is written instead, so the
    // recording keeps its timing.
    if (audio.getNumChannels() > 1 && ! audio.hasBeenCleared())
        juce::FloatVectorOperations::copy (dest, audio.getReadPointer (1), n);
    else
        juce::FloatVectorOperations::clear (dest, n);

    recordedCount += n;
    // selectSource makes the reversed copy again when it next plays backwards.
    reversedRecordStale = true;
}

// Needs at least one sample in the source, which process checks first; the clamp below would have
// an upper limit of -1 otherwise.
void Sampler::play (juce::AudioBuffer<float>& audio, const Source& source) noexcept
{
    const int n = audio.getNumSamples();
    // Channel 0 brings the modulation in and takes the sound out, so a modulated sound is made in
    // workBuffer first and multiplied in afterwards. A block longer than workBuffer is played
    // unmodulated rather than written past its end.
    const bool modulated = modulationConnected.load (std::memory_order_relaxed) && n <= workBuffer.getNumSamples();
    auto* dest = modulated ? workBuffer.getWritePointer (0) : audio.getWritePointer (0);

    // A recording started again can be shorter than the position reached in the old one.
    position = juce::jlimit ((juce::int64) 0, source.length - 1, position);
    const bool wraps = looping.load (std::memory_order_relaxed);

    // The sound's own rate against the device's: a 48 kHz sound keeps its pitch at 44.1 kHz.
    const double ratio = speedRatio * source.rate / deviceRate;
    // The samples left before the end. Beyond them the interpolator steps back by its last
    // argument, the sound's length, when looping; with 0 there it is fed silence.
    const auto available = (int) juce::jmin (source.length - position, (juce::int64) std::numeric_limits<int>::max());
    const int used = interpolator.process (ratio, source.samples + position, dest, n, available,
                                           wraps ? (int) juce::jmin (source.length, (juce::int64) std::numeric_limits<int>::max()) : 0);

    if (modulated)
        juce::FloatVectorOperations::multiply (audio.getWritePointer (0), dest, n);

    position += used;
    if (position >= source.length)
    {
        if (wraps)
        {
            // A remainder, not one subtraction, because a block can pass the end of a short loop
            // several times: length 100, position 90 and 250 used make 340, which becomes 40.
            position %= source.length;
        }
        else
        {
            position = source.length;
            playing = false;
        }
    }
}

void Sampler::process (juce::AudioBuffer<float>& audio, ValueBuffers& values)
{
    auto& out = *values.getUnchecked (0);
    const auto* sound = sounds.acquire();

    // Room to record in, made when the Record input was wired: a recording starts afresh in it.
    if (auto* room = recordings.acquire(); room != recording)
    {
        recording = room;
        recordedCount = 0;
        reversedRecordStale = false;
    }

    // Record start and recording: the last Record value decides.
    if (hasEvents (recordInput) && lastValue (recordInput) > 0.0)
        recordedCount = 0;
    // Needs no event in this pass: the last value keeps the recording going until one that is not
    // positive arrives.
    if (lastValue (recordInput) > 0.0)
        record (audio);

    auto source = selectSource (sound);

    if (positionRequest.exchange (false))
        resetPosition (source);

    if (hasEvents (gateInput) && lastValue (gateInput) > 0.0)
    {
        start (source);
        emit (out, positionSeconds (source));
    }
    else if (gateStops.load (std::memory_order_relaxed))
    {
        // No event is not a gate-off, hence the 1.0. The negated test below also stops on a NaN.
        const double v = hasEvents (gateInput) ? lastValue (gateInput) : 1.0;
        if (! (v > 0.0))
            playing = false;
    }

    if (hasEvents (positionInput))
    {
        const double v = lastValue (positionInput);
        if (std::isfinite (v))
        {
            // Seconds to samples at the source's own rate: 1.5 at 44.1 kHz is sample 66150. This
            // follows the gate, so a position arriving together with a gate decides where the
            // sound starts.
            const auto at = (juce::int64) (juce::jmax (v, 0.0) * source.rate);
            position = source.length > 0 ? juce::jlimit ((juce::int64) 0, source.length - 1, at) : 0;

            // Without a sound there is no fraction to show: "Start from" stays.
            const double seconds = source.rate > 0.0 ? (double) source.length / source.rate : 0.0;
            if (seconds > 0.0)
                setProperty (playFromName, juce::jlimit (0.0, seconds, v) / seconds, true);
        }
    }

    // A removed Pitch wire brings the speed back to 1, unless new Pitch events came with it.
    if (pitchWireGone.exchange (false) && staged (pitchInput).getNumEvents() <= 1)
    {
        setLastValue (pitchInput, basePitch.load());
        speedRequest = true;
    }
    // When Pitch events are present the flag is not taken, so it stays up for a pass without them,
    // which works out the same speed again.
    if (hasEvents (pitchInput) || speedRequest.exchange (false))
        recomputeSpeed (lastValue (pitchInput));

    for (int n = takePlayRequests(); n > 0; --n)
    {
        start (source);
        emit (out, positionSeconds (source));
    }
    if (takePlayRowRequests() > 0)
    {
        resetPosition (source);
        playing = true;
    }
    // Comes after every way of starting, so a click on Stop wins within the pass.
    if (takeStopRowRequests() > 0)
        playing = false;

    // Guards what play relies on. playing is left as it is, so a missing sound does not cancel the
    // start.
    if (! playing || source.samples == nullptr || source.length < 1)
    {
        silence (audio);
        return;
    }

    play (audio, source);
    emit (out, positionSeconds (source));
}

void Sampler::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;
    builder.add (new ChoicePropertyComponent (soundSource, owner, "SoundSource", "Source", { "File", "Internal buffer" }, { 0, 1 }));
    builder.add (new TextPropertyComponent (owner, "SoundPath", "File\\URL", 4096, false, true));
    builder.add (new NumericalPropertyComponent (owner, "BasePitch", "Base pitch", true));
    builder.add (new ButtonPropertyComponent (owner, "Play", "Play"));
    builder.add (new ButtonPropertyComponent (owner, "Stop", "Stop"));
    builder.add (new SliderPropertyComponent (owner, playFromName, "Start from", 0.0, 1.0, 0.0, false, true));
    builder.add (new BooleanPropertyComponent (loop, owner, "Loop", "Loop"));
    builder.add (new BooleanPropertyComponent (reverse, owner, "Reverse", "Reverse"));
    builder.add (new BooleanPropertyComponent (stopOnGateOff, owner, "StopOnGateOff", "Gate stops"));
    init (builder.getMonitors());
}

} // namespace deduvave

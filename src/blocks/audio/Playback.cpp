/*
 * Drives a SoundStream from value events, clicks and property edits. onPropertySet only starts a
 * load or stores atomics; process collects these in the next callback and there moves, starts and
 * stops the stream. Steps run in a fixed order, so a later one overrides an earlier one: a Stop
 * event beats a Play event of the same callback, but an Alt-click still starts the sound after it.
 */
#include "blocks/audio/Playback.h"

#include "inspector/ButtonPropertyComponent.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/SliderPropertyComponent.h"
#include "inspector/TextPropertyComponent.h"

#include <cmath>

namespace deduvave
{

Playback::Playback()
    : BlockType (typeName, { 0, 2, 3, 1 },
                  { "Play", "Stop", "Set position" }, { "Out 1", "Out 2", "Position" },
                  { "Play", "Stop", "SetPos" }, { "Out1", "Out2", "Position" },
                  BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true), true)
{
    setProperty ("SoundPath", juce::String(), false);
    // Present from the start, so that the audio thread's writes never add a name.
    setProperty (playFromName, 0.0, false);
    setProperty ("PlaybackPosition", 0.0, false);
}

void Playback::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (countRowButton (name))
        return;

    if (name == "SoundPath")
        loadSound (value.toString());
    else if (name == playFromName)
    {
        const double fraction = value;
        // Clamped here, with NaN and infinity turned into 0, so resetPosition can multiply by it
        // unchecked.
        playFrom.store (std::isfinite (fraction) ? juce::jlimit (0.0, 1.0, fraction) : 0.0);
        // Raised after playFrom is stored: a callback that sees the flag also sees the new
        // fraction.
        positionRequest.store (true);
    }
}

void Playback::soundOpened (Opened sound)
{
    publishStream (std::move (sound), playFrom.load());
}

void Playback::dropSound()
{
    dropStream();
}

void Playback::resetPosition (SoundStream& stream) noexcept
{
    // A fraction of 0.25 in a 40 second sound gives 10 seconds.
    stream.setPositionSeconds (playFrom.load (std::memory_order_relaxed) * stream.getLengthSeconds());
}

void Playback::process (juce::AudioBuffer<float>& audio, ValueBuffers& values)
{
    auto* stream = acquireStream();
    auto& position = *values.getUnchecked (0);

    // The exchange comes first, so a request made while there is no stream is used up, not kept.
    if (positionRequest.exchange (false) && stream != nullptr)
        resetPosition (*stream);

    if (hasEvents (playInput) && stream != nullptr)
    {
        resetPosition (*stream);
        stream->start();
        emit (position, stream->getPositionSeconds());
    }

    if (hasEvents (stopInput) && stream != nullptr)
        stream->stop();

    if (hasEvents (setPositionInput))
    {
        const double v = lastValue (setPositionInput);
        if (stream != nullptr && std::isfinite (v))
        {
            stream->setPositionSeconds (v);

            // Without a sound there is no fraction to show: "Start from" stays.
            const double length = stream->getLengthSeconds();
            // In a 60 second sound, 15 gives 0.25 and 90 is clamped to 1.
            if (length > 0.0)
                setProperty (playFromName, juce::jlimit (0.0, length, v) / length, true);
        }
    }

    // The count is taken once, before the stream is tested: clicks made without a sound are
    // discarded.
    for (int n = takePlayRequests(); n > 0 && stream != nullptr; --n)
    {
        resetPosition (*stream);
        stream->start();
        emit (position, 0.0);
    }

    for (int n = takePlayRowRequests(); n > 0 && stream != nullptr; --n)
    {
        resetPosition (*stream);
        stream->start();
    }

    // Handled after the Play row, so Stop wins when both were clicked since the last callback.
    if (takeStopRowRequests() > 0 && stream != nullptr)
        stream->stop();

    if (stream != nullptr && stream->isPlaying())
    {
        render (*stream, audio);
        emit (position, stream->getPositionSeconds());
    }
    else
    {
        silence (audio);
    }
}

void Playback::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;
    builder.add (new TextPropertyComponent (owner, "SoundPath", "File\\URL", 4096, false, true));
    builder.add (new ButtonPropertyComponent (owner, "Play", "Play"));
    builder.add (new ButtonPropertyComponent (owner, "Stop", "Stop"));
    builder.add (new SliderPropertyComponent (owner, playFromName, "Start from", 0.0, 1.0, 0.0, false, true));
    init (builder.getMonitors());
}

} // namespace deduvave

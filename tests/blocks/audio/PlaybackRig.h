#pragma once

#include "AudioGraph.h"

#include "blocks/audio/Playback.h"

namespace deduvave::test
{

/** A Playback wired to a sink (both outputs and the position), its three value inputs fed by
    a source. */
struct PlaybackRig
{
    explicit PlaybackRig (double rate = 48000.0)
        : g (rate, 256), source (g.add<SourceBlock> (0, 0, 3)), sink (g.add<SinkBlock> (2, 0, 1)),
          playback (g.make<Playback> ("Playback"))
    {
        for (int pin = 0; pin < 3; ++pin)
            g.wire (source, GraphHarness::value (pin), playback, GraphHarness::value (pin));
        g.wire (playback, 0, sink, 0);
        g.wire (playback, 1, sink, 1);
        g.wire (playback, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.prepare();
    }

    void load (const juce::String& path)
    {
        playback.setProperty ("SoundPath", path);
        deliverPendingMessages();
    }

    void load (const juce::File& file) { load (file.getFullPathName()); }

    /** An event on a value input, `offset` samples into the next callback. */
    void at (int pin, double value, double offset = 0.0) { source.scheduleValue (pin, value, (double) g.samplesRun + offset); }

    AudioGraph g;
    SourceBlock& source;
    SinkBlock& sink;
    Playback& playback;
};

} // namespace deduvave::test

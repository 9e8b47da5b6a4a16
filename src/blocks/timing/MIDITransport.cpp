/*
 * Sends transport messages from two sources, bytes posted by other threads and changes seen at the
 * play head. Both pass through follow(), which records what was last sent in two flags, so
 * process() sends only when the play head disagrees with them. Posted messages are taken first,
 * and go out even with global transport off.
 */
#include "blocks/timing/MIDITransport.h"

#include "engine/events/EventCapacity.h"

namespace deduvave
{

MIDITransport::MIDITransport()
    : BlockType (typeName, { 0, 1, 0, {}, { "Output control signal" }, {}, { "CtrlOut" } })
{
    songPosition = addBlockParameter (std::make_unique<juce::AudioParameterInt> ("SongPosition", "SongPosition", 0, 16383, 0));
    songSelect = addBlockParameter (std::make_unique<juce::AudioParameterInt> ("SongSelect", "SongSelect", 0, 127, 0));
    sendGlobalTransport = addBlockParameter (std::make_unique<juce::AudioParameterBool> ("SendGlobalTransport", "SendGlobalTransport", true));
}

bool MIDITransport::post (std::initializer_list<juce::uint8> bytes)
{
    return handOver.post (bytes.begin(), (int) bytes.size());
}

void MIDITransport::follow (juce::uint8 message) noexcept
{
    switch (message)
    {
        case 0xfa: transportRunning = true;  transportPaused = false; break;
        case 0xfb: transportRunning = true;  transportPaused = true;  break;
        case 0xfc: transportRunning = false; transportPaused = true;  break;
        case 0xff: transportRunning = false; transportPaused = false; break;
        default: break;
    }
}

void MIDITransport::process (int, MidiBuffers& ports)
{
    auto& out = *ports.getUnchecked (0);
    handOver.moveInto (out, 0);
    // Longer messages, such as the 3-byte song position, do not affect the flags.
    for (const auto m : out)
        if (m.numBytes == 1)
            follow (m.data[0]);

    if (! sendGlobalTransport->get())
        return;

    const auto position = readPlayHead();
    if (! position.has_value())
        return;

    const bool playing = position->getIsPlaying();
    const auto ppq = position->getPpqPosition();
    const bool atStart = ppq.hasValue() && *ppq == 0.0;   // a position that is not a number is not 0

    // Stopping at beat 8 sends 0xfc, and playing again sends 0xfb. Returning to 0 while stopped
    // sends 0xff once, because follow() then clears the paused flag, and the next start sends
    // 0xfa.
    juce::uint8 message = 0;
    if (playing && ! transportRunning)
        message = transportPaused ? 0xfb : 0xfa;
    else if (! playing && transportRunning)
        message = atStart ? 0xff : 0xfc;
    else if (! playing && transportPaused && atStart)
        message = 0xff;

    if (message != 0)
    {
        EventCapacity::add (out, &message, 1, 0);
        follow (message);
    }
}

} // namespace deduvave

// The MIDI blocks that read their parameters per event read a copy kept in the block's own line:
// every way a parameter is set while the graph plays must reach that copy before the next event.
#include "support/FamilyRig.h"

#include <functional>

namespace deduvave::test
{
namespace
{

// Throws instead of returning null, so that a mistyped ID in the tables stops the test with that
// ID in the message.
juce::RangedAudioParameter& parameterOf (juce::AudioProcessor& block, const juce::String& id)
{
    for (auto* p : block.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
            return *ranged;
    throw std::logic_error ("no parameter " + id.toStdString());
}

/** How a parameter gets its value while the graph plays. */
struct Route
{
    const char* name;
    // The float is in the parameter's own units (61 for a note number, 2 for a factor), not in 0
    // to 1; a route that needs the normalised value converts it itself.
    std::function<void (FamilyRig&, const juce::String&, float)> apply;
};

const Route routes[] {
    { "a gesture (notifying the host)", [] (FamilyRig& rig, const juce::String& id, float plain) { rig.set (id, plain); } },
    { "host automation (setValue, no listeners told)", [] (FamilyRig& rig, const juce::String& id, float plain)
      {
          // setValue takes the normalised value, hence the conversion. A block that refreshed its
          // copy only from listener callbacks would miss this change.
          auto& p = parameterOf (*rig.block, id);
          p.setValue (p.convertTo0to1 (plain));
      } },
    { "a state restored (preset, undo, paste)", [] (FamilyRig& rig, const juce::String& id, float plain)
      {
          // The block's state as saved, with the parameter changed by another block of its type.
          const auto other = rig.format.createInstance (rig.block->getName(), {}, rig.setup.sampleRate, rig.setup.preparedBlockSize());
          // The other instance first loads this block's state, so that the values a case has
          // preset survive the round trip. Starting from its defaults, it would put velocityAmp
          // back and the includeNoteOffs row would no longer give 2 x 40 = 80.
          juce::MemoryBlock state;
          rig.block->getStateInformation (state);
          other->setStateInformation (state.getData(), (int) state.getSize());
          auto& p = parameterOf (*other, id);
          p.setValueNotifyingHost (p.convertTo0to1 (plain));
          other->getStateInformation (state);
          rig.block->setStateInformation (state.getData(), (int) state.getSize());
      } },
};

TEST (MidiParameterMirror, EveryWayOfSettingAParameterReachesTheRunningBlock)
{
    struct Case
    {
        const char* type;
        const char* parameter;
        float plain;
        std::vector<juce::uint8> sent;
        int output;
        std::vector<juce::uint8> before, after;   // empty: nothing leaves that output
        std::vector<std::pair<const char*, float>> preset {};   // set before playing
    };

    // Each row picks a message whose result differs before and after the change, so a stale copy
    // cannot pass. For rangeMin 10, velocity 1 becomes 10 + 117 / 127 = 10.9, rounded to 11. Where
    // a switch has no effect alone, the preset supplies what it needs: includeZeros acts only with
    // includeNoteOffs on. The AllButMode row runs the other way round, silent before and sounding
    // after.
    const Case cases[] {
        { "MIDI Ch Filter", "Channel2", 0.0f, { 0x91, 60, 100 }, 0, { 0x91, 60, 100 }, {} },
        { "MIDI Ch Remap", "Channel1", 3.0f, { 0x90, 60, 100 }, 0, { 0x90, 60, 100 }, { 0x92, 60, 100 } },
        { "MIDI Notes Filter", "Ch1Min", 61.0f, { 0x90, 60, 100 }, 0, { 0x90, 60, 100 }, {} },
        { "MIDI Notes Filter", "Ch1Max", 59.0f, { 0x80, 60, 0 }, 0, { 0x80, 60, 0 }, {} },
        { "MIDI Zones", "Ch1Max", 59.0f, { 0x93, 60, 100 }, 0, { 0x90, 60, 100 }, {} },
        { "MIDI Zones", "Ch1Active", 0.0f, { 0xB3, 7, 64 }, 0, { 0xB0, 7, 64 }, {} },
        { "MIDI Velocity Amplifier", "velocityAmp", 2.0f, { 0x90, 60, 40 }, 0, { 0x90, 60, 40 }, { 0x90, 60, 80 } },
        { "MIDI Velocity Amplifier", "rangeMax", 50.0f, { 0x90, 60, 127 }, 0, { 0x90, 60, 127 }, { 0x90, 60, 50 } },
        { "MIDI Velocity Amplifier", "rangeMin", 10.0f, { 0x90, 60, 1 }, 0, { 0x90, 60, 1 }, { 0x90, 60, 11 } },
        { "MIDI Velocity Amplifier", "includeNoteOffs", 1.0f, { 0x80, 60, 40 }, 0, { 0x80, 60, 40 }, { 0x80, 60, 80 },
          { { "velocityAmp", 2.0f } } },
        { "MIDI Velocity Amplifier", "includeZeros", 1.0f, { 0x80, 60, 0 }, 0, { 0x80, 60, 0 }, { 0x80, 60, 10 },
          { { "includeNoteOffs", 1.0f }, { "rangeMin", 10.0f } } },
        { "MIDI Filter", "channelRangeMax", 1.0f, { 0x91, 60, 100 }, 0, { 0x91, 60, 100 }, {} },
        { "MIDI Filter", "data2RangeMin", 101.0f, { 0xB0, 7, 100 }, 4, { 0xB0, 7, 100 }, {} },
        { "MIDI Filter", "AllButMode", 1.0f, { 0x90, 60, 100 }, 1, {}, { 0x90, 60, 100 } },
    };

    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        for (const auto& route : routes)
            for (const auto& c : cases)
            {
                // A new rig for each pair of route and case, so that no row starts from a
                // parameter moved by an earlier one.
                FamilyRig rig (c.type, s);
                for (const auto& [id, plain] : c.preset)
                    rig.set (id, plain);
                rig.sendMidi (0, c.sent, s.ms (1));
                rig.render (s.ms (2));

                // Playing on: the change lands between two events, the second one follows it.
                route.apply (rig, c.parameter, c.plain);
                // Event times count from the start of playing, while render takes a length: the
                // first render covers 0 to 2 ms, the second goes on to 4 ms, and 3 ms falls inside
                // it.
                rig.sendMidi (0, c.sent, s.ms (3));
                rig.render (s.ms (2));

                // An empty byte list adds no event, so a row expecting silence also fails when
                // something does leave the output.
                Events expected;
                if (! c.before.empty())
                    expected.push_back (event (s.ms (1), c.before));
                if (! c.after.empty())
                    expected.push_back (event (s.ms (3), c.after));

                EXPECT_EVENTS (expected, rig.midiOut (c.output)) << c.type << " " << c.parameter << " by " << route.name;
            }
    });
}

} // namespace
} // namespace deduvave::test

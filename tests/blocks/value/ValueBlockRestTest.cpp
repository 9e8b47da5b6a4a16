#include "support/FamilyRig.h"

#include "blocks/value/Random.h"
#include "blocks/value/Readout.h"
#include "blocks/value/TwoInputArithmetic.h"

#include <functional>

namespace deduvave::test
{
namespace
{

/** A rig with room for a second source. */
struct Rig : FamilyRig
{
    using FamilyRig::FamilyRig;
    SourceBlock* other = nullptr;
};

TEST (ValueBlockRest, WhatIsSetFromElsewhereIsAnsweredInTheNextPassOfABlockAtRest)
{
    // The block has had its events and rests (the render does not call it while its pins carry
    // nothing); then something done on the message thread must still reach the next pass: a
    // click (the block wakes itself), a wire gone (the rebuild reads every block's pins again).
    struct Case
    {
        const char* type;
        std::function<void (Rig&)> feed, act;
        std::function<void (Rig&, juce::int64 actedAt)> check;
    };

    const Case cases[] {
        { "Add",
          [] (Rig& g) { g.sendValue (0, 2, 1); g.sendValue (1, 3, 2); },
          [] (Rig& g) { g.blockAs<TwoInputArithmetic>().altClicked(); },
          [] (Rig& g, juce::int64 at) { EXPECT_EVENTS (g.stepped ({ { at, 5 } }), g.valueOut (0)); } },

        { "Random",
          [] (Rig& g) { g.sendValue (0, 1, 1); },
          [] (Rig& g) { g.blockAs<Random>().altClicked(); },
          [] (Rig& g, juce::int64 at)
          {
              for (int pin : { 0, 1 })
              {
                  const auto drawn = g.valueOut (pin);
                  ASSERT_EQ (drawn.size(), 1u) << "output " << pin;
                  EXPECT_EQ (drawn[0].time, (double) g.passStart (at)) << "output " << pin;
              }
          } },

        // A MIDI wire gone: the notes it held are forgotten and the gate closes.
        { "Unpack MIDI",
          [] (Rig& g) { g.sendMidi (0, { 0x90, 60, 100 }, 1); },
          [] (Rig& g) { g.unwire (*g.source, GraphHarness::midi (0), *g.block, GraphHarness::midi (0)); },
          [] (Rig& g, juce::int64 at) { EXPECT_EVENTS (g.stepped ({ { at, 0 } }), g.valueOut (4)); } },

        // One of two wires gone: 0 at once, then the newest value of the wire left.
        { "Readout",
          [] (Rig& g)
          {
              g.other = &g.add<SourceBlock> (0, 0, 1);
              g.wire (*g.other, GraphHarness::value (0), *g.block, GraphHarness::value (0));
              g.sendValue (0, 2.5, 1);
          },
          [] (Rig& g)
          {
              auto& readout = g.blockAs<Readout>();
              readout.syncDisplay();
              EXPECT_EQ (readout.getShownValue(), 2.5);
              g.unwire (*g.other, GraphHarness::value (0), *g.block, GraphHarness::value (0));
              EXPECT_EQ (readout.getShownValue(), 0.0);
          },
          [] (Rig& g, juce::int64)
          {
              auto& readout = g.blockAs<Readout>();
              readout.syncDisplay();
              EXPECT_EQ (readout.getShownValue(), 2.5);
          } },
    };

    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.type);
            Rig g (c.type, s);
            c.feed (g);
            g.render (512);
            g.clearRecorded();

            const auto actedAt = g.samplesRun;
            c.act (g);
            g.render (s.preparedBlockSize());
            c.check (g, actedAt);
        }
    });
}

} // namespace
} // namespace deduvave::test

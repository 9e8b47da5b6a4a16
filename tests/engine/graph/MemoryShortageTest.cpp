// Work the graph posts to the message loop that runs out of memory: nothing escapes to the loop
// (which would end the program), the sequence that was running plays on, the log says why, and a
// rebuild that waited is made once memory is there again.
#include "engine/graph/MemoryShortage.h"

#include "blocks/value/Selector.h"
#include "scripting/expression/ScriptHeapLimit.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"
#include "support/PinChangeRelay.h"

#include <thread>

namespace deduvave::test::memory_shortage_test
{

/** A plug-in (a gain) that takes `needs` bytes when it is prepared, on a machine of 64 MB (the
    heap limit stands for it): more throws std::bad_alloc from its prepare, as a plug-in does
    whose buffers need more memory than there is. */
class HungryPlugin : public FakeHostedPlugin
{
public:
    HungryPlugin() : FakeHostedPlugin (0, 0, 2, 0, false, false) {}

    void prepareToPlay (double rate, int blockSize) override
    {
        FakeHostedPlugin::prepareToPlay (rate, blockSize);
        const ScriptHeapLimit machine (machineBytes);
        room.assign (needs, 0);
    }

    static constexpr std::size_t machineBytes = std::size_t (64) << 20;
    std::size_t needs = machineBytes * 4;

private:
    std::vector<char> room;
};

struct Log : juce::Logger
{
    Log()           { juce::Logger::setCurrentLogger (this); }
    ~Log() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& line) override   { lines.add (line); }
    bool has (const juce::String& words) const            { return lines.joinIntoString ("\n").contains (words); }
    juce::StringArray lines;
};

/** A graph that plays its input at half gain (input -> half -> output; the input is a constant
    0.5), with two Selectors whose pins can change. */
struct Playing
{
    Playing()
    {
        input = &g.addDevice (AudioGraphIOProcessor::audioInputNode);
        half.gain = 0.5f;
        g.graph.addNode (std::move (halfOwned));
        output = &g.addDevice (AudioGraphIOProcessor::audioOutputNode);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE (g.connect (*input, ch, half, ch));
            EXPECT_TRUE (g.connect (half, ch, *output, ch));
        }
        g.input = [] (int, juce::int64) { return 0.5f; };
        g.prepare();
    }

    /** The level of the last sample out after a few callbacks. */
    float levelOut()
    {
        g.run (4);
        return g.output[0].back();
    }

    /** Adds the hungry plug-in beside `half` (input -> hungry -> output): once it is built the
        graph plays 0.5 * 0.5 + 0.5. */
    void addHungry()
    {
        g.graph.addNode (std::move (hungryOwned));
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE (g.connect (*input, ch, hungry, ch));
            EXPECT_TRUE (g.connect (hungry, ch, *output, ch));
        }
    }

    FamilyRig g { RunSetup() };
    std::unique_ptr<FakeHostedPlugin> halfOwned = std::make_unique<FakeHostedPlugin> (0, 0, 2, 0, false, false);
    std::unique_ptr<HungryPlugin> hungryOwned = std::make_unique<HungryPlugin>();
    FakeHostedPlugin& half = *halfOwned;
    HungryPlugin& hungry = *hungryOwned;
    Selector& selector = g.make<Selector> ("Selector");
    Selector& other = g.make<Selector> ("Selector");
    AudioGraphIOProcessor* input = nullptr;
    AudioGraphIOProcessor* output = nullptr;
};

constexpr float oldLevel = 0.25f, newLevel = 0.75f;

TEST (GraphMemoryShortage, APostedRebuildShortOfMemoryLeavesTheOldSequencePlayingAndIsMadeLater)
{
    struct Case
    {
        const char* name;
        std::function<void (Playing&)> change;   // ends where the work that runs short is due
        const char* consequence;                 // what the log says after the shortage
    };
    const Case cases[] {
        { "a block added while playing, prepared by the graph's own posted rebuild", [] (Playing& p)
          {
              p.addHungry();
          }, "the blocks play on as they were, and the change waits for memory" },
        { "a block's own pin change, rebuilt at once while the graph's rebuild waits", [] (Playing& p)
          {
              p.addHungry();
              deliverPendingMessages();
              PinChangeRelay relay (p.g, p.selector);
              p.selector.setProperty ("Inputs", 4, true);
              relay.settle();
              EXPECT_TRUE (relay.waiting.isEmpty());
          }, "the blocks play on as they were, and the change waits for memory" },
        { "pin changes settling together as their batch ends", [] (Playing& p)
          {
              PinChangeRelay relay (p.g, p.selector);
              PinKindChange::Batch batch (p.g.graph);
              p.selector.setProperty ("Inputs", 4, true);
              relay.settle();
              p.addHungry();
              batch.end();
          }, "the blocks whose pins changed wait for it" },
        { "a pin change settled by its post while another is still under way", [] (Playing& p)
          {
              PinChangeRelay first (p.g, p.selector, false), second (p.g, p.other, false);
              p.selector.setProperty ("Inputs", 4, true);
              p.other.setProperty ("Inputs", 4, true);
              deliverPendingMessages();
              ASSERT_EQ (first.waiting, juce::StringArray ("refreshPorts"));
              ASSERT_EQ (second.waiting, juce::StringArray ("refreshPorts"));
              first.deliverNext();
              second.deliverNext();
              deliverPendingMessages();
              ASSERT_EQ (first.waiting, juce::StringArray ("postRefreshPorts"));
              first.deliverNext();   // the other's never comes
              p.addHungry();
          }, "the blocks whose pins changed wait for it" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Log log;
        Playing p;
        ASSERT_NEAR (p.levelOut(), oldLevel, 1.0e-6f);

        c.change (p);
        deliverPendingMessages();

        EXPECT_TRUE (log.has (juce::String (MemoryShortage::text) + "; " + c.consequence)) << log.lines.joinIntoString ("\n");
        EXPECT_GE (p.hungry.prepareCount, 1) << "the plug-in was never prepared";
        EXPECT_NEAR (p.levelOut(), oldLevel, 1.0e-6f) << "the running sequence stopped";

        // Memory comes back: the change is made at the next try, a second later.
        p.hungry.needs = 0;
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (p.levelOut() - newLevel) < 1.0e-6f; }, 5000)) << p.levelOut();
    }
}

} // namespace deduvave::test::memory_shortage_test

// What the message thread hands a block and its queue refuses (the audio thread had not run)
// is told the way every refusal is: in the block's refusal counts the inspector shows, and in
// the log at the graph's look, once as the run starts and once with its total as it ends.
#include <gtest/gtest.h>

#include "blocks/panel/PanelGrid.h"
#include "blocks/panel/PanelValueBlock.h"
#include "blocks/timing/MIDIPlayer.h"
#include "blocks/value/MonitorDebugger.h"
#include "blocks/value/Const.h"
#include "catalogue/InternalPluginFormat.h"
#include "support/GraphHarness.h"

namespace deduvave::test::hand_over_refusals_test
{
namespace
{
    struct Lines : juce::Logger
    {
        Lines()            { juce::Logger::setCurrentLogger (this); }
        ~Lines() override  { juce::Logger::setCurrentLogger (nullptr); }
        void logMessage (const juce::String& m) override   { lines.add (m); }
        juce::StringArray lines;
    };

    /** Hands the block more than its queue holds, as its editor or panel would between two
        callbacks; the number of refusals the block itself counted. */
    using Flood = int (*) (juce::AudioProcessor&);

    int floodConstant (juce::AudioProcessor& p)
    {
        auto& c = dynamic_cast<Const&> (p);
        for (int i = 0; i < 600; ++i)
            c.setValue (i, true);
        return c.getNumDroppedValues();
    }

    int floodSlider (juce::AudioProcessor& p)
    {
        auto& s = dynamic_cast<PanelValueBlock&> (p);
        for (int i = 0; i < PanelValueBlock::messageQueueCapacity + 40; ++i)
            s.setValue (i % 100, true);
        return s.getNumRefusedValues();
    }

    int floodPlayer (juce::AudioProcessor& p)
    {
        auto& player = dynamic_cast<MIDIPlayer&> (p);
        for (int i = 0; i < 300; ++i)
            i % 2 == 0 ? player.pause() : player.resume();
        return player.getNumRefusedCommands();
    }

    int floodGrid (juce::AudioProcessor& p)
    {
        auto& grid = dynamic_cast<PanelGrid&> (p);
        for (int i = 0; i < PanelGrid::queueSlots + 9; ++i)
            grid.toBlockQueue.tryPush ({ 1.0, 1, 1 + i % 4 });
        return grid.toBlockQueue.getNumDropped();
    }
}

TEST (HandOverRefusals, AFullQueueIntoABlockIsCountedWithItsRefusalsAndLoggedOncePerRun)
{
    struct Case { const char* type; Flood flood; };
    const Case cases[] { { "Constant", floodConstant }, { "Slider", floodSlider },
                         { "MIDI Player", floodPlayer }, { "Grid", floodGrid } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        GraphHarness h ({ 48000.0, 256, 2, 2, false });
        InternalPluginFormat format { nullptr };
        auto instance = format.createInstance (c.type, {}, 48000.0, 256);
        ASSERT_NE (instance, nullptr);
        auto& block = *instance;
        h.graph.addNode (std::move (instance));
        h.prepare (0);
        h.runThroughPlayer (1);
        auto& node = h.nodeOf (block);

        const auto refused = c.flood (block);
        ASSERT_GT (refused, 0);
        EXPECT_EQ (node.getRefusalCounts().handOvers, 0u) << "told only once the audio thread takes the queue";

        Lines log;
        h.runThroughPlayer (1);
        EXPECT_EQ (node.getRefusalCounts().handOvers, (std::uint32_t) refused);
        EXPECT_EQ (node.getRefusalCounts().eventRoom, 0u);

        h.graph.reportRefusals();   // the run starts
        h.runThroughPlayer (1);
        h.graph.reportRefusals();   // nothing new: the run's total
        h.runThroughPlayer (1);
        h.graph.reportRefusals();   // quiet: nothing more

        const auto who = "Block \"" + block.getName() + "\"";
        ASSERT_EQ (log.lines.size(), 2) << log.lines.joinIntoString ("\n");
        EXPECT_TRUE (log.lines[0].startsWith (who + " refused values or messages handed between its editor and the audio thread"))
            << log.lines[0];
        EXPECT_EQ (log.lines[1], who + " stopped refusing handed-over values or messages; " + juce::String (refused) + " were dropped");
        EXPECT_EQ (node.getRefusalCounts().handOvers, (std::uint32_t) refused) << "counted once";
    }
}

// The other way: what a block hands its editor and the editor's queue refuses (the message
// thread had not taken it) is counted in the same place.
TEST (HandOverRefusals, AFullQueueFromABlockToItsEditorIsCountedWithItsRefusals)
{
    GraphHarness h ({ 48000.0, 256, 2, 2, false });
    InternalPluginFormat format { nullptr };
    auto instance = format.createInstance (MonitorDebugger::typeName, {}, 48000.0, 256);
    ASSERT_NE (instance, nullptr);
    auto& monitor = *instance;
    h.graph.addNode (std::move (instance));
    auto& source = h.add<SourceBlock> (0, 0, 8);

    // More values in one block than the queue to the editor holds, within every pin's room.
    constexpr int perPin = 600;
    for (int pin = 0; pin < 8; ++pin)
    {
        h.connect (source, GraphHarness::value (pin), monitor, GraphHarness::value (pin));
        for (int k = 0; k < perPin; ++k)
            source.scheduleValue (pin, k, k * 255.0 / perPin);
    }
    h.prepare (0);

    h.runThroughPlayer (1);   // no message-thread look in between: nothing is taken
    const auto refused = h.nodeOf (monitor).getRefusalCounts().handOvers;
    EXPECT_EQ (refused, (std::uint32_t) (8 * perPin - 4095));
    EXPECT_EQ (h.nodeOf (monitor).getRefusalCounts().eventRoom, 0u);
}

} // namespace deduvave::test::hand_over_refusals_test

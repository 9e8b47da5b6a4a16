// A value that is not a number never travels along a wire: the block that computes one sends
// nothing for it and says so (its "Refused" count and the log), and the block it was meant for
// keeps its settings.

#include "support/FamilyRig.h"

#include "blocks/expression/Expression.h"
#include "blocks/expression/ScriptBlockBase.h"
#include "blocks/value/Clock.h"

#include <cmath>

namespace deduvave::test
{
namespace
{

// Collects what is logged while it lives. JUCE's current logger is global, so the destructor
// clears it before the object is gone; otherwise a later log call would reach a dead object.
struct LogLines : juce::Logger
{
    LogLines()            { juce::Logger::setCurrentLogger (this); }
    ~LogLines() override  { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& m) override   { lines.add (m); }
    juce::StringArray lines;
};

TEST (NotANumber, IsNeverSentAndNeverTakenIntoASetting)
{
    struct Case
    {
        const char* name;
        const char* sender;
        std::function<void (InternalPlugin&)> setUp;
        const char* receiver;
        int receiverPin;
        std::function<double (InternalPlugin&)> setting;
        double settingBefore;
    };

    const auto bpm = [] (InternalPlugin& p) { return (double) dynamic_cast<Clock&> (p).getBpmParameter().get(); };
    // A missing "Value" would read as -1, which differs from the expected 0, so it cannot pass for
    // an untouched Meter.
    const auto value = [] (InternalPlugin& p) { return (double) p.getProperty ("Value", -1.0); };
    const auto script = [] (const char* text)
    {
        // Captures only the pointer, which is enough because the texts given are string literals.
        return [text] (InternalPlugin& p) { EXPECT_TRUE (dynamic_cast<Expression&> (p).setText (text).ok) << text; };
    };

    const Case cases[] {
        { "0 divided by 0 into a Clock's tempo", "Divide", [] (InternalPlugin&) {}, "Clock", 0, bpm, 120.0 },
        { "0 divided by 0 into a Clock's frequency", "Divide", [] (InternalPlugin&) {}, "Clock", 1,
          [] (InternalPlugin& p) { return (double) dynamic_cast<Clock&> (p).getFrequencyParameter().get(); }, 2.0 },
        { "an Expression's 0/0 into a Meter", "Expression", script ("in1 / in2"), "Meter", 0, value, 0.0 },
        { "a Script's sendval of 0/0 into a Meter", "Script",
          [] (InternalPlugin& p) { EXPECT_TRUE (dynamic_cast<ScriptBlockBase&> (p).setScriptText ("sendval(in1 / in2)").ok); },
          "Meter", 0, value, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FamilyRig g;
        auto& source = g.add<SourceBlock> (0, 0, 2);
        auto& sender = g.make (c.sender);
        c.setUp (sender);
        auto& receiver = g.make (c.receiver);
        g.wire (source, GraphHarness::value (0), sender, GraphHarness::value (1));
        // Divide is fed at value pins 0 and 1, Expression and Script at pins 1 and 2, so source
        // pin 0 fits pin 1 in each case and just the second wire differs.
        g.wire (source, GraphHarness::value (1), sender, GraphHarness::value (juce::String (c.sender) == "Divide" ? 0 : 2));
        g.wire (sender, GraphHarness::value (0), receiver, GraphHarness::value (c.receiverPin));
        g.prepare();
        g.render (64);
        // Fixes the starting point before any operand arrives; without it a wrong settingBefore
        // would look like a setting changed by the division.
        ASSERT_DOUBLE_EQ (c.setting (receiver), c.settingBefore);

        // Both operands 0: what the sender computes is not a number.
        source.scheduleValue (0, 0.0, 100.0);
        // Sample 100 lies after the 64 already rendered, so both zeros arrive within the next
        // 1024.
        source.scheduleValue (1, 0.0, 100.0);
        g.render (1024);
        FamilyRig::deliver();

        const auto setting = c.setting (receiver);
        EXPECT_FALSE (std::isnan (setting));
        EXPECT_DOUBLE_EQ (setting, c.settingBefore);

        auto* node = g.graph.getNodeForId (g.idOf (sender));
        ASSERT_NE (node, nullptr);
        // The refusal is counted at the node that computed the value, not at the receiver.
        EXPECT_GT (node->getRefusalCounts().notNumbers, 0u);

        // Installed only now, so the lines hold what reportRefusals writes and nothing from the
        // rendering.
        LogLines log;
        g.graph.reportRefusals();
        EXPECT_TRUE (log.lines.joinIntoString ("\n").contains ("Block \"" + juce::String (c.sender) + "\" computed values that were not numbers"))
            << log.lines.joinIntoString ("\n");
    }
}

} // namespace
} // namespace deduvave::test

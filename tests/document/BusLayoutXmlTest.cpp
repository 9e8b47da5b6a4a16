/*
 * Checks how bus layouts are written as XML, read back and applied to a processor. Writing needs
 * only a BusesLayout, while reading also takes the processor, since an index past its last bus or
 * a missing side changes its bus count. A BusTestProcessor is therefore on the receiving end, and
 * its counters and bus count show what the reading asked of it. readBusLayoutFromXml updates one
 * side of the caller's layout; applyLayoutElement takes the whole element and reports a refusal
 * through its juce::Result.
 */
#include "document/BusLayoutXml.h"
#include "document/BusTestProcessor.h"

#include <gtest/gtest.h>

using namespace deduvave;
using deduvave::test::BusTestProcessor;

namespace bus_layout_xml_test
{
using Side = BusLayoutXml::Side;

namespace
{
// The callers dereference the result, so the text must be well-formed XML. EXPECT_NE is used
// because gtest's fatal ASSERT macros need a function returning void.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto xml = juce::parseXML (text);
    EXPECT_NE (xml, nullptr) << text;
    return xml;
}

juce::String oneLine (const juce::XmlElement& e)
{
    return e.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
}
}

TEST (BusLayoutXml, WritesStereoAndDisabledBuses)
{
    BusTestProcessor p (BusTestProcessor::stereoInOut());
    EXPECT_EQ (oneLine (*BusLayoutXml::createLayoutElement (p.getBusesLayout())),
               "<LAYOUT><INPUTS><BUS index=\"0\" layout=\"L R\"/></INPUTS>"
               "<OUTPUTS><BUS index=\"0\" layout=\"L R\"/></OUTPUTS></LAYOUT>");

    // Built without a processor. The index is the position in the array, so the disabled bus is
    // still written and the one after it keeps index 2. Discrete channels come out as numbers
    // counted from 1.
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(),
                            juce::AudioChannelSet::discreteChannels (3));
    EXPECT_EQ (oneLine (*BusLayoutXml::createBusLayoutXml (layout, Side::outputs)),
               "<OUTPUTS><BUS index=\"0\" layout=\"L R\"/><BUS index=\"1\" layout=\"disabled\"/>"
               "<BUS index=\"2\" layout=\"1 2 3\"/></OUTPUTS>");
    EXPECT_EQ (oneLine (*BusLayoutXml::createBusLayoutXml (layout, Side::inputs)), "<INPUTS/>");
}

TEST (BusLayoutXml, RoundTripsThroughAProcessor)
{
    BusTestProcessor source (BusTestProcessor::stereoInOut());
    ASSERT_TRUE (source.addBus (false));
    auto layout = source.getBusesLayout();
    layout.outputBuses.set (1, juce::AudioChannelSet::disabled());
    ASSERT_TRUE (source.setBusesLayout (layout));
    auto element = BusLayoutXml::createLayoutElement (source.getBusesLayout());

    // The target starts with one output bus and the source has two, so applying must add a bus
    // before the disabled set at index 1 has a place.
    BusTestProcessor target (BusTestProcessor::stereoInOut());
    EXPECT_TRUE (BusLayoutXml::applyLayoutElement (target, *element).wasOk());
    EXPECT_EQ (target.getBusCount (false), 2);
    EXPECT_TRUE (target.getBusesLayout().getChannelSet (false, 1).isDisabled());
    EXPECT_EQ (target.getBusesLayout(), source.getBusesLayout());
}

TEST (BusLayoutXml, IndexBeyondTheBusesAddsBusesAndFillsWithThatBusLayout)
{
    BusTestProcessor p (BusTestProcessor::stereoInOut());
    auto layout = p.getBusesLayout();
    // Lower-case tags are accepted, while attribute names must match exactly (see ReadingRules).
    // The processor has one input and index 2 needs three, so 3 - 1 = 2 buses are added.
    auto xml = parse ("<layout><inputs><bus index=\"2\" layout=\"L R C\"/></inputs></layout>");

    EXPECT_TRUE (BusLayoutXml::readBusLayoutFromXml (layout, p, *xml, Side::inputs).wasOk());
    EXPECT_EQ (p.busesAdded, 2);
    ASSERT_EQ (layout.inputBuses.size(), 3);
    EXPECT_EQ (layout.inputBuses[1], juce::AudioChannelSet::mono()); // bus 2's layout at the time
    EXPECT_EQ (layout.inputBuses[2], juce::AudioChannelSet::createLCR());
}

TEST (BusLayoutXml, ReadingRules)
{
    struct Case { const char* name; const char* xml; Side side; int expectedBuses; juce::AudioChannelSet firstSet; };
    // Each case starts from one stereo bus per side. In the first, an Index that was read would
    // give two outputs; the count of 1 and the mono set show that C went to bus 0.
    const Case cases[] = {
        { "attribute names are exact: Index is not read, so the index is 0",
          "<LAYOUT><OUTPUTS><BUS Index=\"1\" layout=\"C\"/></OUTPUTS></LAYOUT>", Side::outputs, 1, juce::AudioChannelSet::mono() },
        { "tokens that name no channel are skipped",
          "<LAYOUT><OUTPUTS><BUS index=\"0\" layout=\"L R Foo\"/></OUTPUTS></LAYOUT>", Side::outputs, 1, juce::AudioChannelSet::stereo() },
        { "disabled reads as an empty set",
          "<LAYOUT><OUTPUTS><BUS index=\"0\" layout=\"disabled\"/></OUTPUTS></LAYOUT>", Side::outputs, 1, juce::AudioChannelSet::disabled() },
        { "an empty layout text keeps the bus's own layout",
          "<LAYOUT><OUTPUTS><BUS index=\"0\" layout=\"\"/></OUTPUTS></LAYOUT>", Side::outputs, 1, juce::AudioChannelSet::stereo() },
    };

    for (const auto& c : cases)
    {
        BusTestProcessor p (BusTestProcessor::stereoInOut());
        auto layout = p.getBusesLayout();
        EXPECT_TRUE (BusLayoutXml::readBusLayoutFromXml (layout, p, *parse (c.xml), c.side).wasOk()) << c.name;

        const auto& sets = c.side == Side::inputs ? layout.inputBuses : layout.outputBuses;
        ASSERT_EQ (sets.size(), c.expectedBuses) << c.name;
        EXPECT_EQ (sets[0], c.firstSet) << c.name;
    }
}

TEST (BusLayoutXml, MissingSideRemovesBusesUntilRefused)
{
    BusTestProcessor noInputs (BusTestProcessor::outputOnly());
    auto noInputsLayout = noInputs.getBusesLayout();
    BusLayoutXml::readBusLayoutFromXml (noInputsLayout, noInputs, *parse ("<LAYOUT><INPUTS/></LAYOUT>"), Side::inputs);
    EXPECT_EQ (noInputs.busesRemoved, 0);
    EXPECT_EQ (noInputsLayout.inputBuses.size(), 0);

    BusTestProcessor changeable (BusTestProcessor::stereoInOut());
    auto layout = changeable.getBusesLayout();
    // Only the inputs are given, so reading the outputs finds no element for that side and removes
    // its buses, from 1 down to 0, in the processor and the layout alike.
    auto xml = parse ("<LAYOUT><INPUTS><BUS index=\"0\" layout=\"L R\"/></INPUTS></LAYOUT>");
    BusLayoutXml::readBusLayoutFromXml (layout, changeable, *xml, Side::outputs);
    EXPECT_EQ (changeable.getBusCount (false), 0);
    EXPECT_EQ (layout.outputBuses.size(), 0);

    // With bus changes refused, the reading must end with the output bus still in both the
    // processor and the layout.
    BusTestProcessor fixed (BusTestProcessor::stereoInOut(), false);
    auto fixedLayout = fixed.getBusesLayout();
    BusLayoutXml::readBusLayoutFromXml (fixedLayout, fixed, *xml, Side::outputs);
    EXPECT_EQ (fixed.getBusCount (false), 1);
    EXPECT_EQ (fixedLayout.outputBuses.size(), 1);
}

TEST (BusLayoutXml, HostileIndicesAndChannelNumbersAreRefusedWithoutTouchingTheProcessor)
{
    // Bus indices end at 63 and channel numbers run from 1 to 64, so 64, 65 and 0 lie just
    // outside. The last text has valid buses before its index of -5: output 1 would need a new
    // bus, so the zero count below holds only if the whole element is checked before anything
    // changes.
    const char* hostile[] = {
        "<LAYOUT><OUTPUTS><BUS index=\"-1\" layout=\"L R\"/></OUTPUTS></LAYOUT>",
        "<LAYOUT><OUTPUTS><BUS index=\"2000000000\" layout=\"L R\"/></OUTPUTS></LAYOUT>",
        "<LAYOUT><OUTPUTS><BUS index=\"99999999999999999999\" layout=\"L R\"/></OUTPUTS></LAYOUT>",
        "<LAYOUT><OUTPUTS><BUS index=\"64\" layout=\"L R\"/></OUTPUTS></LAYOUT>",
        "<LAYOUT><OUTPUTS><BUS index=\"0\" layout=\"1 2 2147483647\"/></OUTPUTS></LAYOUT>",
        "<LAYOUT><OUTPUTS><BUS index=\"0\" layout=\"65\"/></OUTPUTS></LAYOUT>",
        "<LAYOUT><OUTPUTS><BUS index=\"0\" layout=\"0\"/></OUTPUTS></LAYOUT>",
        "<LAYOUT><INPUTS><BUS index=\"0\" layout=\"L\"/></INPUTS><OUTPUTS><BUS index=\"1\" layout=\"L\"/><BUS index=\"-5\"/></OUTPUTS></LAYOUT>",
    };

    for (auto* text : hostile)
    {
        BusTestProcessor p (BusTestProcessor::stereoInOut());
        const auto before = p.getBusesLayout();
        const auto result = BusLayoutXml::applyLayoutElement (p, *parse (text));

        EXPECT_TRUE (result.failed()) << text;
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Bus layout refused")) << text;
        // Both counters only go up, so a sum of zero means that neither moved.
        EXPECT_EQ (p.busesAdded + p.busesRemoved, 0) << text;
        EXPECT_EQ (p.getBusesLayout(), before) << text;
    }

    // The largest accepted values together: index 63 turns the one output bus into 64.
    BusTestProcessor largest (BusTestProcessor::stereoInOut());
    EXPECT_TRUE (BusLayoutXml::applyLayoutElement (largest, *parse ("<LAYOUT><INPUTS/><OUTPUTS>"
                     "<BUS index=\"63\" layout=\"64\"/></OUTPUTS></LAYOUT>")).wasOk());
    EXPECT_EQ (largest.getBusCount (false), 64);
}

} // namespace bus_layout_xml_test

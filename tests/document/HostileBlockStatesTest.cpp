// Block states written by hand whose framing is right and whose numbers are not: NaN, infinite,
// or beyond a float's range, in the settings a block sends into the graph or keeps. Each
// project opens, the block keeps a sound number in place of the hostile one, it sends no NaN or
// infinity into the graph, the load report names what it refused and what it kept, after the
// block as the canvas shows it, and the
// project saves and reopens to the same graph.

#include "document/DocumentFixture.h"
#include "document/BlockOutputs.h"

#include <cmath>

using namespace deduvave;
using namespace deduvave::test;

namespace hostile_block_states_test
{
struct HostileState
{
    const char* type;
    const char* category;
    const char* state;          // the block's state element, written as the block writes it
    const char* setting;        // a property whose number is checked, or none
    double kept;                // what it holds after the open
    const char* reported;       // the load report's line for it, or none
};

const HostileState hostileStates[] = {
    { "Constant", "Events", "<PLUGINSETTINGSConstant><PROPERTIES Value=\"nan\"/></PLUGINSETTINGSConstant>", "Value", 0.0,
      "Constant \"0\": the value \"nan\" of \"Value\" in the file was not a number; kept 0" },
    { "Constant", "Events", "<PLUGINSETTINGSConstant><PROPERTIES Value=\"-1e400\"/></PLUGINSETTINGSConstant>", "Value", 0.0,
      "Constant \"0\": the value \"-1e400\" of \"Value\" in the file was not a finite number; kept 0" },
    { "Accumulator", "Events", "<PLUGINSETTINGSAccumulator><PROPERTIES Value=\"inf\"/></PLUGINSETTINGSAccumulator>", "Value", 0.0,
      "\"Accumulator = 0\": the value \"inf\" of \"Value\" in the file was not a finite number; kept 0" },
    { "Iterator", "Events", "<PLUGINSETTINGSIterator><PROPERTIES Start=\"-inf\" End=\"20\"/></PLUGINSETTINGSIterator>", "Start", 0.0,
      "\"Iterator = 0\": the value \"-inf\" of \"Start\" in the file was not a finite number; kept 0" },
    { "Iterator", "Events", "<PLUGINSETTINGSIterator><PROPERTIES End=\"nan\"/></PLUGINSETTINGSIterator>", "End", 127.0,
      "\"Iterator = 0\": the value \"nan\" of \"End\" in the file was not a number; kept 127" },
    { "Iterator", "Events", "<PLUGINSETTINGSIterator><PROPERTIES Step=\"inf\"/></PLUGINSETTINGSIterator>", "Step", 1.0,
      "\"Iterator = 0\": the value \"inf\" of \"Step\" in the file was not a finite number; kept 1" },
    { "Iterator", "Events", "<PLUGINSETTINGSIterator><PROPERTIES Value=\"nan\"/></PLUGINSETTINGSIterator>", "Value", 0.0,
      "\"Iterator = 0\": the value \"nan\" of \"Value\" in the file was not a number; kept 0" },
    { "Trigger", "Events", "<PLUGINSETTINGSTrigger><PROPERTIES Aux=\"inf\"/></PLUGINSETTINGSTrigger>", "Aux", 0.0,
      "Trigger: the value \"inf\" of \"Aux\" in the file was not a finite number; kept 0" },
    { "MIDI Trigger", "Events", "<PLUGINSETTINGSMIDITrigger><PROPERTIES Aux=\"nan\"/></PLUGINSETTINGSMIDITrigger>", "Aux", 0.0,
      "MIDI Trigger: the value \"nan\" of \"Aux\" in the file was not a number; kept 0" },
    { "Knob", "Panel", "<PLUGINSETTINGSKnob><PROPERTIES Step=\"inf\" Value=\"5\"/></PLUGINSETTINGSKnob>", "Step", 1.0,
      "\"Knob = 5\": the value \"inf\" of \"Step\" in the file was not a finite number; kept 1" },
    { "Slider", "Panel", "<PLUGINSETTINGSSlider><PROPERTIES Value=\"nan\"/></PLUGINSETTINGSSlider>", "Value", 0.0,
      "\"Slider = 0\": the value \"nan\" of \"Value\" in the file was not a number; kept 0" },
    { "Slider", "Panel", "<PLUGINSETTINGSSlider><PROPERTIES Min=\"-inf\" Max=\"inf\"/></PLUGINSETTINGSSlider>", "Min", 0.0,
      "\"Slider = 0\": the value \"-inf\" of \"Min\" in the file was not a finite number; kept 0" },
    { "Slider", "Panel", "<PLUGINSETTINGSSlider><PROPERTIES Min=\"-inf\" Max=\"inf\"/></PLUGINSETTINGSSlider>", "Max", 127.0,
      "\"Slider = 0\": the value \"inf\" of \"Max\" in the file was not a finite number; kept 127" },
    { "Button", "Panel", "<PLUGINSETTINGSButton><PROPERTIES Value=\"nan\"/></PLUGINSETTINGSButton>", "Value", 0.0,
      "\"Button = 0.0\": the value \"nan\" of \"Value\" in the file was not a number; kept 0" },
    { "Button", "Panel", "<PLUGINSETTINGSButton><PROPERTIES Low=\"-inf\" High=\"inf\"/></PLUGINSETTINGSButton>", "High", 127.0,
      "\"Button = 0\": the value \"inf\" of \"High\" in the file was not a finite number; kept 127" },
    { "Grid", "Panel", "<PLUGINSETTINGSGrid><PROPERTIES Low=\"nan\" High=\"inf\"/></PLUGINSETTINGSGrid>", "High", 127.0,
      "Grid: the value \"inf\" of \"High\" in the file was not a finite number; kept 127" },
    // Counts and integers: NaN has no integer part.
    { "Random", "Events", "<PLUGINSETTINGSRandom><PROPERTIES Low=\"nan\"/></PLUGINSETTINGSRandom>", "Low", 0.0,
      "Random: the value \"nan\" of \"Low\" in the file was not a whole number from -2000000000 to 2000000000; kept 0" },
    { "Distributor", "Universal", "<PLUGINSETTINGSDistributor><PROPERTIES Outputs=\"nan\"/></PLUGINSETTINGSDistributor>", "Outputs", 1.0,
      "Distributor: the value \"nan\" of \"Outputs\" in the file was not a whole number from 1 to 16; kept 1" },
    { "Selector", "Universal", "<PLUGINSETTINGSSelector><PROPERTIES Inputs=\"nan\"/></PLUGINSETTINGSSelector>", "Inputs", 1.0,
      "Selector: the value \"nan\" of \"Inputs\" in the file was not a whole number from 1 to 16; kept 1" },
    // Stored as floats: a number beyond a float's range became infinite and was saved so.
    { "MIDI Monitor", "MIDI Monitor", "<MIDIMONITORBLOCK pluginVersion=\"1\" Hue=\"1e308\" Sat=\"-3.5e38\" Contrast=\"nan\"/>", nullptr, 0.0, nullptr },
};

void PrintTo (const HostileState& row, std::ostream* os)   { *os << row.state; }

class HostileBlockStates : public ::testing::TestWithParam<HostileState> {};

TEST_P (HostileBlockStates, OpenWithTheHostileNumberReplacedSendNoNaNAndReopenTheSame)
{
    const auto& row = GetParam();
    DocumentFixture f;
    auto& doc = *f.doc;
    auto& graph = f.prepareGraph (2, 2, 44100.0, 256);
    const auto file = f.writeFile ("hostile.ndg", "<FILTERGRAPH>" + DocumentFixture::blockFilter (1, "a1", row.type, row.category, row.state)
                                                      + "</FILTERGRAPH>");

    ASSERT_TRUE (f.open (doc, file).wasOk());
    ASSERT_EQ (graph.getNumNodes(), 1);
    auto* node = graph.getNodes()[0].get();
    auto* block = node->getInternalPlugin();
    ASSERT_NE (block, nullptr);
    deliverPendingMessages();

    if (row.setting != nullptr)
    {
        EXPECT_EQ ((double) block->getProperty (row.setting), row.kept) << block->getProperty (row.setting).toString();
    }

    // The user learns what the block did not take, and what it holds instead.
    if (row.reported != nullptr)
    {
        EXPECT_TRUE (doc.getLastLoadProblems().contains (row.reported)) << doc.getLastLoadProblems().joinIntoString ("\n");
    }

    for (auto* parameter : block->getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64);

    // Saved and reopened, the block reads what it read the first time.
    const auto resaved = f.folder.getChildFile ("resaved.ndg");
    ASSERT_TRUE (doc.saveDocument (resaved).wasOk());
    auto reopened = f.makeDocument();
    ASSERT_TRUE (f.open (*reopened, resaved).wasOk());
    EXPECT_EQ (DocumentFixture::graphText (*reopened), DocumentFixture::graphText (doc));

    // Run with every input fed and every output heard: nothing sent is NaN or infinite.
    const auto sent = runWithEveryPinWired (graph, *node, 12);
    EXPECT_EQ (sent.nonFinite, 0);

    if (block->getNumValueOuts() > 0 && juce::String (row.type) != "Grid")
    {
        EXPECT_GT (sent.values, 0) << "the block must send something for this test to mean anything";
    }

    graph.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Rows, HostileBlockStates, ::testing::ValuesIn (hostileStates),
                          [] (const auto& info) { return juce::String (info.param.type).removeCharacters (" ").toStdString() + "_" + std::to_string (info.index); });

} // namespace hostile_block_states_test

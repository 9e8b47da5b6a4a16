// The MIDI Curve's programs and saved forms: its own value tree, older XML banks and single
// programs, a project written by hand, and bytes that are none of these.
#include "blocks/curve_monitor/MidiCurve.h"
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "support/FamilyRig.h"

namespace deduvave::test::midi_curve_state_test
{
namespace
{

// The tests drive the block through JUCE's deprecated numbered calls, such as setParameter and
// getParameterText, so that warning is silenced down to the matching end macro.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

std::unique_ptr<MidiCurve> makeCurve()
{
    // The block is built by name through the plug-in format. release() hands its ownership to the
    // returned pointer, which is null if the name gives a block of another type.
    InternalPluginFormat format (nullptr);
    auto instance = format.createInstance ("MIDI Curve", {}, 48000.0, 256);
    return std::unique_ptr<MidiCurve> (dynamic_cast<MidiCurve*> (instance.release()));
}

// Wraps the text in JUCE's binary form for XML. The text must be well formed, because parseXML
// returns null otherwise and the result is dereferenced.
juce::MemoryBlock xmlBlock (const juce::String& xml)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), bytes);
    return bytes;
}

TEST (MidiCurveState, ANewBlockHas128ProgramsAndStartsOnTheFirst)
{
    auto curve = makeCurve();
    ASSERT_NE (curve, nullptr);
    EXPECT_EQ (curve->getNumPrograms(), 128);
    EXPECT_EQ (curve->getCurrentProgram(), 0);
    // Indexes count from 0 and names from 1, so index 127 is "Program 128".
    for (int i : { 0, 1, 127 })
        EXPECT_EQ (curve->getProgramName (i), "Program " + juce::String (i + 1));
    // 128 is the first index past the end and gives an empty name.
    EXPECT_EQ (curve->getProgramName (128), juce::String());
    EXPECT_EQ (curve->getProgramName (200), juce::String());
    // Renaming past the end must not add a program, hence the count after it.
    curve->changeProgramName (128, "nothing");
    EXPECT_EQ (curve->getPrograms().getNumChildren(), 128);
    // These doubles are the floats nearest to 64/127 and 1/127, widened. The comparison is exact,
    // so the defaults must be stored as floats of those fractions.
    EXPECT_EQ ((double) curve->getPrograms().getChild (0).getProperty ("x1"), 0.5039370059967041);
    EXPECT_EQ ((double) curve->getPrograms().getChild (0).getProperty ("CCNumber"), 0.007874015718698502);
    EXPECT_EQ (curve->getParameterText (MidiCurve::ccNumber), juce::String ("1"));
}

TEST (MidiCurveState, SavedAndRestoredBlocksAreTheSame)
{
    auto curve = makeCurve();
    // Edits go to the selected program, so program 7 is chosen before its point and name are
    // changed.
    curve->setCurrentProgram (7);
    curve->setParameter (3, 0.25f);
    curve->changeProgramName (7, "Soft");
    // The channel parameter is in sixteenths: 2/16 is channel 2.
    curve->setParameter (MidiCurve::channel, 2.0f / 16.0f);

    juce::MemoryBlock saved;
    curve->getStateInformation (saved);

    auto restored = makeCurve();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored->getCurrentProgram(), 7);
    EXPECT_EQ (restored->getProgramName (7), juce::String ("Soft"));
    for (int i = 0; i < MidiCurve::numParameters; ++i)
        EXPECT_EQ (restored->getParameter (i), curve->getParameter (i)) << i;
    // The parameters above show only the selected program; the tree comparison covers the other
    // 127 as well.
    EXPECT_TRUE (restored->getPrograms().isEquivalentTo (curve->getPrograms()));
}

TEST (MidiCurveState, OlderFormsAndDamagedBytes)
{
    {
        auto curve = makeCurve();
        // In a bank each key is P, the program, a dot and the parameter: P3.97 is parameter 97,
        // the controller number, of program 3. 0.5 * 127 = 63.5, shown as 64.
        const auto bank = xmlBlock ("<MIDICURVEBLOCK P3.97=\"0.5\" program=\"3\"/>");
        curve->setStateInformation (bank.getData(), (int) bank.getSize());
        EXPECT_EQ (curve->getCurrentProgram(), 3);
        EXPECT_EQ (curve->getParameterText (MidiCurve::ccNumber), juce::String ("64")) << "63.5 rounds to even";
        EXPECT_EQ (curve->getParameter (MidiCurve::velocitySwitch), 1.0f) << "the rest as it was";
    }
    {
        auto curve = makeCurve();
        // A single program uses bare parameter numbers as keys: 98 is the velocity switch and 3
        // the output of point 1. Names that begin with a digit are not strict XML, so this form
        // relies on JUCE's lenient parser.
        const auto program = xmlBlock ("<MIDICURVEBLOCK x=\"1\" 98=\"0\" 3=\"0.25\"/>");
        curve->setCurrentProgramStateInformation (program.getData(), (int) program.getSize());
        // The XML gives no name, and the program then takes this one rather than keeping "Program
        // 1".
        EXPECT_EQ (curve->getProgramName (0), juce::String ("Default"));
        EXPECT_EQ (curve->getParameter (MidiCurve::velocitySwitch), 0.0f);
        EXPECT_EQ (curve->getParameter (3), 0.25f);
    }

    // Another block's XML, garbage, a tree whose counts run past its end, a tree with a
    // property without a name (the library reads it back as another tree than it wrote): nothing
    // changes (all but the first select the first program, as a failed load does).
    juce::MemoryOutputStream lying;
    // A stored value tree is its type name, a property count, the properties, then a child count.
    // This one promises two billion properties and ends there.
    lying.writeString ("MidiCurvePrograms");
    lying.writeCompressedInt (2000000000);
    juce::MemoryOutputStream nameless;
    nameless.writeString ("MidiCurvePrograms");
    // One property follows, then a child count of 0, so the counts here agree with the data.
    nameless.writeCompressedInt (1);
    nameless.writeString ({});
    juce::var (0.5).writeToStream (nameless);
    nameless.writeCompressedInt (0);
    const auto otherXml = xmlBlock ("<PLUGINSETTINGSGain/>");
    // 20 is the length of the text without its closing zero.
    const juce::MemoryBlock garbage ("\x01\x02 not a tree at all", 20);
    const auto lyingTree = lying.getMemoryBlock(), namelessTree = nameless.getMemoryBlock();

    for (const auto* bytes : { &otherXml, &garbage, &lyingTree, &namelessTree })
    {
        auto curve = makeCurve();
        // A selection other than 0 and a point moved off its default make both a lost selection
        // and lost data visible.
        curve->setCurrentProgram (4);
        curve->setParameter (3, 0.5f);
        // A ValueTree is a shared handle, so a plain copy would follow later edits; createCopy
        // makes an independent one.
        const auto before = curve->getPrograms().createCopy();
        curve->setStateInformation (bytes->getData(), (int) bytes->getSize());
        for (int i = 0; i < 128; ++i)
            EXPECT_TRUE (curve->getPrograms().getChild (i).isEquivalentTo (before.getChild (i))) << i;
        // Only the first input is readable XML. It is turned down by its tag and leaves program 4
        // selected; the other three fall back to program 0.
        EXPECT_EQ (curve->getCurrentProgram(), bytes == &otherXml ? 4 : 0);
    }
}

// The two size fields hold the selected program's size. Switching stores them with the program
// being left and loads those of the one being entered.
TEST (MidiCurveState, SwitchingProgramsKeepsEachEditorSize)
{
    auto curve = makeCurve();
    curve->lastUIWidth = 700;
    curve->lastUIHeight = 500;
    curve->setCurrentProgram (1);
    // Program 1 has no size of its own yet, so it gets the default width and not the 700 of
    // program 0.
    EXPECT_EQ (curve->lastUIWidth, 400);
    curve->lastUIWidth = 333;
    curve->setCurrentProgram (0);
    EXPECT_EQ (curve->lastUIWidth, 700);
    EXPECT_EQ (curve->lastUIHeight, 500);
}

TEST (MidiCurveState, AHandWrittenProjectOpensWithItsCurveAndMapsAsWritten)
{
    // The project holds an older bank, written here as XML: program 2 selected, point 1 at
    // output 0 and the controller switch on for controller 7.
    DocumentFixture f;
    auto& graph = f.prepareGraph (0, 2, 48000.0, 256);
    // The keys are parameter numbers: 3 is the output of point 1, 96 the controller switch and 97
    // the controller number, stored as 7/127.
    const auto bank = "<MIDICURVEBLOCK program=\"2\" P2.3=\"0\" P2.96=\"1\" P2.97=\"" + juce::String (7.0 / 127.0) + "\" P2.progname=\"Hand\"/>";
    const auto project = "<FILTERGRAPH>" + DocumentFixture::blockFilter (1, "c", "MIDI Curve", "", bank) + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("curve.ndg", project)).wasOk());
    ASSERT_EQ (graph.getNumNodes(), 1);
    auto* curve = dynamic_cast<MidiCurve*> (graph.getNodes()[0]->getProcessor());
    ASSERT_NE (curve, nullptr);
    EXPECT_EQ (curve->getCurrentProgram(), 2);
    EXPECT_EQ (curve->getProgramName (2), juce::String ("Hand"));
    EXPECT_EQ (curve->getParameterText (MidiCurve::ccNumber), juce::String ("7"));

    // Saved in its own form and opened again: the same.
    const auto file = f.folder.getChildFile ("again.ndg");
    ASSERT_TRUE (f.doc->saveDocument (file).wasOk());
    auto reopened = f.makeDocument();
    ASSERT_TRUE (f.open (*reopened, file).wasOk());
    auto* again = dynamic_cast<MidiCurve*> (reopened->getGraph().getNodes()[0]->getProcessor());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getCurrentProgram(), 2);
    // The first file held the XML form and the second the block's own; equal trees show that
    // nothing was lost between them.
    EXPECT_TRUE (again->getPrograms().isEquivalentTo (curve->getPrograms()));

    // And it maps as written, through a graph.
    FamilyRig rig ("MIDI Curve");
    juce::MemoryBlock state;
    again->getStateInformation (state);
    rig.block->setStateInformation (state.getData(), (int) state.getSize());
    // Point 1 is at input 64, output 0. Controller value 100 lies 36/63 of the way from there to
    // the top right corner, and 36/63 * 127 = 72.6, which rounds to 73.
    rig.sendMidi (0, { 0xb0, 7, 100 }, 4);
    rig.render (64);
    EXPECT_EVENTS ((Events { event (4, { 0xb0, 7, 73 }) }), rig.midiOut (0));
}

TEST (MidiCurveState, ABankFileBesideTheApplicationFillsNewBlocks)
{
    // createTempFile only picks an unused name, so the folder still has to be made.
    const auto folder = juce::File::createTempFile ("curve-bank");
    folder.createDirectory();
    // This must come before the first block is made, because a new block looks for the bank file
    // while it is being built.
    ZidAudioProcessor::ScopedDefaultFolder useIt (folder);

    auto plain = makeCurve();
    EXPECT_FALSE (plain->loadDefaultFxb()) << "no bank file: the built-in programs";
    EXPECT_EQ (plain->getProgramName (0), juce::String ("Program 1"));

    // A bank: a 160-byte header, then the block's own form.
    juce::MemoryBlock file (160, true);
    const auto body = xmlBlock ("<MIDICURVEBLOCK P0.progname=\"From the bank\" program=\"9\"/>");
    file.append (body.getData(), body.getSize());
    // The first block is used here only for the path it looks at.
    ASSERT_TRUE (plain->getDefaultBankFile().replaceWithData (file.getData(), file.getSize()));

    // No explicit load is needed: the name from the bank is there as soon as the block is made.
    auto banked = makeCurve();
    EXPECT_EQ (banked->getProgramName (0), juce::String ("From the bank"));
    // The bank asks for program 9, but that selection is not taken over.
    EXPECT_EQ (banked->getCurrentProgram(), 0) << "a new block starts on the first program";

    // A header alone passes nothing and still counts as found.
    ASSERT_TRUE (plain->getDefaultBankFile().replaceWithData (file.getData(), 160));
    EXPECT_TRUE (makeCurve()->loadDefaultFxb());
    folder.deleteRecursively();
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace
} // namespace deduvave::test

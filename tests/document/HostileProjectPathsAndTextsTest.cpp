// Hostile projects written by hand in shapes the other hostile-file tests do not take: other
// paths to pipes and devices, blocks that name them inside macros, files with a byte order
// mark, CR LF line ends and character references, texts just over each cap in other places,
// and hidden wires the canvas would later take away.

#include "blocks/audio/ClickSounds.h"
#include "blocks/audio/SoundBlock.h"
#include "blocks/timing/MIDIPlayer.h"
#include "document/DocumentFixture.h"
#include "document/GraphTestHelpers.h"
#include "document/ProjectFile.h"
#include "formats/FileLimits.h"
#include "engine/graph/TeleportLinks.h"
#include "support/AllocationCounter.h"
#include "support/SpecialFiles.h"
#include "ui/structure/MacroFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

using namespace deduvave;
using namespace deduvave::test;

namespace hostile_project_paths_and_texts_test
{

namespace
{
/** A block or device node of the type the block formats describe, with extra attributes and
    inner elements. */
juce::String filter (DocumentFixture& f, const juce::String& type, int uid, const juce::String& attributes = {},
                     const juce::String& inner = {})
{
    // The element is built from the format's own description of the type, so a test names a block
    // only by its type and need not copy the attributes of its plugin element. The type must be
    // one that f.formats knows.
    const auto plugin = blockTypeNamed (f.formats, type).createXml();
    // The attributes go into the tag as written, so the caller supplies quotes and escapes. The
    // uuid follows the uid: 9 gives uuid="u9", so a uid used once in a file keeps both distinct.
    // The plugin element is written without a header, since an XML declaration may not stand
    // inside another element.
    return "<FILTER uid=\"" + juce::String (uid) + "\" uuid=\"u" + juce::String (uid) + "\" " + attributes + ">"
         + plugin->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()) + inner + "</FILTER>";
}

juce::String state (const juce::String& xml)
{
    // The caller passes settings as plain XML, and stateText turns them into the form a project
    // file holds. The test with the broken byte builds its state by hand instead.
    return "<STATE>" + DocumentFixture::stateText (xml) + "</STATE>";
}

// The channel number also tells the kind of signal: audio counts from 0, MIDI from 4096 and values
// from 8192. So wire (3, 8192, 4, 8192) joins the first value pin of block 3 to that of block 4.
// The text in more goes in as further attributes, written out in full.
juce::String wire (int src, int srcChannel, int dst, int dstChannel, const juce::String& more = {})
{
    return "<CONNECTION srcFilter=\"" + juce::String (src) + "\" srcChannel=\"" + juce::String (srcChannel) + "\" dstFilter=\""
         + juce::String (dst) + "\" dstChannel=\"" + juce::String (dstChannel) + "\" " + more + "/>";
}

// The form of a link from a Send to a Receive: no colour, no tension, hidden. Tests also use it
// for pairs that are no link, to see that the open judges the two ends and not the attributes.
juce::String hiddenWire (int src, int srcChannel, int dst, int dstChannel)
{
    return wire (src, srcChannel, dst, dstChannel, "colour=\"0\" tension=\"0\" hidden=\"1\" mutable=\"1\"");
}

juce::String problemsOf (GraphHolderDocument& doc)
{
    // One problem a line. An open without problems gives an empty string, which the reopening test
    // compares against.
    return doc.getLastLoadProblems().joinIntoString ("\n");
}

// A steady clock is used because a change of the system time during an open would otherwise upset
// the limits.
double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Writes bytes as they stand: a byte order mark, CR LF line ends. */
juce::File writeBytes (const juce::File& file, const std::string& bytes)
{
    // The length is taken from the string, so bytes that are no valid text are written too. A
    // failed write marks the test as failed but still returns the file, and the open that follows
    // then reports its own error.
    EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    return file;
}

/** Opens, saves, reopens: the two graphs as the project file holds them. */
struct SavedAndReopened
{
    // All the work is done in the constructor, and the members only hold its outcome. The document
    // passed in must already be open and its messages delivered, since it is saved as it stands.
    SavedAndReopened (DocumentFixture& f, GraphHolderDocument& doc)
    {
        const auto saved = f.folder.getChildFile ("resaved.ndg");
        auto again = f.makeDocument();
        // The second graph gets two inputs, two outputs, 44100 Hz and blocks of 256 before it
        // opens the file, the same as the tests that set up their first graph, so a difference in
        // the texts does not come from the setup.
        again->getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);
        // The open is skipped if the save fails. The texts below are taken either way, so a caller
        // must check ok before it compares them.
        ok = doc.saveDocument (saved).wasOk() && f.open (*again, saved).wasOk();
        deliverPendingMessages();
        // Taken after the save and after pending messages, so a change that saving itself makes to
        // the document shows in this text as well.
        before = DocumentFixture::graphText (doc);
        after = DocumentFixture::graphText (*again);
        problemsAfter = problemsOf (*again);
    }

    bool ok = false;
    juce::String before, after, problemsAfter;
};
}

//==============================================================================
TEST (HostileProjectPathsAndTexts, ProjectPathsThatAreNoRegularFileAreRefusedAtOnceAndTheOpenProjectStays)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // The project that must outlive the refusals: one node named A, whose name and file are
    // compared after each case.
    const auto good = f.writeFile ("good.ndg", "<FILTERGRAPH>" + f.fakeFilter ("A", 1, "a") + "</FILTERGRAPH>");
    ASSERT_TRUE (f.open (doc, good).wasOk());

    const auto sub = f.folder.getChildFile ("sub");
    sub.createDirectory();
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. A
    // refusal can only come back if the kind of file is found out before such an open.
    const auto pipe = makeFifo (f.folder.getChildFile ("pipe.ndg"));
    makeLink (f.folder.getChildFile ("link1.ndg"), pipe.getFullPathName());
    const auto twoLinks = makeLink (f.folder.getChildFile ("link2.ndg"), f.folder.getChildFile ("link1.ndg").getFullPathName());
    // A relative target is resolved from the folder of the link, so sub/up.ndg leads to pipe.ndg
    // one folder up, not to a file inside sub.
    const auto relativeLink = makeLink (sub.getChildFile ("up.ndg"), "../pipe.ndg");

    // The last field is only the end of the expected message. The start, which names the project
    // file, is the same for each case and is checked apart from it.
    struct Case { const char* name; juce::String path; const char* says; };
    // The links point at files of other kinds, so looking at the link alone is not enough: its
    // target decides. The last row expects other words: a message ending in "not a file that can
    // be read" would not match "cannot be read".
    const Case cases[] = {
        { "a pipe named through ..", sub.getFullPathName() + "/../pipe.ndg", "is a pipe, not a file that can be read" },
        { "a link to a link to a pipe", twoLinks.getFullPathName(), "is a pipe, not a file that can be read" },
        { "a relative link out of its folder to a pipe", relativeLink.getFullPathName(), "is a pipe, not a file that can be read" },
        { "a link to /dev/null", makeLink (f.folder.getChildFile ("null.ndg"), "/dev/null").getFullPathName(), "is a device, not a file that can be read" },
        { "a link to /dev/urandom", makeLink (f.folder.getChildFile ("random.ndg"), "/dev/urandom").getFullPathName(), "is a device, not a file that can be read" },
        { "the terminal of the program", "/dev/tty", "cannot be read" },
    };

    // The cases run on one document in turn, so anything a refusal spoils would also show in the
    // cases after it.
    for (const auto& c : cases)
    {
        const auto started = std::chrono::steady_clock::now();
        const auto result = f.open (doc, juce::File (c.path));
        EXPECT_LT (secondsSince (started), 2.0) << c.name;
        // This ends the whole test, because a path that opened would have replaced project A and
        // the later comparisons would mean nothing.
        ASSERT_TRUE (result.failed()) << c.name;
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Not a valid Veduroz file: the project file \"")) << c.name << ": " << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().endsWith (c.says)) << c.name << ": " << result.getErrorMessage();
        // A refused open must leave both the graph and the document's file as they were. Otherwise
        // the next save could write the old project over the path that was refused.
        EXPECT_EQ (DocumentFixture::nodeNames (doc.getGraph()), "[A]") << c.name;
        EXPECT_EQ (doc.getFile(), good) << c.name;
    }
}

TEST (HostileProjectPathsAndTexts, BlocksInsideAMacroNamingPipesFoldersAndDevicesSaySoInAFileWithAMarkAndCrLf)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    const auto sounds = f.folder.getChildFile ("sounds");
    sounds.createDirectory();
    const auto pipe = makeFifo (f.folder.getChildFile ("pipe"));
    // The inner call makes l1.wav, a link to the pipe, and the outer one l2.wav, a link to l1.wav.
    // The block is given l2.wav, and its status must name that path and not the pipe behind it.
    const auto linkToLink = makeLink (f.folder.getChildFile ("l2.wav"), makeLink (f.folder.getChildFile ("l1.wav"), pipe.getFullPathName()).getFullPathName());
    const auto random = makeLink (f.folder.getChildFile ("random.mid"), "/dev/urandom");

    // The paths as character references, the way an editor that escapes every '/' writes them.
    const auto referenced = [] (const juce::String& path) { return path.replace ("/", "&#x2F;"); };
    // parentMacro="9" matches the uid of the Macro in the body below, which places the player
    // inside it. The settings element is the type without its space, so it is spelled out here.
    const auto player = [&] (int uid, const juce::String& path)
    {
        return filter (f, "MIDI Player", uid, "parentMacro=\"9\"", state ("<PLUGINSETTINGSMIDIPlayer MIDIFile=\"" + path + "\"/>"));
    };
    // Sampler, Playback and Click have no space in their names, so the settings element can be put
    // together from the type. The paths sit in an inner PROPERTIES element, unlike that of the
    // MIDI Player.
    const auto sound = [&] (int uid, const juce::String& type, const juce::String& properties)
    {
        return filter (f, type, uid, "parentMacro=\"9\"",
                       state ("<PLUGINSETTINGS" + type + "><PROPERTIES " + properties + "/></PLUGINSETTINGS" + type + ">"));
    };

    // The Macro comes first and the blocks that name it as parent follow. The CR LF between the
    // elements is part of the test. The Click needs the custom choice along with its path, as the
    // path belongs to that choice. The last wire leads from the Constant outside into the Macro
    // itself.
    const auto body = filter (f, "Macro", 9) + "\r\n"
                    + player (1, sounds.getFullPathName()) + "\r\n"
                    + player (2, random.getFullPathName()) + "\r\n"
                    + sound (3, "Sampler", "SoundPath=\"" + linkToLink.getFullPathName() + "\"") + "\r\n"
                    + sound (4, "Playback", "SoundPath=\"" + sounds.getFullPathName() + "/..\"") + "\r\n"
                    + sound (5, "Click", "ClickSound=\"" + ClickSounds::customChoice() + "\" ClickSoundCustomPath=\"/dev/urandom\"") + "\r\n"
                    + filter (f, "Constant", 6) + "\r\n" + wire (6, 8192, 9, 8192) + "\r\n";
    // The MIDI Player's path written with references in the element itself would not reach
    // its state; a second player's state text carries them instead.
    const auto referencedPlayer = filter (f, "MIDI Player", 7, "parentMacro=\"9\"",
                                          "<STATE>" + DocumentFixture::stateText ("<PLUGINSETTINGSMIDIPlayer MIDIFile=\"" + referenced (pipe.getFullPathName()) + "\"/>") + "</STATE>");
    // The first three bytes are the UTF-8 byte order mark. A hex escape in C++ takes in every hex
    // digit that follows it, so the text after \xbf must not begin with one; here it begins with
    // "<".
    const std::string bytes = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<FILTERGRAPH>\r\n"
                            + (body + referencedPlayer).toStdString() + "\r\n</FILTERGRAPH>\r\n";

    const auto started = std::chrono::steady_clock::now();
    const auto result = f.open (doc, writeBytes (f.folder.getChildFile ("macro.ndg"), bytes));
    EXPECT_LT (secondsSince (started), 5.0);
    // The project itself is sound, so it opens. The paths that cannot be read are for the blocks
    // to report, each in its own problem or status.
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    deliverPendingMessages();
    // The names come in the order of the file. The last MIDI Player is uid 7, which is added
    // behind the body.
    EXPECT_EQ (DocumentFixture::nodeNames (doc.getGraph()), "[Macro], [MIDI Player], [MIDI Player], [Sampler], [Playback], [Click], [Constant], [MIDI Player]")
        << problemsOf (doc);

    // Only for uids that the graph holds, since the node is used without a check for null.
    const auto processorOf = [&] (int uid) { return doc.getGraph().getNodeForId (NodeID ((juce::uint32) uid))->getProcessor(); };
    // The path passes through juce::File, so it is written as the blocks write it. The sentence
    // has no full stop: the MIDI Player's problem ends with one, added in its table, and the
    // status of a sound block does not.
    const auto says = [] (const juce::String& kind, const juce::String& path, const juce::String& what)
    {
        return "The " + kind + " \"" + juce::File (path).getFullPathName() + "\" is " + what + ", not a file that can be read";
    };

    struct PlayerCase { int uid; juce::String problem; };
    const PlayerCase players[] = {
        { 2, says ("MIDI file", random.getFullPathName(), "a device") + "." },
        { 7, says ("MIDI file", pipe.getFullPathName(), "a pipe") + "." },
    };

    for (const auto& c : players)
    {
        auto* p = dynamic_cast<MIDIPlayer*> (processorOf (c.uid));
        ASSERT_NE (p, nullptr) << c.uid;
        EXPECT_EQ (p->getProblem(), c.problem) << c.uid;
    }

    struct SoundCase { int uid; juce::String status; };
    // Block 4 names the folder above "sounds" through "..", and its expected text goes through
    // juce::File like the path in the block. A folder has its own wording here, "not a sound
    // file".
    const SoundCase soundCases[] = {
        { 3, says ("sound file", linkToLink.getFullPathName(), "a pipe") },
        { 4, "\"" + juce::File (sounds.getFullPathName() + "/..").getFullPathName() + "\" is a folder, not a sound file" },
        { 5, says ("sound file", "/dev/urandom", "a device") },
    };

    for (const auto& c : soundCases)
    {
        auto* block = dynamic_cast<SoundBlock*> (processorOf (c.uid));
        ASSERT_NE (block, nullptr) << c.uid;
        EXPECT_EQ (block->getStatus(), c.status) << c.uid;
    }

    // Blocks that could not read their files must still save and come back with the same graph
    // text, so an unreadable path may not cost the user the project.
    SavedAndReopened r (f, doc);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.after, r.before);
}

// Places the library's parser gathers into one text, or walks byte by byte, each a little over
// the text of the largest block state. A text over the cap is refused before it is parsed: the
// open takes no more memory than the file's bytes (the parser would take the text twice more,
// and far more while its buffer grows). Names hold no text: a file of them opens, taking a few
// copies of the name (the parser reads it once). One test a place, each a file of some 85 MB.
struct OverTheCap
{
    // Also the last part of the test's name, so it may hold only letters, digits and underscores
    // and must be unique in the table.
    const char* name;
    // The file is this text, then fill repeated until it passes the cap, then after. The three
    // together must be well-formed XML, or a refusal could have another cause.
    const char* before;
    const char* fill;
    const char* after;
    // How the refusal names the place, article included: "it holds a comment larger than ...".
    // Empty in the rows that open.
    const char* told;
    // True unless a row says otherwise, so only the two rows for names write it out.
    bool refused = true;

    // GoogleTest finds this function by its name and prints the row with it. Without it, a failure
    // would show the bytes of the struct.
    friend void PrintTo (const OverTheCap& c, std::ostream* out) { *out << c.name; }
};

// The references show that the cap counts the bytes in the file and not the characters they stand
// for: "&amp;" takes five bytes for one character, so a text just over 85 MB would decode to about
// 17 MB and is still refused. White space between elements counts as a text too.
const OverTheCap textsOverTheCap[] = {
    { "CharacterDataSection", "<FILTERGRAPH><TABS><![CDATA[", "A", "]]></TABS></FILTERGRAPH>", "a character data section" },
    { "ProcessingInstruction", "<FILTERGRAPH><?note ", "A", "?></FILTERGRAPH>", "a processing instruction" },
    { "CommentBeforeTheRoot", "<?xml version=\"1.0\"?><!--", "A", "--><FILTERGRAPH/>", "a comment" },
    { "CommentInAPreset", "<FILTERGRAPH><FilterPresets><FilterPreset FilterPresetName=\"p\"><!--", "A", "--><FILTERGRAPH/></FilterPreset></FilterPresets></FILTERGRAPH>", "a comment" },
    { "BlockStateInAPreset", "<FILTERGRAPH><FilterPresets><FilterPreset FilterPresetName=\"p\" WithPreload=\"1\"><FILTERGRAPH><FILTER uid=\"1\" uuid=\"a\"><STATE>", "A", "</STATE></FILTER></FILTERGRAPH></FilterPreset></FilterPresets></FILTERGRAPH>", "a text" },
    { "ReferencesInOneText", "<FILTERGRAPH><TABS>", "&amp;", "</TABS></FILTERGRAPH>", "a text" },
    { "AttributeValueOfAWire", "<FILTERGRAPH><CONNECTION srcFilter=\"", "1", "\"/></FILTERGRAPH>", "an attribute value" },
    { "TagName", "<FILTERGRAPH><T", "A", "/></FILTERGRAPH>", "", false },
    { "AttributeName", "<FILTERGRAPH><TABS a", "A", "=\"1\"/></FILTERGRAPH>", "", false },
    { "WhiteSpaceBetweenElements", "<FILTERGRAPH><TABS/>", "\n", "<TABS/></FILTERGRAPH>", "a text" },
};

// Holds nothing itself. Each row makes its own DocumentFixture, so the rows share neither a
// document nor a folder.
class TextsJustOverTheCap : public ::testing::TestWithParam<OverTheCap> {};

TEST_P (TextsJustOverTheCap, AreRefusedBeforeParsingWhileNamesOpen)
{
    const auto& c = GetParam();
    DocumentFixture f;
    auto& doc = *f.doc;
    // A small project is opened first, so that a refusal can be seen to leave it in place.
    ASSERT_TRUE (f.open (doc, f.writeFile ("good.ndg", "<FILTERGRAPH>" + f.fakeFilter ("A", 1, "a") + "</FILTERGRAPH>")).wasOk());

    // Sixteen bytes over the cap. A fill of several characters may go a little further: five at a
    // time, the last one ends at most four bytes past this number.
    const auto big = (juce::int64) ProjectFile::maxTextBytes() + 16;
    const auto file = f.folder.getChildFile ("long.ndg");
    {
        // The stream lives in its own block, so it is flushed and closed before the file is opened
        // as a project. A FileOutputStream starts at the end of a file that already exists, hence
        // the move to 0 and the truncation.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.truncate();
        out << c.before;
        const auto fill = juce::String (c.fill);
        // A fill of one byte is written in a single call. Only the longer one, the reference,
        // needs the loop.
        if (fill.length() == 1)
            out.writeRepeatedByte ((juce::uint8) c.fill[0], (size_t) big);
        else
            for (juce::int64 written = 0; written < big; written += fill.length())
                out << fill;
        out << c.after;
    }

    // The open reads, checks and parses on the calling thread.
    juce::Result result = juce::Result::ok();
    std::size_t bytesTaken = 0;
    {
        // Counts for as long as it lives, so the block holds the open and nothing else. The result
        // and the number are declared outside it to be used afterwards.
        const ScopedAllocationCounter counter;
        result = f.open (doc, file);
        bytesTaken = counter.getBytes();
    }
    const auto fileBytes = (std::size_t) file.getSize();
    std::cout << "[ OVERCAP  ] " << c.name << ": " << bytesTaken / 1000000 << " MB taken for a file of " << fileBytes / 1000000 << " MB, "
              << (result.failed() ? result.getErrorMessage() : juce::String ("opened")) << std::endl;
    // The checks below branch on c.refused, so the test stops here if the open did not go the way
    // the row says.
    ASSERT_EQ (result.failed(), c.refused) << result.getErrorMessage();

    // Where the counter cannot see malloc, a low number would prove nothing, so the limits are
    // left out.
    if (ScopedAllocationCounter::seesMalloc())
    {
        // For a file of 85 MB the limits are about 127 MB when refused and 425 MB for a name.
        // Reading the file takes one copy of it; two more for the parsed text would make about 255
        // MB, well over the first limit.
        EXPECT_LT (bytesTaken, c.refused ? fileBytes + fileBytes / 2 : 5 * fileBytes)
            << (c.refused ? "the text was parsed" : "the name took more than a few copies of it");
    }

    if (c.refused)
    {
        // The size is spelled out here, while the file's length comes from
        // ProjectFile::maxTextBytes(), so a change of the cap must be made in this text too.
        EXPECT_EQ (result.getErrorMessage(), "Not a valid Veduroz file: it holds " + juce::String (c.told)
                                             + " larger than 85 MB, the most a text in a project may hold");
        EXPECT_EQ (DocumentFixture::nodeNames (doc.getGraph()), "[A]");
    }
    else
    {
        // The file with the long name holds no block, so its graph is empty and node A is gone.
        // Opening the first project again shows that the document still works afterwards.
        EXPECT_EQ (DocumentFixture::nodeNames (doc.getGraph()), "");
        ASSERT_TRUE (f.open (doc, f.folder.getChildFile ("good.ndg")).wasOk());
    }

    // Each row leaves a file of some 85 MB, so it is removed as soon as its checks are done.
    file.deleteFile();
}

INSTANTIATE_TEST_SUITE_P (Places, TextsJustOverTheCap, ::testing::ValuesIn (textsOverTheCap),
                          [] (const ::testing::TestParamInfo<OverTheCap>& info) { return std::string (info.param.name); });

TEST (HostileProjectPathsAndTexts, ProblemsOfEveryKindAreListedUpToTheCapAndAllCounted)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    juce::String blocks;
    std::string wires;
    // Goes up along with i in the loops whose entries must each bring a problem, so the total
    // follows if a loop is made longer.
    int expected = 0;

    // Unknown block types, wires to blocks that never were, wires to pins that cannot be,
    // hidden wires between a Send and a Receive of other labels.
    for (int i = 0; i < 150; ++i, ++expected)
        blocks << "<FILTER uid=\"" << (1000 + i) << "\" uuid=\"x" << i << "\"><PLUGIN name=\"Nothing " << i
               << "\" format=\"Internal\" file=\"Nothing\" uid=\"0\"/></FILTER>";

    // The Send and the Receive are both of the value kind and differ only in their labels, "a" and
    // "b", so the label alone rules out a link between their first pins.
    blocks << filter (f, "Constant", 1) << filter (f, "Abs", 2)
           << filter (f, "Send", 3, "displayName=\"a\" SignalType=\"8192\"") << filter (f, "Receive", 4, "displayName=\"b\" SignalType=\"8192\"");

    // Wires naming blocks the file never had go without a line.
    for (int i = 0; i < 30000; ++i)
        wires += wire (50000 + i, 8192, 2, 8192).toStdString();
    // The source channels run from 8193 to 8242, past the Constant's value pin at 8192. The same
    // fifty wires come 400 times each, and each repeat counts as a problem of its own.
    for (int i = 0; i < 20000; ++i, ++expected)
        wires += wire (1, 8192 + 1 + i % 50, 2, 8192).toStdString();
    // The remainders give six pairs of pins, among them 8192 to 8192, which would be a proper link
    // if the labels were the same.
    for (int i = 0; i < 500; ++i, ++expected)
        wires += hiddenWire (3, 8192 + i % 3, 4, 8192 + i % 2).toStdString();

    const auto text = "<FILTERGRAPH>" + blocks + juce::String (wires) + "</FILTERGRAPH>";
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE (f.open (doc, f.writeFile ("problems.ndg", text)).wasOk());
    // A generous limit for some 50,000 wires: it catches work that grows with the square of their
    // number, not small delays.
    EXPECT_LT (secondsSince (started), 20.0);

    const auto& problems = doc.getLastLoadProblems();
    // One hundred problems and a closing line that counts the rest. With 150 + 20000 + 500 = 20650
    // expected, that line speaks of 20550 more.
    ASSERT_EQ (problems.size(), 101);
    EXPECT_EQ (problems[100], "... and " + juce::String (expected - 100) + " more not listed");
    // The 150 blocks of unknown type leave no node behind, and the four real ones are kept in the
    // order of the file.
    EXPECT_EQ (DocumentFixture::nodeNames (doc.getGraph()), "[Constant], [Abs], [Send], [Receive]");
    EXPECT_TRUE (doc.getGraph().getConnections().empty());
}

TEST (HostileProjectPathsAndTexts, HiddenWiresThatSurviveTheOpenAreOnesTheCanvasKeeps)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // The label is put into the XML as written, so a case can pass a character reference or chosen
    // UTF-8 bytes. The kind 4096 makes the pair carry MIDI.
    const auto teleport = [&] (int uid, const char* type, const juce::String& label, const juce::String& kind, const juce::String& more = {})
    {
        return filter (f, type, uid, "displayName=\"" + label + "\" SignalType=\"" + kind + "\" " + more);
    };

    const auto text = "<FILTERGRAPH>" + filter (f, "Macro", 9)
                    + teleport (1, "Send", "a", "4096") + teleport (2, "Receive", "a", "4096")
                    + teleport (3, "Receive", "A", "4096")                     // the case differs
                    + teleport (4, "Receive", "a ", "4096")                    // a space more
                    + teleport (5, "Receive", "&#97;", "4096")                 // "a", written as a reference
                    + teleport (6, "Receive", "a", "4096", "parentMacro=\"9\"")  // the same label inside a macro
                    + teleport (7, "Send", "e\xcc\x81", "4096") + teleport (8, "Receive", "\xc3\xa9", "4096")   // decomposed against composed
                    + hiddenWire (1, 4096, 2, 4096) + hiddenWire (1, 4096, 3, 4096) + hiddenWire (1, 4096, 4, 4096)
                    + hiddenWire (1, 4096, 5, 4096) + hiddenWire (1, 4096, 6, 4096) + hiddenWire (7, 4096, 8, 4096)
                    + hiddenWire (2, 4096, 1, 4096)                            // from the Receive back to its Send
                    + hiddenWire (1, 4096, 2, 4097)                            // to a pin no link takes
                    + wire (1, 4096, 2, 4096, "colour=\"ff00ff00\" hidden=\"1\"")   // the link, but coloured
                    + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (doc, f.writeFile ("hidden.ndg", text)).wasOk());
    deliverPendingMessages();

    // Writes each wire as source:channel>destination:channel, with " hidden" behind it if it is
    // so. The expected list relies on the order in which the graph returns its wires.
    const auto wiresOf = [] (AudioProcessorGraph& graph)
    {
        juce::StringArray wires;
        for (const auto& c : graph.getConnections())
            wires.add (juce::String (c.source.nodeID.uid) + ":" + juce::String (c.source.channelIndex) + ">" + juce::String (c.destination.nodeID.uid)
                       + ":" + juce::String (c.destination.channelIndex) + (c.hidden ? " hidden" : ""));
        return wires.joinIntoString (", ");
    };

    // Both texts are taken before the update below, which may change the graph in place.
    const auto opened = wiresOf (doc.getGraph());
    const auto graphOpened = DocumentFixture::graphText (doc);
    // Labels must match exactly: "A", "a " and the two spellings of the accented e are no match,
    // while the reference reads as "a" and a macro around the Receive makes no difference.
    EXPECT_EQ (opened, "1:4096>2:4096 hidden, 1:4096>5:4096 hidden, 1:4096>6:4096 hidden");
    // Nine wires are written. Three are kept and five join no matching pair of pins, which leaves
    // the coloured repeat of 1 to 2 as the one without a line. The kept wire stays hidden in spite
    // of it.
    EXPECT_EQ (doc.getLastLoadProblems().size(), 5) << problemsOf (doc);

    // What the canvas does when it shows the project: it must find nothing to take away.
    TeleportLinks::update (doc.getGraph());
    deliverPendingMessages();
    // The list of wires is compared first because it is short to read when it fails; the graph
    // text then covers the rest of the project.
    EXPECT_EQ (wiresOf (doc.getGraph()), opened) << problemsOf (doc);
    EXPECT_EQ (DocumentFixture::graphText (doc), graphOpened);
}

TEST (HostileProjectPathsAndTexts, OtherShapesOfTheFilesThatChangedComeBackAsTheyWereOpen)
{
    // The extra attributes are set in right behind the tag's name, as blockFilter has no argument
    // for them. The uid also makes the uuid, so uid 2 gives "c2".
    const auto clock = [] (int uid, const juce::String& attributes, const juce::String& settings)
    {
        return DocumentFixture::blockFilter (uid, "c" + juce::String (uid), "Clock", "Events", "<PLUGINSETTINGSClock " + settings + "/>")
            .replace ("<FILTER ", "<FILTER " + attributes + " ");
    };
    // Device nodes are written by hand, not through filter, because their names are made up and no
    // format would describe them. The name goes in as written, so a reference in it stays one
    // until the file is parsed.
    const auto io = [] (int uid, const juce::String& name, const juce::String& category)
    {
        return "<FILTER uid=\"" + juce::String (uid) + "\" uuid=\"io" + juce::String (uid) + "\"><PLUGIN name=\"" + name
             + "\" descriptiveName=\"" + name + "\" format=\"I/O\" category=\"" + category + "\" manufacturer=\"Deduvave\""
             + " version=\"1.5.3\" file=\"" + name + "\" uid=\"0\" isInstrument=\"0\" numInputs=\"0\" numOutputs=\"0\" isShell=\"0\"/></FILTER>";
    };

    // A body is a function because filter needs the fixture of its own case, which is only made
    // inside the loop.
    struct Case { const char* name; std::function<juce::String (DocumentFixture&)> body; };
    const Case cases[] = {
        { "a value Send inside a macro with wires of every kind, its Receive outside", [&] (DocumentFixture& f)
          {
              // The Send is of the value kind but also gets two audio wires and a MIDI wire, which
              // it cannot take. The hidden link leaves the macro, as its Receive has no
              // parentMacro.
              return filter (f, "Macro", 9) + filter (f, "Wave Gen", 1, "parentMacro=\"9\"") + filter (f, "MIDI Transposer Up", 2, "parentMacro=\"9\"")
                   + filter (f, "Constant", 3, "parentMacro=\"9\"")
                   + filter (f, "Send", 4, "parentMacro=\"9\" displayName=\"v\" SignalType=\"8192\"")
                   + filter (f, "Receive", 5, "displayName=\"v\" SignalType=\"8192\"") + filter (f, "Abs", 6)
                   + wire (3, 8192, 4, 8192) + wire (1, 0, 4, 0) + wire (1, 1, 4, 1) + wire (2, 4096, 4, 4096)
                   + wire (5, 8192, 6, 8192) + hiddenWire (4, 8192, 5, 8192);
          } },
        { "an audio Receive with wires out of every kind", [&] (DocumentFixture& f)
          {
              // The mirror of the case above: here the Receive is of the audio kind, and the wires
              // for MIDI and values come out of it.
              return filter (f, "Wave Gen", 1) + filter (f, "Send", 2, "displayName=\"s\" SignalType=\"0\"")
                   + filter (f, "Receive", 3, "displayName=\"s\" SignalType=\"0\"") + filter (f, "Gain", 4) + filter (f, "MIDI Transposer Up", 5)
                   + filter (f, "Abs", 6) + wire (1, 0, 2, 0) + hiddenWire (2, 0, 3, 0) + wire (3, 0, 4, 0) + wire (3, 4096, 5, 4096)
                   + wire (3, 8192, 6, 8192);
          } },
        { "MIDI wires inside a macro and in and out of it", [&] (DocumentFixture& f)
          {
              // The wires that cross the macro's edge end at the Macro Input and Macro Output
              // inside it, while VdstFilter and VsrcFilter name the Macro, uid 9. The last wire
              // goes past the macro altogether.
              return filter (f, "MIDI Input (aggregated)", 1) + filter (f, "Macro", 9)
                   + filter (f, "Macro Input (MIDI)", 10, "parentMacro=\"9\"") + filter (f, "Macro Output (MIDI)", 11, "parentMacro=\"9\"")
                   + filter (f, "MIDI Transposer Up", 12, "parentMacro=\"9\"") + filter (f, "MIDI Splitter 1x2", 13, "parentMacro=\"9\"")
                   + filter (f, "MIDI Output (aggregated)", 2)
                   + wire (1, 4096, 10, 4096, "VdstFilter=\"9\" VdstChannel=\"4096\"") + wire (10, 4096, 12, 4096) + wire (12, 4096, 13, 4096)
                   + wire (13, 4096, 11, 4096) + wire (13, 4097, 11, 4096) + wire (11, 4096, 2, 4096, "VsrcFilter=\"9\" VsrcChannel=\"4096\"")
                   + wire (1, 4096, 2, 4096);
          } },
        { "Clocks whose numbers are written in other forms", [&] (DocumentFixture&)
          {
              // One frequency in several spellings: 3.12e-2 equals 0.0312, then spaces around it,
              // a comma for the point, and the attributes in another order. However each is read,
              // it must read the same after a save.
              return clock (1, {}, "subdivision=\"1\" frequency=\"3.12e-2\" BPM=\"0.9\" masterClock=\"0\" Numerator=\"1\" Denominator=\"0\"")
                   + clock (2, {}, "subdivision=\"1\" frequency=\" 0.0312 \" BPM=\"120\" masterClock=\"0\" Numerator=\"0.5\" Denominator=\"0.5\"")
                   + clock (3, "parentMacro=\"0\"", "subdivision=\"1\" frequency=\"0,0312\" masterClock=\"0\"")
                   + clock (4, {}, "frequency=\"0.0312\" subdivision=\"1\" masterClock=\"0\"");
          } },
        { "MIDI device nodes of odd names", [&] (DocumentFixture&)
          {
              // The names are little more than the endings " (in)" and " (out)", some with the
              // ending of the other direction. "&#32;(in)" is " (in)" once parsed.
              return io (1, " (in) (in)", "MIDI Input") + io (2, "(in)", "MIDI Input") + io (3, " (out)", "MIDI Input")
                   + io (4, "Keys (in)", "MIDI Output") + io (5, "&#32;(in)", "MIDI Input") + io (6, " (out) ", "MIDI Output")
                   + wire (1, 4096, 4, 4096) + wire (2, 4096, 6, 4096);
          } },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture for each case, so no file or node of the one before can hide a loss.
        DocumentFixture f;
        auto& doc = *f.doc;
        doc.getGraph().setPlayConfigDetails (2, 2, 44100.0, 256);
        const std::string bytes = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<FILTERGRAPH>\r\n" + c.body (f).toStdString() + "\r\n</FILTERGRAPH>\r\n";
        ASSERT_TRUE (f.open (doc, writeBytes (f.folder.getChildFile ("hand.ndg"), bytes)).wasOk()) << c.name;
        // Whatever the open left to the message queue is done before the save, so the graph has
        // settled when its text is taken.
        deliverPendingMessages();

        SavedAndReopened r (f, doc);
        ASSERT_TRUE (r.ok) << c.name;
        EXPECT_EQ (r.after, r.before) << c.name;
        // Only the second open must be without problems. The first may list wires it left out,
        // such as audio into a value Send, but those must not be in the saved file any more.
        EXPECT_EQ (r.problemsAfter, "") << c.name;
    }
}

TEST (HostileProjectPathsAndTexts, MacroFilesThatAreNoRegularFileOrTooLargeAreRefusedAtOnce)
{
    DocumentFixture f;
    const auto big = f.folder.getChildFile ("big.ndm");
    big.create();
    // truncate lengthens the empty file to one byte over the limit without writing its contents,
    // so the case needs no 256 MB of data.
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), (off_t) FileLimits::maxBytes (FileLimits::Kind::macroFile) + 1), 0);
    const auto folder = f.folder.getChildFile ("folder.ndm");
    folder.createDirectory();

    // Holds the whole file, as the expected message needs both its name and its full path.
    struct Case { const char* name; juce::File file; juce::String says; };
    const Case cases[] = {
        { "a pipe", makeFifo (f.folder.getChildFile ("pipe.ndm")), "is a pipe, not a file that can be read" },
        { "a link to /dev/zero", makeLink (f.folder.getChildFile ("zero.ndm"), "/dev/zero"), "is a device, not a file that can be read" },
        { "a folder", folder, "is a folder, not a file that can be read" },
        { "a file beyond the limit", big, "is larger than 256 MB, the most a macro file may hold" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto started = std::chrono::steady_clock::now();
        // A refusal gives a null pointer and puts the reason into error. Each case starts with an
        // empty string, so the text compared below comes from this call.
        EXPECT_EQ (MacroFile::read (c.file, error), nullptr) << c.name;
        EXPECT_LT (secondsSince (started), 2.0) << c.name;
        // For the link to /dev/zero, the message names the link that was asked for and not the
        // device behind it.
        EXPECT_EQ (error, c.file.getFileName() + " is not a macro file: the macro file \"" + c.file.getFullPathName() + "\" " + c.says) << c.name;
    }
}

//==============================================================================
// Faults found here in files others mend: each test shows its fault and passes once it is mended.

TEST (HostileProjectPathsAndTexts, AHiddenWireBetweenBlocksThatAreNeitherSendNorReceiveIsTheSameForTheOpenAndTheCanvas)
{
    // Once the project has a Send or a Receive, the canvas's first showing takes away every
    // hidden wire that is no link: the open leaves it out as well, and lists it, so the project
    // saved after showing is the one opened.
    DocumentFixture f;
    auto& doc = *f.doc;
    // The first hidden wire joins two transposers and is no link. The second joins a Send and a
    // Receive of the same label, so the project has a real link next to it.
    const auto text = "<FILTERGRAPH>" + filter (f, "MIDI Transposer Up", 1) + filter (f, "MIDI Transposer Up", 2)
                    + filter (f, "Send", 3, "displayName=\"a\" SignalType=\"4096\"") + filter (f, "Receive", 4, "displayName=\"a\" SignalType=\"4096\"")
                    + hiddenWire (1, 4096, 2, 4096) + hiddenWire (3, 4096, 4, 4096) + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (doc, f.writeFile ("hidden.ndg", text)).wasOk());
    deliverPendingMessages();
    // Both numbers are taken before the update, as they describe what the open decided.
    const auto kept = doc.getGraph().getConnections().size();
    const auto listed = doc.getLastLoadProblems().size();

    TeleportLinks::update (doc.getGraph());
    deliverPendingMessages();
    // The update may take nothing more away, or a project saved after it was shown would differ
    // from the one opened.
    EXPECT_EQ (doc.getGraph().getConnections().size(), kept);
    // Two wires were written, so the kept and the listed must make two. Here that means one of
    // each; a wire dropped in silence would leave the sum at 1.
    EXPECT_EQ (listed + (int) kept, 2) << "the wire is either kept by both or left out and listed";
    EXPECT_EQ (DocumentFixture::nodeNames (doc.getGraph()), "[MIDI Transposer Up], [MIDI Transposer Up], [Send], [Receive]");
}

TEST (HostileProjectPathsAndTexts, WiresOfAKindAPinCannotTakeAreListedWhenLeftOut)
{
    // A pin check counting a block's pins of every kind together lets these through, and the
    // graph refuses each: the open lists every one it leaves out.
    DocumentFixture f;
    auto& doc = *f.doc;
    // All ends are blocks the file has, so none of these wires goes without a line the way a wire
    // to a missing block does.
    const auto text = "<FILTERGRAPH>" + filter (f, "Wave Gen", 1) + filter (f, "MIDI Transposer Up", 2) + filter (f, "Constant", 3)
                    + filter (f, "Send", 4, "displayName=\"v\" SignalType=\"8192\"") + filter (f, "Receive", 5, "displayName=\"s\" SignalType=\"0\"")
                    + filter (f, "Gain", 6) + filter (f, "Abs", 7)
                    + wire (3, 8192, 4, 8192)     // kept
                    + wire (1, 0, 4, 0)           // audio into a value Send
                    + wire (2, 4096, 4, 4096)     // MIDI into it
                    + wire (5, 4096, 2, 4096)     // MIDI out of an audio Receive
                    + wire (5, 8192, 7, 8192)     // a value out of it
                    + wire (2, 4096, 6, 4096)     // MIDI into a Gain's first pin
                    + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (doc, f.writeFile ("kinds.ndg", text)).wasOk());
    deliverPendingMessages();
    // Six wires are written: the value wire into the value Send stays, and the other five must
    // each have a line.
    EXPECT_EQ (doc.getGraph().getConnections().size(), 1u);
    EXPECT_EQ (doc.getLastLoadProblems().size(), 5) << problemsOf (doc);
}

TEST (HostileProjectPathsAndTexts, AFolderNamedAsAProjectOrAMIDIFileIsCalledAFolder)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    // The folder has the ending of a project, so its name does not give it away.
    const auto folder = f.folder.getChildFile ("folder.ndg");
    folder.createDirectory();

    // Not the library's "The file doesn't exist".
    EXPECT_EQ (f.open (doc, folder).getErrorMessage(),
               "Not a valid Veduroz file: the project file \"" + folder.getFullPathName() + "\" is a folder, not a file that can be read");

    // Not "cannot be found".
    const auto text = "<FILTERGRAPH>" + filter (f, "MIDI Player", 1, {}, state ("<PLUGINSETTINGSMIDIPlayer MIDIFile=\"" + folder.getFullPathName() + "\"/>"))
                    + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (doc, f.writeFile ("player.ndg", text)).wasOk());
    // The project has this one block, so the first node is the player.
    auto* player = dynamic_cast<MIDIPlayer*> (doc.getGraph().getNodes().getFirst()->getProcessor());
    ASSERT_NE (player, nullptr);
    EXPECT_EQ (player->getProblem(), "The MIDI file \"" + folder.getFullPathName() + "\" is a folder, not a file that can be read.");
}

TEST (HostileProjectPathsAndTexts, AClockWhoseStateHasABrokenByteInAnAttributeNameComesBackAsItWasOpen)
{
    // Found by the project fuzz: a byte that is no UTF-8 in the name "frequency" of a Clock's
    // state. The state is refused; the defaults kept (whose tempo and frequency disagree) must
    // read the same once saved and reopened (they read 0.0312, then 0.0124).
    DocumentFixture f;
    auto& doc = *f.doc;
    // Prepared with the settings that SavedAndReopened gives the second graph, so the Clock's
    // defaults are read under the same conditions on both sides.
    auto& graph = f.prepareGraph (2, 2, 44100.0, 256);
    // The byte 0xA3 stands where the "c" of "frequency" belongs. It has the form of a UTF-8
    // continuation byte, but no lead byte comes before it, so the text is not valid UTF-8.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PLUGINSETTINGSClock subdivision=\"1\" frequen\xa3y=\"0.0312\" "
                            "BPM=\"90\" masterClock=\"0\"/>";
    juce::MemoryOutputStream binary;
    binary.writeInt (0x21324356);   // the library's binary XML: magic number, length, text, 0 byte
    // The length counts the text alone, without the 0 byte written after it.
    binary.writeInt ((int) xml.size());
    binary.write (xml.data(), xml.size());
    binary.writeByte (0);
    // The state is put in before the closing tag. The text must come from MemoryBlock's own
    // encoding, which starts with the size and a full stop and is not ordinary Base64.
    const auto text = DocumentFixture::blockFilter (1, "c", "Clock", "Events")
                          .replace ("</FILTER>", "<STATE>" + binary.getMemoryBlock().toBase64Encoding() + "</STATE></FILTER>");
    ASSERT_TRUE (f.open (doc, f.writeFile ("clock.ndg", "<FILTERGRAPH>" + text + "</FILTERGRAPH>")).wasOk());
    graph.rebuildNow();

    SavedAndReopened r (f, doc);
    // Stands before the ASSERT, which leaves the test at once when it fails, so the prepared graph
    // is released either way.
    graph.releaseResources();
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.after, r.before);
}

} // namespace hostile_project_paths_and_texts_test

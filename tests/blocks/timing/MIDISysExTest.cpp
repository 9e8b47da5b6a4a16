// The SysEx operator: lists written as text and sent by trigger or "Send", capture for an open
// editor, the editor's formatting and library, ".syx" files, saved state, and the hand-overs
// between the threads.
#include "formats/HexText.h"
#include "blocks/timing/MIDISysEx.h"
#include "blocks/timing/TimingRig.h"
#include "document/DocumentFixture.h"
#include "support/AllocationCounter.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "look/LookTestSupport.h"

#include <thread>

namespace deduvave::test
{
namespace
{

// Runs the SysEx operator inside the timing rig, where input 1 triggers the list on output 0 and
// input 0 passes through to output 1. The tests set the list as text, send events at absolute
// sample positions, run blocks and compare the recorded outputs. Capture is a second path: between
// editorOpened and editorClosed, SysEx from input 0 is turned into text lines that takeCaptured
// hands to the message thread. Files, saved state and a project document are checked by the text
// they bring back, and in part by what a trigger then sends.
struct SysExRig : TimingRig
{
    SysExRig() : TimingRig ("MIDI SysEx Operator") {}
    MIDISysEx& sysEx() { return as<MIDISysEx>(); }
};

TEST (MIDISysExBlock, TriggersSendTheListAtTheirPositions)
{
    struct Case { const char* text; std::vector<Bytes> messages; };
    // Each line with bytes on it is one message, and blank lines make none. Bytes are read
    // leniently: 1FF keeps its low byte FF, 0x10 is read with its prefix, and ZZ, which has no hex
    // digits, counts as 00.
    const Case cases[] {
        { "F0 7E 7F 06 01 F7 \n", { { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 } } },
        { "F0 41 F7 \nF0 42 43 F7 \n", { { 0xf0, 0x41, 0xf7 }, { 0xf0, 0x42, 0x43, 0xf7 } } },
        { "90 3C 64 ", { { 0x90, 0x3c, 0x64 } } },               // sent as written
        { "1FF 0x10 ZZ\t", { { 0xff, 0x10, 0x00 } } },
        { "\n\n", {} },
        { "", {} },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text).replace ("\n", "\\n"));
        SysExRig rig;
        EXPECT_TRUE (rig.sysEx().setSysEx (c.text).wasOk());
        rig.run (100);   // a long idle stretch first: nothing may be dropped after it
        // Taken after the idle run, so that 10 and 300 are offsets into the next block of 512
        // samples.
        const auto start = rig.now();
        rig.send (1, { 0xf8 }, start + 10);
        rig.send (1, { 0x90, 1, 1 }, start + 300);
        rig.run();

        std::vector<Event> expected;
        // Each trigger sends the whole list, with all its messages at the trigger's own position
        // and in list order.
        for (auto at : { 10, 300 })
            for (auto& m : c.messages)
                expected.push_back (event ((double) (start + at), m));
        EXPECT_EQ (rig.out (0), expected);

        // "Send": at the start of the next block.
        rig.clearRecorded();
        // The result tells whether there was anything to send, so it is false for the empty and
        // the blank text.
        EXPECT_EQ (rig.sysEx().send(), ! c.messages.empty());
        rig.run();
        EXPECT_EQ (rig.out (0).size(), c.messages.size());
        // The run has moved now() on by one block of 512, so the block that carried the messages
        // began 512 samples earlier.
        for (auto& e : rig.out (0))
            EXPECT_EQ (e.time, (double) (rig.now() - 512));
    }

    SysExRig rig;
    juce::String tooMany;
    // One message above the limit, the smallest list that must be refused.
    for (int i = 0; i < MIDISysEx::maxMessages + 1; ++i)
        tooMany << "F0 01 F7 \n";
    const auto result = rig.sysEx().setSysEx (tooMany);
    EXPECT_TRUE (result.getErrorMessage().startsWith ("The SysEx list is too long to send")) << result.getErrorMessage();
    EXPECT_EQ (rig.sysEx().getSysExText(), tooMany) << "the text is kept";
    // A refused list is not sent in part: the trigger gives nothing at all, although the text
    // stays for the user to shorten.
    rig.send (1, { 0xf8 }, rig.now());
    rig.run();
    EXPECT_TRUE (rig.out (0).empty());
}

TEST (MIDISysExBlock, InputPassesToThruAndSysExIsCapturedOnlyForAnOpenEditor)
{
    SysExRig rig;
    auto& block = rig.sysEx();
    // One message every 2 samples makes 256 per block; the last is at 5998, inside the 12 blocks
    // of 512 (6144 samples) run below. The remainder by 100 keeps the data byte below 128.
    for (int k = 0; k < 3000; ++k)   // about half of what a block's buffer holds, per block
        rig.send (0, { 0xf0, 0x01, (juce::uint8) (k % 100), 0xf7 }, 2 * k);
    rig.run (12);
    EXPECT_EQ (rig.out (1).size(), 3000u);
    EXPECT_TRUE (block.takeCaptured().isEmpty()) << "nothing is kept without an editor";

    rig.clearRecorded();
    block.editorOpened();
    const auto at = rig.now();
    // The note passes to the thru output like the rest but must not turn up in the captured text.
    rig.send (0, { 0x90, 0x3c, 0x40 }, at + 5);
    rig.send (0, { 0xf0, 0x43, 0x10, 0xf7 }, at + 9);
    // At the same sample as the message before it, so the order of simultaneous events is checked
    // as well.
    rig.send (0, { 0xf0, 0x7e, 0xf7 }, at + 9);
    rig.run();
    EXPECT_EQ (rig.out (1), (std::vector<Event> { event ((double) at + 5, { 0x90, 0x3c, 0x40 }), event ((double) at + 9, { 0xf0, 0x43, 0x10, 0xf7 }),
                                                  event ((double) at + 9, { 0xf0, 0x7e, 0xf7 }) }));
    EXPECT_EQ (block.takeCaptured(), "F0 43 10 F7 \nF0 7E F7 \n");
    EXPECT_TRUE (rig.out (0).empty());
    block.editorClosed();
}

TEST (MIDISysExBlock, CapturedSysExCrossesToTheMessageThreadWholeAndInOrder)
{
    SysExRig rig;
    auto& block = rig.sysEx();
    block.editorOpened();
    constexpr int count = 4000;
    // The number k is split over two 7-bit data bytes so that it can be read back from the text:
    // 300 becomes 2 and 44, and 2 * 128 + 44 is 300 again. All events are queued before the thread
    // starts, which then only runs blocks.
    for (int k = 0; k < count; ++k)
        rig.send (0, { 0xf0, (juce::uint8) (k / 128), (juce::uint8) (k % 128), 0xf7 }, k * 7);

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        // The events span 28000 samples, which is 54 whole blocks and a part; two more blocks
        // reach past the last event.
        for (int k = 0; k < count * 7 / 512 + 2; ++k)
            rig.run();
        done = true;
    });
    juce::String all;
    while (! done.load())
        all << block.takeCaptured();
    audio.join();
    // Fetches what was captured between the last poll and the end of the thread; without it the
    // count below could fall short.
    all << block.takeCaptured();

    juce::StringArray lines;
    lines.addLines (all.trimEnd());
    // The reader may fall behind and messages may be dropped, but each one must either arrive or
    // be counted as dropped. The trailing newline is trimmed so that it does not count as a line.
    EXPECT_EQ (lines.size() + block.getNumCapturedDropped(), count);
    int previous = -1;
    for (auto& line : lines)
    {
        const auto bytes = HexText::bytesOf (line);
        // A message torn in the hand-over would give a line with another number of bytes.
        ASSERT_EQ (bytes.size(), 4u) << line;
        const int k = bytes[1] * 128 + bytes[2];
        // Greater, not exactly one more, because dropped messages leave gaps.
        EXPECT_GT (k, previous) << "in order";
        previous = k;
    }
    block.editorClosed();
}

TEST (MIDISysExBlock, FilesImportAsOneMessageAndExportBackToBack)
{
    SysExRig rig;
    auto& block = rig.sysEx();
    // The unique name keeps runs at the same time out of each other's files.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-syx-" + juce::Uuid().toString());
    folder.createDirectory();

    // Two complete SysEx messages in one file; the import puts both on a single line of text and
    // does not split them at F7.
    const juce::uint8 two[] { 0xf0, 0x01, 0xf7, 0xf0, 0x02, 0x03, 0xf7 };
    const auto in = folder.getChildFile ("in.syx");
    ASSERT_TRUE (in.replaceWithData (two, sizeof (two)));
    EXPECT_TRUE (block.importFrom (in).wasOk());
    EXPECT_EQ (block.getSysExText(), "F0 01 F7 F0 02 03 F7 ");
    rig.send (1, { 0xf8 }, 0);
    rig.run();
    EXPECT_EQ (rig.out (0).size(), 1u) << "the whole file is one message";

    block.setSysEx ("F0 0A F7 \nF0 0B F7 \n");
    const auto out = folder.getChildFile ("out.syx");
    EXPECT_TRUE (block.exportTo (out).wasOk());
    juce::MemoryBlock written;
    out.loadFileAsData (written);
    // The line breaks leave no trace in the file: the bytes of the second message follow the first
    // F7 directly.
    const juce::uint8 expected[] { 0xf0, 0x0a, 0xf7, 0xf0, 0x0b, 0xf7 };
    EXPECT_EQ (written, juce::MemoryBlock (expected, sizeof (expected)));

    const auto missing = block.importFrom (folder.getChildFile ("none.syx"));
    EXPECT_TRUE (missing.getErrorMessage().contains ("cannot be read"));
    EXPECT_EQ (block.getSysExText(), "F0 0A F7 \nF0 0B F7 \n") << "a failed import changes nothing";
    EXPECT_TRUE (block.exportTo (folder).failed()) << "a folder cannot be written as a file";
    folder.deleteRecursively();
}

TEST (MIDISysExBlock, StateAndAHandWrittenProjectBringTheListBack)
{
    juce::MemoryBlock state;
    {
        SysExRig rig;
        rig.sysEx().setSysEx ("F0 11 F7 \n");
        rig.sysEx().getStateInformation (state);
        auto xml = BlockStateFormat::parse (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDISysExOperator");
        EXPECT_EQ (xml->getStringAttribute ("sysExText"), "F0 11 F7 \n");
    }
    SysExRig rig;
    rig.sysEx().setStateInformation (state.getData(), (int) state.getSize());
    rig.sysEx().setStateInformation (state.getData(), (int) state.getSize() / 2);   // cut off: no change
    // Checks that the restored text was also made into a sendable list, not merely shown.
    rig.send (1, { 0xf8 }, 4);
    rig.run();
    EXPECT_EQ (rig.out (0), (std::vector<Event> { event (4, { 0xf0, 0x11, 0xf7 }) }));

    DocumentFixture f;
    // The line breaks are written as character references, because a plain newline in an XML
    // attribute may be read as a space and would join the two messages.
    const auto text = "<FILTERGRAPH>" + DocumentFixture::blockFilter (1, "s1", "MIDI SysEx Operator", "MIDI Generator",
                                                                      "<PLUGINSETTINGSMIDISysExOperator sysExText=\"F0 7E 7F 06 01 F7 &#10;90 3C 64 &#10;\"/>")
                    + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("sysex.ndg", text)).wasOk()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
    auto* loaded = dynamic_cast<MIDISysEx*> (f.doc->getGraph().getNodeForUuid ("s1", false, false, {})->getProcessor());
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getSysExText(), "F0 7E 7F 06 01 F7 \n90 3C 64 \n");
}

TEST (MIDISysExBlock, SendsAndCapturesWithoutAllocatingOnceWarm)
{
    // Into a block that only passes MIDI on: a recording sink would allocate for long SysEx.
    PassThroughRig rig ("MIDI SysEx Operator", 512);
    auto& block = rig.as<MIDISysEx>();
    auto& source = *rig.source;

    block.setSysEx ("F0 7E 7F 06 01 F7 \nF0 43 10 4C 00 00 7E 00 F7 \n");
    block.editorOpened();
    // Twelve bytes, more than juce::MidiMessage stores inside itself, so a copy made on the audio
    // thread would show up as an allocation.
    const juce::uint8 longSysEx[] { 0xf0, 0x43, 0x10, 0x4c, 0x00, 0x00, 0x7e, 0x00, 0x01, 0x02, 0x03, 0xf7 };
    // One trigger and one SysEx for each block of 512 samples, and more blocks than the 780
    // callbacks below use, so none runs without work.
    for (juce::int64 k = 0; k < 800; ++k)
    {
        source.scheduleMidi (1, juce::MidiMessage::midiClock(), k * 512 + 40);
        source.scheduleMidi (0, juce::MidiMessage (longSysEx, (int) sizeof (longSysEx)), k * 512 + 99);
    }

    for (int k = 0; k < 780; ++k)
    {
        if (k % 50 == 0)
        {
            block.send();   // the editor's side may allocate; the audio thread's may not
            // Nothing has been processed at k == 0; later there are 50 blocks of captures to
            // fetch.
            EXPECT_TRUE (block.takeCaptured().isNotEmpty() || k == 0);
        }
        // Made after the editor's calls, so that only the callback is counted.
        const ScopedAllocationCounter allocations;
        rig.callback();
        // The first 200 callbacks may allocate while buffers grow to their working size; the other
        // 580 may not.
        if (k >= 200)
        {
            ASSERT_EQ (allocations.getCount(), 0u) << "callback " << k;
        }
    }
    // The 50 messages between two fetches must fit into the capture buffer.
    EXPECT_EQ (block.getNumCapturedDropped(), 0);
    block.editorClosed();
}

} // namespace
} // namespace deduvave::test

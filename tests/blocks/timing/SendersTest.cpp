// The three senders: program and bank, any short or custom message, (N)RPN groups. Triggered
// messages leave at their trigger's position; messages sent from the editor or on load leave at
// the start of the next block.
#include "blocks/timing/MIDINRPN.h"
#include "blocks/timing/MIDIProgram.h"
#include "blocks/timing/MIDISendMessage.h"
#include "blocks/timing/TimingRig.h"

#include <thread>

namespace deduvave::test
{
namespace
{


TEST (MIDIProgramBlock, SendLeavesAtTheStartOfTheNextBlockAndLoadingSendsNothing)
{
    TimingRig rig ("MIDI Program");
    rig.run();
    rig.block->onLoad();
    rig.run();
    EXPECT_TRUE (rig.out (0).empty());

    EXPECT_TRUE (rig.as<MIDIProgram>().send());
    rig.run();
    EXPECT_EQ (rig.out (0), (std::vector<Event> { event (1024, { 0xc0, 0 }) }));
}

TEST (MIDISendMessageBlock, CustomTextsAreParsedAndCheckedAsStated)
{
    using M = MIDISendMessage;
    struct Case { const char* text; Bytes expected; };
    const Case cases[] {
        { "F0 7E 7F 06 01 F7", { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 } },
        { "C0 05", { 0xc0, 0x05 } },
        { "FA", { 0xfa } },
        { "F8 00", { 0xf8, 0x00 } },
        { "1F0", { 0xf0 } },
        { "40 50 60 70", { 0x40, 0x50, 0x60, 0x70 } },
        { "90  40 7F", { 0x90, 0x00, 0x40, 0x7f } },          // an empty token reads 0
        { " \t90 40 7F\r\n ", { 0x90, 0x40, 0x7f } },          // white space at the ends is cleaned
        { "0x90 0X40 7fzz", { 0x90, 0x40, 0x7f } },
        { "90 40", {} },                                       // too short for its status
        { "40 50 60", {} },                                    // starts with a data byte
        { "", {} },
        { "   ", {} },
    };

    for (auto& c : cases)
    {
        const auto m = M::parseCustomMessage (c.text);
        EXPECT_EQ (Bytes (m.bytes.begin(), m.bytes.begin() + m.size), c.expected) << c.text;
    }

    // Longer than the room of a custom message: invalid, and so never sent.
    juce::String huge;
    for (int i = 0; i < M::CustomMessage::maxBytes + 1; ++i)
        huge << "00 ";
    EXPECT_EQ (M::parseCustomMessage (huge).size, 0);
}

TEST (MIDISendMessageBlock, CustomMessagesLeaveWholeAndInvalidOnesNotAtAll)
{
    TimingRig rig ("MIDI Send Message");
    auto& block = rig.as<MIDISendMessage>();
    rig.set ("Status", 15);
    block.setCustomText ("F0 7E 7F 06 01 F7");
    rig.send (0, { 0xb0, 1, 1 }, 7);
    rig.run();
    EXPECT_EQ (rig.out (0), (std::vector<Event> { event (7, { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }) }));

    rig.clearRecorded();
    block.setCustomText ("90 40");
    rig.send (0, { 0xb0, 1, 1 }, rig.now() + 7);
    rig.run();
    EXPECT_FALSE (block.send());
    rig.run();
    EXPECT_TRUE (rig.out (0).empty());
}

TEST (MIDISendMessageBlock, TypedHexIsFormattedInPairs)
{
    const auto typed = [] (const juce::String& keys)
    {
        juce::String text;
        for (auto c : keys)
        {
            text << juce::String::charToString (c);
            text = MIDISendMessage::formatHexText (text, text.length()).first;
        }
        return text;
    };
    EXPECT_EQ (typed ("9040"), "90 40 ");
    EXPECT_EQ (typed ("9 0"), "90 ");
    EXPECT_EQ (typed ("f07e7ff7"), "F0 7E 7F F7 ");
    EXPECT_EQ (MIDISendMessage::formatHexText ("9", 1).first, "9");
}

TEST (MIDISendMessageBlock, SendOnLoadSendsExactlyOnce)
{
    for (bool onLoad : { false, true })
    {
        TimingRig rig ("MIDI Send Message");
        rig.set ("SendOnLoad", onLoad ? 1.0f : 0.0f);
        rig.run();
        std::thread worker ([&] { rig.block->onLoad(); });   // the workspace calls it from a worker
        worker.join();
        rig.run (3);
        EXPECT_EQ (rig.out (0).size(), onLoad ? 1u : 0u);
        if (onLoad)
        {
            EXPECT_EQ (rig.out (0)[0], event (512, { 0xb0, 0, 0 }));
        }
    }
}

TEST (MIDINRPNBlock, FieldNumbersReadTheirLeadingInteger)
{
    struct Case { const char* text; int value; };
    const Case cases[] { { "12", 12 }, { "  7x", 7 }, { "-5", -5 }, { "abc", 0 }, { "", 0 }, { "+3", 3 },
                         { "99999999999", std::numeric_limits<int>::max() }, { "-99999999999", std::numeric_limits<int>::min() } };
    for (auto& c : cases)
        EXPECT_EQ (MIDINRPN::readFieldNumber (c.text), c.value) << c.text;
}

// Messages posted from another thread while the audio thread runs all arrive, in order.
TEST (TriggeredSenders, MessagesSentFromAnotherThreadArriveInOrder)
{
    TimingRig rig ("MIDI Program", { 48000.0, 64 });
    auto& block = rig.as<MIDIProgram>();
    constexpr int count = 2000;
    std::atomic<bool> done { false };

    std::thread editor ([&]
    {
        for (int i = 0; i < count; ++i)
        {
            block.program->setValueNotifyingHost (block.program->convertTo0to1 ((float) (i % 128)));
            while (! block.send())
                std::this_thread::yield();   // a full hand-over refuses; the test retries
        }
        done = true;
    });

    while (! done.load())
        rig.run (1);
    editor.join();
    rig.run (8);   // what waited for room in the last blocks

    const auto out = rig.out (0);
    ASSERT_EQ ((int) out.size(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (out[(size_t) i].bytes, (Bytes { 0xc0, (juce::uint8) (i % 128) })) << i;
}

// The custom text is swapped whole while the audio thread sends it: every message is one of
// the texts, complete.
TEST (TriggeredSenders, ACustomTextReplacedDuringPlayIsSentWhole)
{
    TimingRig rig ("MIDI Send Message", { 48000.0, 64 });
    auto& block = rig.as<MIDISendMessage>();
    rig.set ("Status", 15);
    block.setCustomText ("F0 01 02 03 04 05 06 07 F7");
    std::atomic<bool> stop { false };

    std::thread editor ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            block.setCustomText (i % 2 == 0 ? "F0 11 12 13 14 15 16 17 F7" : "F0 01 02 03 04 05 06 07 F7");
    });

    for (int k = 0; k < 400; ++k)
    {
        rig.send (0, { 0xf8 }, rig.now() + 3);
        rig.run();
    }
    stop = true;
    editor.join();

    const Bytes a { 0xf0, 1, 2, 3, 4, 5, 6, 7, 0xf7 }, b { 0xf0, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0xf7 };
    const auto out = rig.out (0);
    ASSERT_EQ (out.size(), 400u);
    for (auto& e : out)
        EXPECT_TRUE (e.bytes == a || e.bytes == b) << e;
}

} // namespace
} // namespace deduvave::test

// The on-screen keyboard: input to "Thru" and to the drawn keys without echo, notes played with
// the mouse to "Generated signal", the computer-key map, the sliders, and the hand-overs
// between the threads.
#include "blocks/timing/MIDIKeyboard.h"
#include "blocks/timing/TimingRig.h"
#include "support/ComponentSearch.h"
#include "support/Display.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include "support/MessagePump.h"
#include "look/LookTestSupport.h"

#include <thread>

namespace deduvave::test
{
namespace
{

TEST (MIDIKeyboardBlock, InputPassesToThruAndShowsOnTheKeysWithoutPlaying)
{
    struct Step { Bytes message; int channel, note; bool downAfter; };
    const Step steps[] {
        { { 0x92, 60, 100 }, 3, 60, true },    // note on, channel 3
        { { 0x92, 64, 90 }, 3, 64, true },
        { { 0x93, 60, 90 }, 4, 60, true },
        { { 0xc2, 5 }, 3, 60, true },          // a program change changes no key
        { { 0x92, 64, 0 }, 3, 64, false },     // velocity 0 is a release
        { { 0xb2, 123, 0 }, 3, 60, false },    // all notes off on channel 3 ...
        { { 0x93, 61, 1 }, 4, 60, true },      // ... leaves channel 4 held
        { { 0x83, 60, 0 }, 4, 60, false },
        { { 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xf7 }, 4, 61, true },
    };

    TimingRig rig ("MIDI Keyboard");
    auto& keyboard = rig.as<MIDIKeyboard>();
    std::vector<Event> sent;
    for (auto& s : steps)
    {
        SCOPED_TRACE (::testing::PrintToString (s.message));
        const auto at = rig.now() + 10;
        rig.send (0, s.message, at);
        sent.push_back (event ((double) at, s.message));
        rig.run();
        keyboard.showIncomingNotes();
        EXPECT_EQ (keyboard.keyboardState.isNoteOn (s.channel, s.note), s.downAfter);
    }
    EXPECT_EQ (rig.out (1), sent) << "every input message once, at its own position";
    EXPECT_TRUE (rig.out (0).empty()) << "showing the input plays nothing";
}

TEST (MIDIKeyboardBlock, ComputerKeysMapToTheirNotes)
{
    struct Case { juce::juce_wchar key; int note; };
    const Case cases[] { { 'q', 72 }, { 'z', 60 }, { ']', 91 }, { 'm', 71 }, { '2', 73 }, { '=', 90 } };
    for (auto& c : cases)
        EXPECT_EQ (72 + MIDIKeyboard::noteOffsetForKey (c.key), c.note) << (char) c.key;
    EXPECT_EQ (MIDIKeyboard::noteOffsetForKey ('a'), std::numeric_limits<int>::min());
}

TEST (MIDIKeyboardEditor, MouseOnTheDrawnKeysPlaysAndTheSlidersApply)
{
    TimingRig rig ("MIDI Keyboard");
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.block->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 160);
    auto* keys = allOf<juce::MidiKeyboardComponent> (*editor).front();
    EXPECT_EQ (keys->getLowestVisibleKey(), 48);
    EXPECT_EQ (keys->getKeyWidth(), 16.0f);

    // Press and release the key of note 60 near its front edge, as a mouse does, in a window
    // on the screen (the keyboard asks the window what lies under the mouse).
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    editor->addToDesktop (0);
    editor->setVisible (true);
    const auto key = keys->getRectangleForKey (60);
    const juce::Point<float> where (key.getCentreX(), key.getBottom() - 4.0f);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    keys->mouseDown (juce::MouseEvent (source, where, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, keys, keys, now, where, now, 1, false));
    rig.run();
    const auto start = rig.now();
    keys->mouseUp (juce::MouseEvent (source, where, {}, 1.0f, 0, 0, 0, 0, keys, keys, now, where, now, 1, false));
    rig.run();
    const auto out = rig.out (0);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0].bytes[0], 0x90);
    EXPECT_EQ (out[0].bytes[1], 60);
    EXPECT_GT (out[0].bytes[2], 0);
    EXPECT_EQ (out[1].time, (double) start) << "leaves at the start of the next block";
    EXPECT_EQ (out[1].bytes[0], 0x80);
    EXPECT_TRUE (rig.out (1).empty()) << "played notes do not go to Thru";

    auto sliders = allOf<juce::Slider> (*editor);
    ASSERT_EQ (sliders.size(), 2u);
    sliders[0]->setValue (30.0, juce::sendNotificationSync);
    sliders[1]->setValue (36.7, juce::sendNotificationSync);
    EXPECT_EQ (keys->getKeyWidth(), 30.0f);
    EXPECT_EQ (keys->getLowestVisibleKey(), 36);

    // The input shows on the drawn keys through the editor's timer.
    rig.send (0, { 0x90, 40, 100 }, rig.now() + 3);
    rig.send (0, { 0x90, 43, 100 }, rig.now() + 5);
    rig.run();
    EXPECT_TRUE (pumpUntil ([&] { return rig.as<MIDIKeyboard>().keyboardState.isNoteOn (1, 43); }));
    pumpMessages (60);   // the drawn keys follow on their own timer: nothing says they have
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (writePng (image, getPictureFolder().getChildFile ("midi_keyboard_editor.png")));
}

TEST (MIDIKeyboardBlock, NotesCrossBetweenThreadsInOrderAndNoneAreLost)
{
    // The audio thread renders while the message thread plays notes and shows the input.
    TimingRig rig ("MIDI Keyboard");
    auto& keyboard = rig.as<MIDIKeyboard>();
    for (juce::int64 k = 0; k < 400; ++k)
    {
        rig.send (0, { 0x90, 30, 1 }, k * 512 + 7);
        rig.send (0, { 0x80, 30, 0 }, k * 512 + 300);
    }

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        for (int k = 0; k < 400 || ! done.load(); ++k)
            rig.run();
    });
    constexpr int notes = 300;
    for (int k = 0; k < notes; ++k)
    {
        keyboard.keyboardState.noteOn (1, 40 + k % 40, 0.5f);
        keyboard.keyboardState.noteOff (1, 40 + k % 40, 0.0f);
        keyboard.showIncomingNotes();
    }
    done = true;
    audio.join();
    rig.run();
    keyboard.showIncomingNotes();

    const auto out = rig.out (0);
    ASSERT_EQ (out.size(), (size_t) notes * 2);
    for (int k = 0; k < notes; ++k)
    {
        EXPECT_EQ (out[(size_t) k * 2].bytes, (Bytes { 0x90, (juce::uint8) (40 + k % 40), 64 }));
        EXPECT_EQ (out[(size_t) k * 2 + 1].bytes[0], 0x80);
    }
    EXPECT_EQ (rig.out (1).size(), 800u);
    EXPECT_FALSE (keyboard.keyboardState.isNoteOn (1, 30));
    EXPECT_EQ (keyboard.getNumDroppedNotes(), 0);
}

TEST (MIDIKeyboardBlock, TheDisplayShowsWhatIsHeldHoweverMuchArrivesBetweenTwoLooks)
{
    // Thousands of notes with no editor open, the last of each note deciding; keys played with
    // the mouse are left alone by the display.
    TimingRig rig ("MIDI Keyboard");
    auto& keyboard = rig.as<MIDIKeyboard>();
    keyboard.keyboardState.noteOn (2, 100, 1.0f);   // held by the user
    for (juce::int64 k = 0; k < 3000; ++k)   // about half of what a block's buffer holds, per block
        rig.send (0, { (juce::uint8) (k % 7 == 0 ? 0x80 : 0x90), (juce::uint8) (k % 90), 100 }, 2 * k);
    rig.run (12);
    keyboard.showIncomingNotes();
    for (int note = 0; note < 90; ++note)
    {
        juce::int64 last = 0;
        for (juce::int64 k = 0; k < 3000; ++k)
            if (k % 90 == note)
                last = k;
        EXPECT_EQ (keyboard.keyboardState.isNoteOn (1, note), last % 7 != 0) << note;
    }
    EXPECT_TRUE (keyboard.keyboardState.isNoteOn (2, 100));
    EXPECT_EQ (rig.out (1).size(), 3000u);
}

} // namespace
} // namespace deduvave::test

#pragma once

#include "blocks/timing/TimingBlock.h"
#include "engine/types/BlockType.h"
#include "engine/events/MidiHandOver.h"

#include <array>
#include <atomic>

namespace deduvave
{

/** "MIDI Keyboard": notes played on the keyboard drawn in its editor (mouse or computer keys)
    leave on "Generated signal"; MIDI arriving at its input passes unchanged to "Thru", at its
    own positions, and its notes show as pressed keys.

    Threads: `keyboardState` belongs to the message thread. Played notes go to the audio thread
    through a hand-over and leave at the start of the next block. The audio thread marks the
    keys the input holds in a set of atomic bits (16 channels x 128 notes); the editor brings
    the drawn keys up to them, which plays nothing. However much arrives between two looks,
    the display shows what is held, never a backlog. */
class MIDIKeyboard final : public BlockType<MIDIKeyboard, TimingBlock>,
                           private juce::MidiKeyboardState::Listener
{
public:
    static constexpr const char* typeName = "MIDI Keyboard";
    static constexpr const char* typeCategory = "MIDI Generator";
    static constexpr bool typeAcceptsMidi = true, typeProducesMidi = true;
    static constexpr const char* typeHelp = "A full keyboard with scalable/scrollable keys and Y-axis simulating dynamics. It also displays incoming MIDI Note On/Off messages";
    static constexpr const char* typeIcon = "keyboard";
    static constexpr int typeListOrder = 250;

    MIDIKeyboard();
    ~MIDIKeyboard() override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The computer keys that play, as offsets from the keyboard's mapping octave (note 72):
        "zsxdcvgbhnjm" -12 to -1, then "q2w3er5t6y7ui9o0p[=]" 0 to 19. */
    static int noteOffsetForKey (juce::juce_wchar key) noexcept;
    static const char* lowerKeys()  { return "zsxdcvgbhnjm"; }
    static const char* upperKeys()  { return "q2w3er5t6y7ui9o0p[=]"; }

    /** Message thread: brings the display up to the input's notes. */
    void showIncomingNotes();

    int getNumDroppedNotes() const noexcept { return played.getNumDropped(); }

    juce::MidiKeyboardState keyboardState;

    class MIDIKeyboardEditor;

private:
    void process (int numSamples, MidiBuffers& ports) override;
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;

    MidiHandOver played;
    std::array<std::atomic<juce::uint64>, 32> heldByInput {};   // audio thread writes: two words a channel
    std::array<juce::uint64, 32> shownFromInput {};              // message thread
    bool showing = false;   // message thread: the display follows the input, nothing is played
};

} // namespace deduvave

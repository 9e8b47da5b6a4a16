#pragma once

#include "blocks/mapping/LayoutItem.h"
#include "blocks/mapping/MappingFamilyBlock.h"
#include "blocks/mapping/PresetLibrary.h"
#include "engine/events/MidiHandOver.h"
#include "engine/threads/SpscQueue.h"

#include <atomic>

namespace deduvave
{

/** "MIDI Controller": a surface of faders, knobs and buttons that the user designs and plays in
    the editor. What the controls send leaves on "Generated signal"; "Input signal" passes
    unchanged to "Thru signal" and, while an editor is open, moves the controls.

    Named layouts live in the settings under "SavedLayouts", read when the editor opens and again
    before each load, save or remove.

    Threads: the items, the surface size and the library belong to the message thread. Sent
    messages cross to the audio thread through a hand-over the audio thread never waits on; the
    input crosses back through a bounded queue that takes messages only while an editor is
    open, so nothing piles up without one (a full queue refuses and counts). */
class MIDIController final : public BlockType<MIDIController, MappingFamilyBlock>
{
public:
    static constexpr const char* typeName = "MIDI Controller";
    static constexpr const char* typeCategory = "MIDI Generator";
    static constexpr const char* typeHelp = "It allows creating custom controllers surfaces containing faders, knobs and buttons to send a definable MIDI messages";
    static constexpr const char* typeIcon = "controller";
    static constexpr int typeListOrder = 240;
    static constexpr const char* libraryKey = "SavedLayouts";

    using Library = PresetLibrary<Layout>;

    MIDIController();

    juce::AudioProcessorEditor* createEditor() override;

    //==============================================================================
    // The surface (message thread).
    const juce::Array<LayoutItem>& getItems() const noexcept { return items; }
    void setItems (const juce::Array<LayoutItem>& newItems) { items = newItems; }
    /** Stores a control's item, found by uuid; an unknown uuid appends it. */
    void updateItem (const LayoutItem& item);
    void removeItem (const juce::Uuid& uuid);

    int getSurfaceWidth() const noexcept  { return surfaceWidth; }
    int getSurfaceHeight() const noexcept { return surfaceHeight; }
    void setSurfaceSize (int width, int height) { surfaceWidth = width; surfaceHeight = height; }

    /** A control's message, sent at the start of the next block. Message thread. */
    bool send (const juce::MidiMessage& message) { return handOver.post (message); }

    /** An editor opens or closes; the input is kept for it only while one is open. */
    void editorOpened()  { ++openEditors; }
    void editorClosed()  { --openEditors; }
    /** Message thread: the input's messages (up to three bytes) since the last call. */
    template <typename Fn>
    void takeIncoming (Fn&& fn)
    {
        incoming.popAll ([&fn] (const Incoming& m) { fn (m.bytes.data(), m.size); });
    }
    int getNumIncomingDropped() const noexcept { return incoming.getNumDropped(); }

    //==============================================================================
    Library& getLibrary() noexcept { return library; }

    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Replaces the surface with the saved one (a state without a surface leaves it). */
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    struct Incoming
    {
        int size = 0;
        std::array<juce::uint8, 3> bytes {};
    };

    void processMidi (int numSamples, MidiBuffers& ports) override;

    juce::Array<LayoutItem> items;
    int surfaceWidth = 480, surfaceHeight = 200;
    Library library { { libraryKey, "Layouts", "Layout", "LayoutName", &Layout::fromLibrary, &Layout::writeToLibrary } };

    MidiHandOver handOver;
    SpscQueue<Incoming, 2048> incoming;
    std::atomic<int> openEditors { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIController)
};

} // namespace deduvave

#pragma once

#include "blocks/timing/TimingBlock.h"
#include "engine/types/BlockType.h"
#include "engine/events/MidiHandOver.h"
#include "engine/threads/TripleBuffer.h"

#include <array>
#include <atomic>
#include <vector>

namespace deduvave
{

/** "MIDI SysEx Operator": a list of messages written as hexadecimal text, one message a line,
    sent whole for every event on "Trigger In" (at the trigger's position) and by the editor's
    "Send" (at the start of the next block). SysEx arriving on "SysEx In" is captured for an
    open editor, where it replaces the text; everything on that input passes to "Thru".

    Threads: the text, the library and files belong to the message thread. The list reaches the
    audio thread as a published copy; captured SysEx comes back through a bounded ring that
    takes messages only while an editor is open, so nothing piles up without one. */
class MIDISysEx final : public BlockType<MIDISysEx, TimingBlock>
{
public:
    static constexpr const char* typeName = "MIDI SysEx Operator";
    static constexpr const char* typeCategory = "MIDI Generator";
    static constexpr bool typeAcceptsMidi = true, typeProducesMidi = true;
    static constexpr const char* typeHelp = "It reads incoming System Exclusive messages and displays them. The built-in editor allows editing and sending them further";
    static constexpr const char* typeIcon = "sysex";
    static constexpr int typeListOrder = 300;

    /** The most a list may hold. */
    static constexpr int maxMessages = 256, maxBytes = 16384;

    MIDISysEx();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Message thread: makes the text the block's list, one message a line. A list too long to
        send keeps the text, sends nothing and says so. */
    juce::Result setSysEx (const juce::String& text);
    juce::String getSysExText() const { return sysExText; }
    juce::String getProblem() const   { return problem; }

    /** Message thread: queues the list for the start of the next block ("Send"). */
    bool send();

    /** Message thread: the captured messages since the last call, as text lines; empty when
        nothing came. */
    juce::String takeCaptured();
    int getNumCapturedDropped() const noexcept { return capturedDropped.load(); }

    /** Message thread: an editor opens or closes; capture runs while one is open. */
    void editorOpened()  { ++openEditors; }
    void editorClosed()  { --openEditors; }

    /** Files: a ".syx" file is the bytes of the messages back to back. */
    juce::Result importFrom (const juce::File& file);
    juce::Result exportTo (const juce::File& file) const;

    /** The export chooser's options: it asks before replacing a file. */
    static int exportChooserFlags()
    {
        return juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
             | juce::FileBrowserComponent::warnAboutOverwriting;
    }

    /** The library kept under the settings key "SysEx": (name, text) pairs, names compared
        ignoring case. Each change reads the settings again first, so entries another editor
        saved meanwhile stay. Without a settings object the library is empty and unchanged. */
    juce::StringPairArray readLibrary() const;
    void saveToLibrary (const juce::String& name, const juce::String& text);
    void deleteFromLibrary (const juce::String& name);

    void addStateAttributes (const StateAttributeAdder& add) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    class MIDISysExEditor;

private:
    struct List
    {
        int numMessages = 0;
        std::array<int, (size_t) maxMessages> sizes {};
        std::array<juce::uint8, (size_t) maxBytes> bytes {};
    };

    void process (int numSamples, MidiBuffers& ports) override;
    void writeLibrary (const juce::StringPairArray& library);

    juce::String sysExText, problem;
    List parsed;                  // message thread
    TripleBuffer<List> forAudio;
    MidiHandOver handOver;

    juce::AbstractFifo captureFifo { 1 << 16 };
    std::vector<juce::uint8> captureRing;
    std::atomic<int> capturedDropped { 0 }, openEditors { 0 };
};

} // namespace deduvave

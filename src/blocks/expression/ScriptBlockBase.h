#pragma once

#include "blocks/expression/ScriptedBlock.h"
#include "engine/events/MidiBufferWriter.h"
#include "engine/trust/ScriptHold.h"
#include "engine/threads/TripleBuffer.h"

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace deduvave
{

/** What the script editor's variables panel shows: a copy the audio thread publishes after
    each pass, so that the panel never reads what a script is writing. */
struct ScriptPanelSnapshot
{
    static constexpr int rawShown = 64;
    static constexpr int textShown = 128;

    double time = 0, status = 0, data1 = 0, data2 = 0, bpm = 0, bar = 0, beat = 0, rawSize = 0;
    std::array<double, 9> locals {};          // a, b, c, i, j, k, x, y, z
    std::array<double, rawShown> raw {};
    std::array<char, textShown + 1> text {};  // "str", cut to its first textShown bytes
    int rawLength = 0;                        // how many of raw hold the script's raw
};

/** The shared design of "Script" and "MIDI Script": a multi-line script over the script
    globals, ten local vectors, the 1,048,576-number vector "raw", the text "str", the host's
    tempo and bar position and the full function library; send() writes MIDI (and, in the
    Script block, sendval() values) into the pass's output buffers.

    A text that fails to compile sets the compile-error flag, which stops evaluation; a blank
    text clears it and leaves the script compiled before running. */
class ScriptBlockBase : public ScriptedBlock,
                        public ScriptHold::Holder,
                        private ScriptOutput
{
public:
    static constexpr int numLocalVectors = 10;
    static constexpr int localVectorLength = 128;
    static constexpr int rawLength = 1048576;

    ScriptBlockBase (const juce::String& typeName, int midiIns, int midiOuts, int valueIns, int valueOuts,
                     juce::StringArray inputNames, juce::StringArray outputNames,
                     juce::StringArray inputLabels, juce::StringArray outputLabels, bool isMidiScript);
    ~ScriptBlockBase() override;

    /** Whether a script of the block named "raw", so that the block holds its 1,048,576
        numbers. Message thread. */
    bool holdsOwnRaw() const noexcept   { return ownRawStorage != nullptr; }

    /** Whether a text names "raw" (the language ignores letter case). */
    static bool namesRaw (const juce::String& text);

    bool hasEditor() const override   { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void addStateAttributes (const StateAttributeAdder& add) override;
    void setStateInformation (const void*, int) override;

    //==============================================================================
    // message thread
    /** Takes a new text and compiles it: the user's (the editor) or the block's own, so it runs
        here from now on. The text held already, given again (an editor showing it), stays held. */
    Compiled setScriptText (const juce::String& text);
    /** Whether the block keeps a text that may open files and waits for the user. */
    bool isScriptHeld() const   { return ScriptHold::isHeld (*this); }
    void releaseHeldScript() override;

    /** The script of a "Script" or "MIDI Script" state, read without a block, when the settings
        let scripts open files (ScriptHold::StateReader). */
    static juce::StringArray scriptsInState (const void* data, size_t size, const juce::PropertySet* settings);
    const juce::String& getScriptText() const noexcept   { return scriptText; }
    bool hasCompileError() const noexcept                { return compileErrorFlag.load (std::memory_order_acquire); }
    bool isMidiScript() const noexcept                   { return midiScript; }

    /** The block's copy of the saved-scripts library (names compared ignoring case). */
    juce::StringPairArray& getLibrary() noexcept   { return library; }

    /** The newest values the panel shows. */
    const ScriptPanelSnapshot& getPanelSnapshot() noexcept   { return panel.latest(); }

    /** MIDI messages send() could not add because the output buffer was full. */
    int getRefusedSends() const noexcept   { return refusedSends.load (std::memory_order_relaxed); }

protected:
    ScriptBindings makeBindings (GVariables&) override;
    void compilerReady() override;

    /** Audio thread: the tempo and bar position from the play head, while it plays. */
    void readHostPosition() noexcept;

    /** Audio thread: sets "time" and evaluates. */
    double evaluate (CompiledScript&) noexcept;

    /** Audio thread: sets "time" to the milliseconds since the block was made. */
    void stampTime() noexcept;

    /** Audio thread: copies what the panel shows. */
    void publishPanel() noexcept;

    /** Audio thread: where send() and sendval() write in this pass (either may be null), until
        endSends(). */
    void beginSends (juce::MidiBuffer* midi, ValueBuffer* values) noexcept;
    void endSends() noexcept;

    double sendTime = 0, valueSendTime = 0;
    bool advanceSendTime = true;

    ScriptSlot slot;
    std::atomic<bool> compileErrorFlag { false };

    // The script's variables: bound by address, so never moved.
    double time = 0, status = 0, data1 = 0, data2 = 0, bpm = 0, bar = 0, beat = 0, rawSize = 0;
    std::array<double, 9> locals {};   // a, b, c, i, j, k, x, y, z
    std::array<double, 8> inputs {};   // in1 to in8 (the Script block)
    std::vector<std::vector<double>> localVectors;

    /** "raw" as the audio thread writes a message into it: the block's own numbers once a
        script named it, else null (the message's first bytes go to rawHead alone). */
    double* ownRawNumbers() const noexcept   { return ownRaw.load (std::memory_order_acquire); }
    std::array<double, ScriptPanelSnapshot::rawShown> rawHead {};   // what the panel shows of a raw not held
    std::string str;

private:
    double sendBytes (const juce::uint8* bytes, int count, int numArguments) noexcept override;
    double sendValue (double value) noexcept override;

    // send() appends through a writer that keeps its place in the buffer, so a pass of n sends
    // costs O(n), not the O(n^2) of searching the buffer from its start for each.
    juce::MidiBuffer* midiTarget = nullptr;
    ValueBuffer* valueTarget = nullptr;
    std::optional<MidiBufferWriter> midiWriter;
    int midiRoom = 0;                                        // the target's capacity in bytes
    int lastSendPosition = std::numeric_limits<int>::min();

    /** Compiles a text that passed the gate, or that reaches no file. */
    Compiled runText (const juce::String& text);

    /** Makes the block's own "raw" (8 MB), for a script that names it: a block whose scripts
        never do holds none. Message thread, before such a script is compiled. */
    void makeOwnRaw();

    std::unique_ptr<double[]> ownRawStorage;
    std::atomic<double*> ownRaw { nullptr };

    const bool midiScript;
    juce::String scriptText;
    juce::StringPairArray library { true };
    const double creationTime;
    TripleBuffer<ScriptPanelSnapshot> panel;
    std::atomic<int> refusedSends { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptBlockBase)
};

} // namespace deduvave

#pragma once

#include "blocks/lua/LuaFiles.h"
#include "engine/types/BlockType.h"
#include "engine/block/InternalPlugin.h"
#include "engine/trust/ScriptHold.h"
#include "scripting/lua/LuaLink.h"

#include <array>
#include <atomic>

namespace deduvave
{

/** "LUA Script": stereo audio, one MIDI pin and two value pins through a Lua script.

    The script's plugin_processBlock (n, ...) runs once a pass on the audio thread; it reads and
    writes the samples with audio_get/audio_set (channel 0 or 1, sample 0 to n - 1) and the MIDI
    with midi_count/midi_get/midi_clear/midi_add. 127 parameters (0 to 1) are set from the value
    inputs (index on the first, value on the second) and by the script, and every change goes out
    on the value outputs one pass later. A stopped script (an error, or a loop over its budget)
    lets audio and MIDI pass unchanged and says why in the block's label until it compiles again.
    A pass the script misses because its window is inside the interpreter lets the audio pass
    unchanged and keeps the MIDI for the next pass the script runs, where it comes first; the
    "Refused" row counts such passes ("script busy"). */
class LuaRizeviderJuceAudioProcessor final : public BlockType<LuaRizeviderJuceAudioProcessor, InternalPlugin>,
                                             private LuaLink::Host,
                                             public ScriptHold::Holder
{
public:
    static constexpr const char* typeName = "LUA Script";
    static constexpr const char* typeCategory = "Core";
    static constexpr bool typeAcceptsMidi = true;
    static constexpr bool typeProducesMidi = true;
    static constexpr const char* typeHelp = "LUA MIDI and audio processor";
    static constexpr int typeListOrder = 980;
    static constexpr int numParameters = LuaLink::numParameters;

    /** The script of a new block: passes everything through and says how to begin. */
    static const char* const defaultScript;

    LuaRizeviderJuceAudioProcessor();
    ~LuaRizeviderJuceAudioProcessor() override;

    int getNumAudioIns() const override   { return 2; }
    int getNumAudioOuts() const override  { return 2; }
    int getNumMidiIns() const override    { return 1; }
    int getNumMidiOuts() const override   { return 1; }
    int getNumValueIns() const override   { return 2; }
    int getNumValueOuts() const override  { return 2; }

    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    using InternalPlugin::processBlockInternal;

    //==============================================================================
    // message thread
    LuaLink& getLink() noexcept { return link; }

    /** Replaces the script and compiles it; returns whether it compiled. */
    bool setScript (const juce::String& code);

    /** Parameter i (0 to 126; 0 outside). Any thread. */
    double getParameterValue (int index) const noexcept;
    /** Sets parameter i (ignored outside 0 to 126), then tells the script (plugin_paramChanged)
        when called on the message thread; on the audio thread the script learns it from
        plugin_processBlock. */
    void setParameterValue (int index, double value);
    /** The script's plugin_getParameterName, or "". */
    juce::String getParameterNameOf (int index);
    /** The script's plugin_getParameterText, else the value with 4 decimals. */
    juce::String getParameterTextOf (int index);

    /** The state: the parameter values, the script, the script's saved data, four view bytes, eight
        reserved bytes, then the block's properties as the base writes them. */
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The script's host controls act on this window (the cell `main_host_window` points at). */
    void mainHostWindowHandleStateChanged (void* mainWindow) override  { link.setMainWindow (mainWindow); }

    /** The label's second line: "running", or why the script is stopped. */
    juce::String statusText() const;

    /** What the script window keeps between openings; the first four are saved. */
    struct EditorView
    {
        bool logVisible = true, promptVisible = true;
        int activeTab = 0;
        int editorWidth = 640, editorHeight = 480, codePaneHeight = 376;
        juce::Point<int> popoutPosition { 60, 60 };
        bool isPoppedOut = false, windowsOnTop = false, liveMode = false;
        float codeFontHeight = -1.0f;
        juce::File scriptFile;   // last opened or saved through the editor; not saved with the block
    };
    EditorView& getEditorView() noexcept { return view; }
    /** The "ShowMenu" property: the window's menu bar and tabs. */
    juce::Value& getShowMenu() noexcept  { return showMenu; }

    /** Counts the stored parameter changes (any thread), so a window sees them by comparing. */
    juce::uint32 getParameterRevision() const noexcept { return parameterRevision.load (std::memory_order_acquire); }

    /** The script a new block (and the window's New) starts with: the Lua folder's default
        generator, or a built-in one when the folder cannot be read. */
    static juce::String newScriptText();

    /** Whether the script came from elsewhere and waits for the user's Trust or Compile. */
    bool isScriptHeld() const { return ScriptHold::isHeld (*this); }
    void releaseHeldScript() override;

    /** The text the script window had when it closed without a compile: shown when it opens
        again, saved with the block, never run until the user compiles it. "" for none. */
    juce::String getDraft();
    void setDraft (const juce::String& text);
    static constexpr const char* draftProperty = "ScriptDraft";

    /** The script of a "LUA Script" state, read without a block (ScriptHold::StateReader). */
    static juce::StringArray scriptsInState (const void* data, size_t size, const juce::PropertySet* settings);

private:
    /** Compiles the script it holds now and runs it: it passed the gate. */
    bool runScript();
    /** The script of a state; false when the state is damaged before its end. */
    static bool readScript (const void* data, size_t size, juce::String& code);

    double getScriptParameter (int index) const noexcept override;
    void setScriptParameter (int index, double value) noexcept override;
    void* scriptEffect() noexcept override { return this; }
    std::atomic<double>* scriptParameterValues() noexcept override { return params.data(); }
    void scriptStatusChanged() override { getCustomActions().refreshLabel(); }
    juce::Result readScriptFile (const juce::File& file, juce::MemoryBlock& text) override;
    std::unique_ptr<juce::InputStream> openScriptSound (const juce::File& file, juce::Result& outcome) override
    {
        return LuaFiles::openSound (file, outcome);
    }
    juce::Image readScriptPicture (const juce::File& file, juce::Result& outcome) override
    {
        return LuaFiles::readPicture (file, outcome);
    }
    juce::File userScriptFolder() override;

    /** A stored parameter changed (any thread): counted, and raised for the link to tell an
        open window on the message thread. Never waits. */
    void noteParameterChange() noexcept
    {
        parameterRevision.fetch_add (1, std::memory_order_release);
        link.raiseChange();
    }

    void takeValueInputs (ValueBuffers&, int numSamples) noexcept;
    void applyMidiEdits (juce::MidiBuffer&, const LuaLink::MidiEdits&, int numSamples) noexcept;
    /** A pass the script could not run because the message thread was in the interpreter: its
        MIDI is kept for the next pass and the pass is counted in the "Refused" row. */
    void holdForNextPass (juce::MidiBuffer* midi) noexcept;
    /** Puts the MIDI kept from passes the script missed before this pass's own, at its start,
        in the order it came, within `room` bytes. */
    void takeHeldMidi (juce::MidiBuffer& midi, int room) noexcept;

    std::array<std::atomic<double>, numParameters> params;
    std::array<double, numParameters> lastReported {};       // audio thread
    std::array<bool, numParameters> everReported {};          // audio thread
    std::array<std::pair<int, double>, numParameters> pendingChanges {};
    int numPending = 0;                                       // audio thread
    int lastParamIndex = 0;                                   // audio thread

    juce::MidiBuffer midiScratch;                             // audio thread, sized at construction
    juce::MidiBuffer heldMidi;                                // audio thread, sized at construction

    juce::Value showMenu { juce::var (true) };
    EditorView view;
    std::atomic<juce::uint32> parameterRevision { 0 };

    LuaLink link { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaRizeviderJuceAudioProcessor)
};

} // namespace deduvave

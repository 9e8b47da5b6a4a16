#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "scripting/lua/LuaWatchdog.h"
#include "scripting/lua/ScriptHeap.h"
#include "scripting/lua/ScriptPickUp.h"
#include "scripting/lua/ScriptRepaints.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

struct lua_State;

namespace deduvave
{

/** One block's LuaJIT interpreter: the script text, the state compiled from it, the script's
    log and its saved data.

    What a script may reach: it runs with the user's own rights (a project's scripts run only once
    the project is trusted). The base, package, table, io, os, string, math and bit libraries,
    with load, loadstring, dofile and loadfile; `print` (into the log); the host functions below;
    `require` of modules on package.path: the Lua folder (its own library files "include/host",
    "include/juce": the FFI declarations of the functions the program exports for scripts, see
    ScriptExports.h and ScriptHostControls), the user's (Host::userScriptFolder), the system's
    folders, never the working folder; of C modules on package.cpath, the same way; and of
    "ffi". A pipe or a device where a search finds a name is refused, never opened: by the
    searchers, package.searchpath, package.loadlib and ffi.load. Through the FFI's libraries a
    script reaches the system's functions and the program's script exports, not the program's
    other functions nor the interpreter's own (nor dlsym, which would hand them out). What would switch off the watch over endless loops (below) is left out: the jit
    library (jit.on, jit.opt), and of the debug library all but traceback and getinfo (the latter
    without the functions themselves: sethook, the upvalues and getinfo's `func` reach the hook or
    the functions behind pcall and its kin); and newproxy. What would end or upset the whole
    program is refused with the reason: os.exit, and os.setlocale other than asking.

    Globals the link sets besides the functions: `lua_script_version` (1), `veduroz_lua_dir` and
    `veduroz_binary_path` (texts), `plugin_effect` (light userdata: the block), `plugin_params`
    (light userdata: the block's 127 parameters, 64-bit numbers), `main_host_window` and
    `gui_component` (light userdata: the address of a pointer-sized cell that holds the main
    window, resp. the custom GUI component of the open editor, or null; read at the moment of use
    with `ffi.cast ("void**", main_host_window)[0]`).

    Every call into the interpreter runs under an allowance of its thread's processor time; a call
    that runs past it (an endless loop) is stopped with an error by the shared LuaWatchdog, which arms the interpreter's
    hook only then: calls that end in time run without one. A script cannot catch the stop with
    pcall, xpcall or coroutine.resume. The JIT compiler stays off, because compiled loops do not
    see the hook, and because compiling a trace takes long and maps machine code (see
    bench/LuaBench.cpp, luaWorstBlockWithAndWithoutJit).

    Threads: compile(), the log, the saved data and the message-thread calls on the message
    thread. processBlock() on the audio thread: it never waits (when the message thread holds
    the interpreter the pass does not run, says so in its edits, and is counted: the block
    keeps that pass's MIDI for the next), never writes the log (an
    error or a print line is kept in fixed storage and reaches the log on the message thread;
    a line that finds no room there is dropped whole and counted in the log), never takes memory
    from the system (the interpreter lives in its ScriptHeap: what the script makes there comes
    from memory taken ahead of time, which the message thread tops up between blocks; a block
    that uses it all up stops the script with the error `outOfMemoryMessage`),
    never closes the interpreter (that too waits for the message thread), and never reads a
    file: the libraries a script names in `require "name"` (in its text or in a library's) are
    loaded when it is compiled, and a require from plugin_processBlock of one that was not is
    refused with an error, as are ffi.load and the library functions that reach files, other
    programs or the system (io's, os's but clock, difftime, getenv and time, package's, dofile,
    loadfile and the methods of open files). What LuaJIT maps for itself is mapped on the message
    thread: the page of C callbacks' machine code when the FFI is loaded; the C functions and
    variables a script declares are looked up (dlsym, under the loader's lock) as it declares
    them, and a use in plugin_processBlock of a name not found by then is refused with an error.
    A collection there is a bounded share of the collector's cycle (audioCollectSteps), never a
    whole one, which would walk all the script holds out of the watchdog's reach. An FFI
    finalizer the collector runs within plugin_processBlock (native code that frees) is kept and
    called on the message thread at the next pick-up, and so is the close of an open file the
    script left to the collector. What native functions a script calls
    through the FFI do is theirs.

    What the audio thread left is picked up on the message thread by the application's frame
    poll (ScriptHandOver), on the first frame after it was left: at rest the links together cost
    one atomic load a frame and no timer. In a program without that poll (tests, headless tools) each link
    looks every `ownTimerMs` on a juce::Timer of its own (ScriptPickUp). */
class LuaLink
{
public:
    /** Records handed to the custom GUI callbacks as light userdata, valid during the call. */
    struct LuaMouseEvent
    {
        juce::int32 x, y, mods, padding;
        void* eventComponent;
        void* originalComponent;
        juce::int64 eventTime, mouseDownTime;
        juce::int32 mouseDownX, mouseDownY;
        juce::uint8 numberOfClicks, mouseWasDragged, padding2[6];
    };
    struct LuaMouseWheel { float deltaX, deltaY; juce::uint8 isReversed, isSmooth, padding[2]; };
    struct LuaKeyPress { juce::int32 keyCode, mods; juce::uint32 textCharacter; };

    /** What the script reaches of its block. Any thread (the audio thread among them). */
    struct Host
    {
        virtual ~Host() = default;
        virtual double getScriptParameter (int index) const noexcept = 0;
        virtual void setScriptParameter (int index, double value) noexcept = 0;
        /** The global `plugin_effect`: the block the script runs in. */
        virtual void* scriptEffect() noexcept { return nullptr; }
        /** The global `plugin_params`: numParameters values a script reads and writes in place. */
        virtual std::atomic<double>* scriptParameterValues() noexcept { return nullptr; }
        /** The link's state changed: compiled, stopped, log lines. Message thread. */
        virtual void scriptStatusChanged() {}
        /** Reads a library a script requires, whole: only a regular file within the limit
            the program states for scripts, else fails with the reason. Message thread. */
        virtual juce::Result readScriptFile (const juce::File& file, juce::MemoryBlock& text) = 0;
        /** Opens a sound file a script names (AudioFormatReader_new): only a regular file within
            the limit the program states for sound files, never waited on; else null, with the
            reason. The thread of the script's call. */
        virtual std::unique_ptr<juce::InputStream> openScriptSound (const juce::File& file, juce::Result& outcome) = 0;
        /** Reads a picture a script names (ImageFileFormat_loadFrom2) within the limits the
            program states for pictures; a null image otherwise, with the reason when it was
            refused. The thread of the script's call. */
        virtual juce::Image readScriptPicture (const juce::File& file, juce::Result& outcome) = 0;
        /** The user's own Lua folder, whose modules `require` finds after the bundled ones (an
            empty File: none). Message thread, as the interpreter is made. */
        virtual juce::File userScriptFolder() { return {}; }
    };

    static constexpr int numParameters = 127;

    /** How long one call may run before it is stopped, in milliseconds: on the audio thread (or
        two of the block's periods, when they are longer), and for compiling and the other
        message-thread calls. */
    static constexpr int audioCallAllowanceMs = 50;
    static constexpr int messageCallAllowanceMs = 1000;
    /** What a `collectgarbage ()` in plugin_processBlock does: this many of the collector's
        steps (its cycle goes on over the following blocks), where a full collection would take
        time in proportion to all the script holds; `collectgarbage ("step", n)` there takes n
        steps, this many at most. */
    static constexpr int audioCollectSteps = 16;
    /** The most `collectgarbage ("setstepmul", m)` sets (0, negatives and more set this): more
        would make each of the collector's own steps, which run within plugin_processBlock when
        the script allocates there, a long one (0 a whole cycle). */
    static constexpr int maxStepMultiplier = 1000;
    static constexpr const char* tooLongMessage = "the script ran too long (endless loop?) and was stopped";
    /** The error of a plugin_processBlock that found its heap full, with the heap's size in MB. */
    static constexpr const char* outOfMemoryMessage =
        "not enough memory: plugin_processBlock used up the script's %d MB, and the audio thread takes no more "
        "(the script's memory grows between blocks, up to %d MB)";

    explicit LuaLink (Host& host);
    ~LuaLink();

    //==============================================================================
    // message thread
    void setCode (const juce::String& newCode) { code = newCode; }
    const juce::String& getCode() const noexcept { return code; }

    /** Builds a fresh state from the code: hands the old script's saved data on, runs the chunk
        and script_init, then script_loadData with the saved data. Returns whether it compiled. */
    bool compile();

    bool isCompiled() const noexcept { return compiled.load (std::memory_order_acquire); }

    /** Closes the interpreter without an error: the script stays, stopped, until the next
        compile. The reason is logged and becomes getLastError(). */
    void stopRunning (const juce::String& reason);

    /** The script's script_saveData result (empty when the script has none or is stopped). */
    juce::String callSaveData();
    /** Hands text to the script's script_loadData. */
    void callLoadData (const juce::String& text);
    /** A string-returning script function with a number argument ("" when missing or failing). */
    juce::String callString (const char* name, double argument);
    /** A script function taking a number, for its effect. */
    void callVoid (const char* name, double argument);

    /** The cells the globals `main_host_window` and `gui_component` point at. The block sets the
        main window when the application hands it over; the editor's custom GUI panel sets itself
        while it exists and clears the cell before it goes. */
    void setMainWindow (void* window) noexcept           { mainWindowCell.store (window); }
    void* getMainWindow() const noexcept                 { return mainWindowCell.load(); }
    void setGuiComponent (juce::Component* component)
    {
        guiComponentCell.store (component);
        repaints.setPanel (component);
    }

    /** The repaints the script asks for from plugin_processBlock, with the table of the
        components it was handed (the GUI panel, the components of its mouse and key events). */
    ScriptRepaints& getRepaints() noexcept               { return repaints; }

    /** gui_paint (g) with the context as light userdata: the script draws with the exported
        Graphics_ functions (ScriptExports.h) on it, valid only during the call. Without a running
        script or a gui_paint, fills the clip with the context's colour and says so in grey.
        Returns whether the script painted. Message thread. */
    bool paint (juce::Graphics& g);
    static constexpr const char* paintPlaceholder = "Override gui.paint to paint a gui here !";

    const juce::String& getSavedData() const noexcept { return savedData; }
    void setSavedData (const juce::String& text) { savedData = text; }

    /** The script log: time-stamped lines. */
    const juce::String& getLog() const noexcept { return log; }
    /** The last line written for an error, or "" while the script runs. */
    const juce::String& getLastError() const noexcept { return lastError; }
    void addToLog (const juce::String& text, bool isInput = false);

    /** Moves what the audio thread kept (an error, print lines) into the log, and closes an
        interpreter stopped during a call made from inside another. Runs on the frame poll when
        something was left (or on the link's own timer); tests call it to step. */
    void collectAudioThreadReports();

    /** Collects the reports of every link that has any: the frame poll's client. */
    static bool pickUpAll();

    /** The period of the timer a link keeps while no frame poll is installed. */
    static constexpr int ownTimerMs = ScriptPickUp<LuaLink>::ownTimerMs;
    /** Whether the link looks at its reports on a juce::Timer of its own. */
    bool isOnOwnTimer() const noexcept { return pickUp.isOnOwnTimer(); }

    /** Counts the changes of the log, so a window sees a new text by comparing. */
    int getLogRevision() const noexcept { return logRevision; }
    void clearLog();

    /** Tells its listeners, on the message thread and some time after, that what the editor
        window shows may have changed: the log, or what raiseChange() raised. An open window
        looks then, with no poll of its own. */
    juce::ChangeBroadcaster& getChanges() noexcept { return changes; }

    /** Something the editor window shows changed off the message thread (a parameter the audio
        thread set): the pick-up tells the listeners, without taking the interpreter's lock.
        Any thread; never waits. */
    void raiseChange() noexcept;

    //==============================================================================
    // the editor window (message thread)
    /** Lines typed at the prompt, oldest first; they outlive the window. */
    juce::StringArray& getPromptHistory() noexcept { return promptHistory; }

    /** Runs a line typed at the prompt in the script's interpreter, under the lock and the
        message-thread allowance: an expression's values, or the error, go to the log. While the
        script is stopped (held, failed or not compiled) the line is not run: the log says so,
        `notRunMessage` followed by the reason and ")". */
    void runStringInteractive (const juce::String& line);
    static constexpr const char* notRunMessage = "this line was not run: the script is stopped (";

    /** Logs the interpreter's stack as one line. */
    void stackDump();

    /** The script's plugin_parameterText2Double (index, text): whether it gave a number. */
    bool parameterText2Double (int index, const juce::String& text, double& value);

    /** Calls a script function without arguments; whether it was there and called. */
    bool callVoid (const char* name);

    /** gui_mouseMove and its siblings: the LuaMouseEvent record, then x, y, the modifier flags
        and the number of clicks as numbers for scripts that do not read records. */
    bool mouseOverride (const char* name, const juce::MouseEvent& e);
    bool mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin);
    bool keyStateChanged (bool isKeyDown, juce::Component* origin);

    //==============================================================================
    // audio thread
    /** A short MIDI message at a sample position. */
    struct MidiEvent { int time = 0; juce::uint8 bytes[3] {}; juce::uint8 size = 0; };
    static constexpr int maxMidiEvents = 1024;

    /** What the script did to the MIDI of one pass: whether it cleared the incoming short
        messages, and the messages it added, in the order it added them. Valid until the next
        processBlock(). */
    struct MidiEdits
    {
        bool cleared = false;
        const MidiEvent* added = nullptr;
        int numAdded = 0;
        /** The interpreter was busy on the message thread: the script did not see this pass. */
        bool busy = false;
        bool touched() const noexcept { return cleared || numAdded > 0; }
    };

    /** What one pass hands the script. */
    struct Pass
    {
        float* const* channels = nullptr;
        int numChannels = 0, numSamples = 0;
        juce::MidiBuffer* midi = nullptr;          // may be null
        int midiRoom = 0;                          // the bytes `midi` may hold on this thread
        juce::AudioPlayHead* playHead = nullptr;   // may be null
        double sampleRate = 0.0;
    };

    /** Calls plugin_processBlock (n, channels, midi, playHead, sampleRate): the channel pointers,
        the MIDI buffer and the play head as light userdata (the latter two may be null), which
        the script works on in place through the FFI (the MIDI buffer within its room). It also
        reads and writes the samples through audio_get/audio_set and sees the short messages of
        `midi` as they came through midi_count/midi_get; midi_clear/midi_add come back in the
        edits for the caller to apply. A MIDI buffer the script left out of shape (events that
        overrun it, out of time order or outside the block) is emptied, and the log says so, also
        after a call that failed or was stopped.
        Returns false when it did not run (not compiled, interpreter busy on the message thread,
        which `edits.busy` tells, or it failed now). */
    bool processBlock (const Pass& pass, MidiEdits& edits) noexcept;

    /** Whether the bytes of `midi` are events in time order within a block of `numSamples`. */
    static bool isWellFormed (const juce::MidiBuffer& midi, int numSamples) noexcept;

    /** Switches the watch over the calls' time (on by default). Off, an endless loop hangs the
        caller: only for measuring what the watch costs. */
    void setCallWatch (bool enabled);

    /** Passes that found the interpreter busy on the message thread. */
    int getBusyPasses() const noexcept { return busyPasses.load (std::memory_order_relaxed); }

    /** Counts a host control that the script running plugin_processBlock on this thread called
        and that was refused (the hand-over to the message thread full, or a text too long for
        it); the log tells. Any thread; false, nothing counted, outside such a call. */
    static bool countRefusedHostCall() noexcept;
    /** Tells the log of the script whose call runs on this thread what a function it called
        through the FFI refused (a file that is no regular file, or too large). From
        plugin_processBlock the line is kept as a print line is, whole or counted as dropped.
        Any thread; false, nothing told, outside a script's call. */
    static bool tellCallingScript (const juce::String& line);

    /** The host of the script whose call runs on this thread, which opens the files it names;
        null outside a script's call. */
    static Host* callingHost() noexcept { return scriptCall != nullptr ? &scriptCall->host : nullptr; }

    /** The interpreter's memory. */
    const ScriptHeap& getHeap() const noexcept { return heap; }

    /** Refused host controls not yet told in the log. */
    int getRefusedHostCalls() const noexcept { return refusedHostCalls.load (std::memory_order_relaxed); }

private:
    struct AudioCall;
    struct Hooks;

    friend class ScriptPickUp<LuaLink>;
    /** The look on the link's own timer, while no frame poll is installed. */
    void lookOnOwnTimer();
    void raiseLeft() noexcept   { raiseReports(); }
    /** Tells the pick-up that there is something to collect. Any thread; never waits. */
    void raiseReports() noexcept;
    /** Tops up the heap from the message thread when it asks. Whether it did. */
    bool growHeap();
    /** Loads the libraries a text names in `require "name"` that are not loaded yet, so that
        plugin_processBlock finds them. Message thread, within a call into `state`. */
    static void preloadNamedIn (lua_State*, const char* text, size_t length);

    lua_State* makeState();
    void closeState (lua_State*);
    /** Calls the FFI finalizers, and closes the files, the collector kept for the message
        thread during plugin_processBlock. Message thread, under `lock`. */
    static void runDeferredFinalizers (lua_State*);
    /** Pops the error message, logs "error calling name() : message" and stops the script. */
    void failCall (const char* name);
    /** The error message on top of the stack. */
    juce::String errorOnTop() const;
    /** Logs the message as the reason, closes the state and stops the script; returns false. */
    bool stopWith (const juce::String& message);
    void stop();
    bool pushFunction (const char* name);
    /** lua_pcall under the watch, with the allowance of the outermost call. */
    int protectedCall (int numArgs, int numResults, int allowanceMs);
    /** With the function pushed and `numArgs` more values: the call, its error handling, and
        whether the single result is boolean true (when `numResults` is 1). */
    bool callPushed (const char* name, int numArgs, int numResults, bool* resultIsTrue = nullptr);

    Host& host;
    juce::String code, savedData, log, lastError;
    juce::StringArray promptHistory;
    int logRevision = 0;
    juce::ChangeBroadcaster changes;

    lua_State* state = nullptr;
    // Cells whose addresses the scripts hold: pointer-sized, written whole.
    std::atomic<void*> mainWindowCell { nullptr };
    std::atomic<juce::Component*> guiComponentCell { nullptr };
    ScriptRepaints repaints;
    std::recursive_mutex lock;               // every call into `state`
    std::atomic<bool> compiled { false };
    std::atomic<int> busyPasses { 0 };
    std::atomic<int> refusedHostCalls { 0 };
    std::atomic<bool> reportsRaised { false }, changeRaised { false }, growthRaised { false };
    static inline thread_local LuaLink* audioThreadCall = nullptr;   // the link whose processBlock runs here
    static inline thread_local LuaLink* scriptCall = nullptr;        // the link whose script runs here, on any thread
    LuaWatchdog::Holder watchdog;
    LuaWatchdog::Watch watch;
    int callDepth = 0;                       // under `lock`: a script's call may call back in
    bool callWatchEnabled = true;            // under `lock`

    std::unique_ptr<AudioCall> audioCallStorage;   // made with the link: the audio thread never allocates
    AudioCall* audioCall = nullptr;                // set during processBlock, under `lock`

    // Kept by the audio thread under `lock`, drained on the message thread under `lock`.
    std::array<char, 512> audioError {};
    bool audioFailed = false;
    std::array<char, 256> stopText {};             // the stop's message, made without allocating
    std::array<char, 2048> audioPrints {};
    int audioPrintLength = 0;
    int droppedPrints = 0;                         // lines that found no room, counted whole
    int damagedMidiPasses = 0;
    bool finalizersDeferred = false;               // FFI finalizers and file closes kept for the message thread

    ScriptHeap heap;                               // the interpreter's memory, outlives `state`

    ScriptPickUp<LuaLink> pickUp { *this };        // last: it may look at all of the above

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaLink)
};

} // namespace deduvave

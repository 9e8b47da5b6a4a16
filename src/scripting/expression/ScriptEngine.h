#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace deduvave
{

/** Where a script's send() and sendval() go: the block that runs the script implements it.
    Called on the thread that evaluates, the audio thread: never allocate, lock or wait. */
class ScriptOutput
{
public:
    virtual ~ScriptOutput() = default;

    /** One MIDI message made of `count` bytes (count may be 0); `numArguments` is how many
        numbers or strings the script passed, or the count it gave with a vector. Returns what
        send() gives the script. */
    virtual double sendBytes (const juce::uint8* bytes, int count, int numArguments) noexcept = 0;

    /** One value event. Returns what sendval() gives the script. */
    virtual double sendValue (double value) noexcept = 0;
};

/** What a block's scripts may name, in the order the names are added (a name refused by the
    language or already taken is skipped silently). The addresses must outlive the compiler
    and every script it compiled, and never move. */
struct ScriptBindings
{
    /** The function set. Values: rnd, pi, epsilon, infinity and the vector functions. Full:
        also the text, MIDI and bit functions, rnd01, send (and sendval when asked) and
        printing (into the compiler's ScriptPrints); file access only when `fileAccess` is set,
        which the user's setting decides. rnd and rnd01 draw from a generator of the
        compiler's own. */
    enum class Library { values, full };

    Library library = Library::values;
    bool withSendValue = false;
    bool fileAccess = false;
    ScriptOutput* output = nullptr;   // for send and sendval; none makes them return 0

    void number (const juce::String& name, double* address)                   { entries.push_back ({ Kind::number, name, address, 0, nullptr }); }
    void vector (const juce::String& name, double* data, std::size_t size)    { entries.push_back ({ Kind::vector, name, data, size, nullptr }); }
    void text (const juce::String& name, std::string* address)                { entries.push_back ({ Kind::text, name, nullptr, 0, address }); }
    /** A vector whose numbers ScriptCompiler::moveVector() may move elsewhere of the same size. */
    void movableVector (const juce::String& name, double* data, std::size_t size)
    {
        entries.push_back ({ Kind::movableVector, name, data, size, nullptr });
    }

    enum class Kind { number, vector, text, movableVector };
    struct Entry { Kind kind; juce::String name; double* data; std::size_t size; std::string* text; };
    std::vector<Entry> entries;
};

class ScriptCompiler;
class ScriptPrints;

/** One compiled script. Built on the message thread by ScriptCompiler::compile(), evaluated
    on the audio thread, destroyed on the message thread (ScriptSlot keeps the three apart).

    What one evaluation may take is bounded: a loop stops past ScriptCompiler::maxLoopRounds
    rounds (with every other loop of that evaluation), and the evaluation itself past
    ScriptCompiler::evaluationAllowanceMs of its thread's processor time or past
    ScriptCompiler::maxEvaluationBytes of heap (its texts growing). The last two halt the script:
    it is not evaluated again (a script that ran away once would run away at each evaluation). */
class CompiledScript
{
public:
    ~CompiledScript();

    /** Why a script was halted. */
    enum class Halt { none, tooLong, tooMuchMemory };

    /** Evaluates once and returns the value of the last statement; a quiet NaN, evaluating
        nothing, once the script is halted. Whatever the script sent or wrote before a halt
        stays sent and written; its result is no result. */
    double evaluate() noexcept;

    /** Whether the last evaluate() stopped a runaway loop (by its rounds or by the allowance). */
    bool lastEvaluationStopped() const noexcept   { return stopped; }

    /** Why the script was halted, or none. The evaluating thread. */
    Halt getHalt() const noexcept                  { return halt; }
    bool isHalted() const noexcept                 { return halt != Halt::none; }

private:
    friend class ScriptCompiler;
    struct Impl;
    explicit CompiledScript (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
    bool stopped = false;
    Halt halt = Halt::none;

    JUCE_DECLARE_NON_COPYABLE (CompiledScript)
};

/** Compiles scripts for one block against its bindings. The only door to the language:
    everything of exprtk stays inside ScriptEngine.cpp. Message thread. */
class ScriptCompiler
{
public:
    /** Rounds any one loop may run in one evaluation: room for a walk over the largest
        vector a script has (raw, 1,048,576 numbers) twice. */
    static constexpr std::uint64_t maxLoopRounds = 1u << 21;

    /** Processor time of its thread one evaluation may take, loops within loops and all; the
        script is halted past it. Far more than an audio block lasts, since the page faults of a
        machine short of memory count too: a script that runs this long is broken, and is
        stopped for good after one stall. */
    static constexpr int evaluationAllowanceMs = 250;

    /** Heap one compile may take (the script's vectors, and what the language builds for its
        statements); a script that needs more does not compile. */
    static constexpr std::size_t maxCompileBytes = std::size_t (64) << 20;

    /** Processor time of its thread one compile may take; a script that needs more does not
        compile. Far more than any script a person writes needs (a few milliseconds), little
        enough that a hostile one (the language's declarations cost more the more there are)
        holds the message thread only briefly. */
    static constexpr int compileAllowanceMs = 500;

    /** Heap one evaluation may take (texts that grow past what they held before); the script is
        halted past it. */
    static constexpr std::size_t maxEvaluationBytes = std::size_t (256) << 10;

    explicit ScriptCompiler (const ScriptBindings& bindings);
    ~ScriptCompiler();

    struct Outcome
    {
        std::unique_ptr<CompiledScript> script;   // null when the text does not compile
        juce::String error;                        // "Line 2, column 5: ..." when it does not
        int line = 0, column = 0;                  // 1-based position of the error
        bool compiled() const noexcept   { return script != nullptr; }
    };

    /** Compiles a text, taking at most maxBytes of heap. Leaves every script compiled before
        untouched. */
    Outcome compile (const juce::String& text, std::size_t maxBytes = maxCompileBytes);

    /** The scripts compiled from now on find a movable vector's numbers here (as many as it
        was bound with). Only while no script compiled so far names it: those read it where
        it was. */
    void moveVector (const juce::String& name, double* data);

    /** How many evaluations stopped a runaway loop so far (any thread). */
    int getLoopStops() const noexcept;

    /** How many scripts were halted so far, and why the last one was (any thread). */
    int getHalts() const noexcept;
    CompiledScript::Halt getLastHalt() const noexcept;

    /** Where print and println put their text: null without the full function set. */
    ScriptPrints* getPrints() noexcept;

    /** Whether the bindings asked for file access and got it. */
    bool hasFileAccess() const noexcept   { return fileAccess; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    bool fileAccess = false;

    JUCE_DECLARE_NON_COPYABLE (ScriptCompiler)
};

} // namespace deduvave

// The one translation unit that includes exprtk (it costs half a minute or more to compile):
// everything else talks to the language through ScriptEngine.h.
#include "scripting/expression/ScriptEngine.h"
#include "scripting/expression/ScriptFunctions.h"
#include "scripting/expression/ScriptHeapLimit.h"
#include "scripting/expression/ScriptPrints.h"
#include "scripting/expression/ScriptRandom.h"
#include "scripting/expression/ScriptWatchdog.h"

#include <mrpt/3rdparty/exprtk.hpp>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include <sys/stat.h>
#include <utility>

namespace deduvave
{

namespace
{
    using T = double;
    using GenericFunction = exprtk::igeneric_function<T>;
    using Generic = GenericFunction::generic_type;
    using Parameters = GenericFunction::parameter_list_t;
    using ScalarView = Generic::scalar_view;
    using StringView = Generic::string_view;
    using VectorView = Generic::vector_view;

    double hexOf (Generic& g) noexcept
    {
        StringView s (g);
        return ScriptFunctions::textToNumber (s.begin(), s.size(), 16);
    }

    juce::uint8 lowByte (double v) noexcept   { return (juce::uint8) (ScriptFunctions::toInt32 (v) & 0xFF); }

    struct TextToNumber final : GenericFunction
    {
        explicit TextToNumber (int b) : GenericFunction ("S"), base (b) {}
        T operator() (Parameters p) override
        {
            StringView s (p[0]);
            return ScriptFunctions::textToNumber (s.begin(), s.size(), base);
        }
        const int base;
    };

    struct NumberToText final : GenericFunction
    {
        NumberToText() : GenericFunction ("T", GenericFunction::e_rtrn_string) {}
        T operator() (std::string& result, Parameters p) override
        {
            char text[ScriptFunctions::maxNumberText];
            const auto length = ScriptFunctions::numberToText (ScalarView (p[0])(), text, sizeof (text));
            result.assign (text, length);
            return 0;
        }
    };

    /** rnd() (0 to 2^31 - 1) and rnd01() ([0, 1)), from the block's own generator. */
    struct Random final : exprtk::ifunction<T>
    {
        Random (ScriptRandom& g, bool unit) : exprtk::ifunction<T> (0), generator (g), toUnit (unit) {}
        T operator()() override   { return toUnit ? generator.next01() : (double) generator.next(); }
        ScriptRandom& generator;
        const bool toUnit;
    };

    /** print(...) and println(...): the arguments as the language's own printing writes them
        (numbers as "%10.5f", a vector's numbers with a space between them, texts as they are,
        nothing between arguments), handed to the block's prints in place of the standard
        output. Formatting stops where the text no longer fits. */
    struct Print final : GenericFunction
    {
        Print (ScriptPrints& p, bool line) : prints (p), newLine (line)   { exprtk::enable_zero_parameters (*this); }

        T operator() (Parameters p) override
        {
            prints.begin();
            bool fits = true;
            for (std::size_t k = 0; k < p.size() && fits; ++k)
            {
                auto& g = p[k];
                if (g.type == Generic::e_scalar)
                {
                    fits = number (ScalarView (g)());
                }
                else if (g.type == Generic::e_vector)
                {
                    VectorView v (g);
                    for (std::size_t n = 0; n < v.size() && fits; ++n)
                        fits = number (v[n]) && (n + 1 == v.size() || prints.append (" ", 1));
                }
                else if (g.type == Generic::e_string)
                {
                    StringView s (g);
                    fits = prints.append (s.begin(), s.size());
                }
            }
            if (fits && newLine)
                prints.append ("\n", 1);
            prints.end();
            return 0;
        }

        bool number (double x) noexcept
        {
            char text[ScriptFunctions::maxNumberText];
            const auto length = std::snprintf (text, sizeof (text), "%10.5f", x);
            return prints.append (text, (std::size_t) juce::jlimit (0, (int) sizeof (text) - 1, length));
        }

        ScriptPrints& prints;
        const bool newLine;
    };

    /** send(numbers...), send(strings...), send(vector, count): one MIDI message. */
    struct Send final : GenericFunction
    {
        explicit Send (ScriptOutput* o) : GenericFunction ("T*|S*|VT"), output (o), bytes ((size_t) maxBytes) {}

        // A message longer than the MIDI buffer takes is cut here, not by the buffer.
        static constexpr int maxBytes = 65535;

        T operator() (Parameters p) override   { return (*this) (0, p); }

        T operator() (const std::size_t& sequence, Parameters p) override
        {
            if (output == nullptr)
                return 0;

            int count = 0, numArguments = (int) p.size();

            if (sequence == 2)   // a vector and a count, clamped to the vector
            {
                VectorView v (p[0]);
                const auto asked = ScriptFunctions::toInt32 (ScalarView (p[1])());
                count = juce::jlimit (0, juce::jmin ((int) juce::jmin (v.size(), (std::size_t) maxBytes), maxBytes), asked);
                numArguments = juce::jmax (0, asked);
                for (int k = 0; k < count; ++k)
                    bytes[(size_t) k] = lowByte (v[(size_t) k]);
            }
            else
            {
                for (std::size_t k = 0; k < p.size() && count < maxBytes; ++k)
                    bytes[(size_t) count++] = sequence == 1 ? lowByte (hexOf (p[k])) : lowByte (ScalarView (p[k])());
            }

            return output->sendBytes (bytes.data(), count, numArguments);
        }

        ScriptOutput* output;
        std::vector<juce::uint8> bytes;
    };

    /** sendval(number) or sendval(string): one value event. */
    struct SendValue final : GenericFunction
    {
        explicit SendValue (ScriptOutput* o) : GenericFunction ("T|S"), output (o) {}

        T operator() (Parameters p) override   { return (*this) (0, p); }

        T operator() (const std::size_t& sequence, Parameters p) override
        {
            if (output == nullptr || p.size() != 1)
                return 0;
            const auto v = sequence == 1 ? (double) lowByte (hexOf (p[0])) : ScalarView (p[0])();
            return output->sendValue (v);
        }

        ScriptOutput* output;
    };

    /** The files a compiler's scripts hold open, by the handles the scripts see: 1, 2, and so on.
        The package's own handle is a pointer's bits inside a double: a denormal, which reads as 0
        wherever denormals are off (on the audio thread, and on any thread a plug-in built for
        fast maths switched them off as it loaded), and a number a script could make up: close(0)
        after a failed open, or a handle closed twice, went through a pointer that was none. A
        number that names no open file is refused here, and the package never sees it.
        Fixed room, no allocation: the evaluating thread (the audio thread among them). */
    class FileHandles
    {
    public:
        static constexpr int maxOpen = 16;

        FileHandles() = default;

        /** Files a script left open close with its compiler. */
        ~FileHandles()
        {
            for (auto& slot : slots)
                if (slot != 0)
                    exprtk::rtl::io::file::close<T>() (packageHandle (std::exchange (slot, 0)));
        }

        /** The script's handle for what the package's open gave: 0 for a failed open, and for a
            file beyond the room (which is closed again). */
        T add (T opened) noexcept
        {
            const auto bits = bitsOf (opened);
            if (bits == 0)
                return 0;

            for (size_t i = 0; i < slots.size(); ++i)
                if (slots[i] == 0)
                {
                    slots[i] = bits;
                    return (T) (i + 1);
                }

            exprtk::rtl::io::file::close<T>() (opened);
            return 0;
        }

        /** The package's handle of the open file a script's handle names; false when none. */
        bool find (T scriptHandle, T& opened) const noexcept
        {
            const auto slot = slotOf (scriptHandle);
            if (slot < 0 || slots[(size_t) slot] == 0)
                return false;
            opened = packageHandle (slots[(size_t) slot]);
            return true;
        }

        void remove (T scriptHandle) noexcept
        {
            if (const auto slot = slotOf (scriptHandle); slot >= 0)
                slots[(size_t) slot] = 0;
        }

    private:
        static std::uintptr_t bitsOf (T handle) noexcept
        {
            std::uintptr_t bits = 0;
            std::memcpy (&bits, &handle, sizeof (bits));
            return bits;
        }

        static T packageHandle (std::uintptr_t bits) noexcept
        {
            T handle = 0;
            std::memcpy (&handle, &bits, sizeof (bits));
            return handle;
        }

        static int slotOf (T scriptHandle) noexcept
        {
            return scriptHandle >= 1 && scriptHandle <= maxOpen && scriptHandle == std::floor (scriptHandle) ? (int) scriptHandle - 1 : -1;
        }

        static_assert (sizeof (std::uintptr_t) <= sizeof (T));
        std::array<std::uintptr_t, (size_t) maxOpen> slots {};

        JUCE_DECLARE_NON_COPYABLE (FileHandles)
    };

    /** Hands a package function the open file its first argument names, as the package keeps
        it, and puts the script's own value back after the call. */
    class PackageHandleArgument
    {
    public:
        PackageHandleArgument (const FileHandles& handles, Parameters& p) noexcept
            : argument (p[0]), scriptValue (argument.data)
        {
            if (argument.type == Generic::e_scalar && handles.find (ScalarView (argument)(), handle))
            {
                argument.data = &handle;
                named = true;
            }
        }

        ~PackageHandleArgument()   { argument.data = scriptValue; }

        /** Whether the argument names an open file (else the package must not be called). */
        bool namesOpenFile() const noexcept   { return named; }

        PackageHandleArgument (const PackageHandleArgument&) = delete;
        PackageHandleArgument& operator= (const PackageHandleArgument&) = delete;

    private:
        Generic& argument;
        void* scriptValue;
        T handle = 0;
        bool named = false;
    };

    /** The file package's open(name) and open(name, mode), for regular files only: opening a
        pipe waits for a writer for ever, and reading a device such as /dev/zero never ends. A
        name that is not there yet may still be made for writing. */
    struct OpenRegularFile final : exprtk::rtl::io::file::open<T>
    {
        explicit OpenRegularFile (FileHandles& h) : handles (h) {}

        T operator() (const std::size_t& sequence, Parameters p) override
        {
            StringView name (p[0]);
            char path[PATH_MAX];
            if (name.size() == 0 || name.size() >= sizeof (path))
                return 0;
            std::memcpy (path, name.begin(), name.size());
            path[name.size()] = 0;

            struct stat info {};
            if (::stat (path, &info) == 0 && ! S_ISREG (info.st_mode))
                return 0;   // what the package gives for a file it cannot open

            return handles.add (exprtk::rtl::io::file::open<T>::operator() (sequence, p));
        }

        FileHandles& handles;
    };

    /** close(handle): a handle that names no open file closes nothing and gives 0. */
    struct CloseByScriptHandle final : exprtk::rtl::io::file::close<T>
    {
        explicit CloseByScriptHandle (FileHandles& h) : handles (h) {}

        T operator() (const T& scriptHandle) override
        {
            T opened = 0;
            if (! handles.find (scriptHandle, opened))
                return 0;

            const auto closed = exprtk::rtl::io::file::close<T>::operator() (opened);
            if (closed != 0)
                handles.remove (scriptHandle);
            return closed;
        }

        FileHandles& handles;
    };

    /** eof(handle): a handle that names no open file is at its end. */
    struct EofByScriptHandle final : exprtk::rtl::io::file::eof<T>
    {
        explicit EofByScriptHandle (const FileHandles& h) : handles (h) {}

        T operator() (const T& scriptHandle) override
        {
            T opened = 0;
            return handles.find (scriptHandle, opened) ? exprtk::rtl::io::file::eof<T>::operator() (opened) : T (1);
        }

        const FileHandles& handles;
    };

    /** write and read by the script's handle: one that names no open file moves nothing and gives 0. */
    template <typename Function>
    struct ByScriptHandleArgument final : Function
    {
        explicit ByScriptHandleArgument (const FileHandles& h) : handles (h) {}

        using Function::operator();

        T operator() (const std::size_t& sequence, Parameters p) override
        {
            const PackageHandleArgument handle (handles, p);
            return handle.namesOpenFile() ? Function::operator() (sequence, p) : T (0);
        }

        const FileHandles& handles;
    };

    struct GetLineByScriptHandle final : exprtk::rtl::io::file::getline<T>
    {
        explicit GetLineByScriptHandle (const FileHandles& h) : handles (h) {}

        using exprtk::rtl::io::file::getline<T>::operator();

        T operator() (std::string& result, Parameters p) override
        {
            const PackageHandleArgument handle (handles, p);
            return handle.namesOpenFile() ? exprtk::rtl::io::file::getline<T>::operator() (result, p) : T (0);
        }

        const FileHandles& handles;
    };

    /** The file package with that open in place of its own, by handles scripts can test and
        cannot make up. */
    struct FilePackage
    {
        FileHandles handles;
        OpenRegularFile open { handles };
        CloseByScriptHandle close { handles };
        ByScriptHandleArgument<exprtk::rtl::io::file::write<T>> write { handles };
        ByScriptHandleArgument<exprtk::rtl::io::file::read<T>> read { handles };
        GetLineByScriptHandle getline { handles };
        EofByScriptHandle eof { handles };

        bool registerIn (exprtk::symbol_table<T>& symbols)
        {
            return symbols.add_function ("open", open) && symbols.add_function ("close", close)
                && symbols.add_function ("write", write) && symbols.add_function ("read", read)
                && symbols.add_function ("getline", getline) && symbols.add_function ("eof", eof);
        }
    };

    /** Thrown out of the evaluation the watchdog stopped. */
    struct Overrun {};

    /** Stops runaway loops: past the bound, this loop and every loop after it in the same
        evaluation ends at its next check (the checkers read the bound by reference).

        The watchdog stops an evaluation the same way, from its own thread: it marks the
        evaluation overrun and writes the bound as one aligned 64-bit word, which the loops read
        afresh at every round (they call through the script's nodes in between, so no compiler
        may keep it in a register); the next check then throws the evaluation out. A stop that
        lands just as an overrun evaluation ends finds the next one running: that one's mark
        does not match, and it sees no more than a loop stopped. */
    struct LoopGuard final : exprtk::loop_runtime_check
    {
        explicit LoopGuard (const ScriptWatchdog::Watch& w) : watch (w)
        {
            loop_set = e_all_loops;
            max_loop_iterations = ScriptCompiler::maxLoopRounds;
        }

        void handle_runtime_violation (const violation_context&) override
        {
            if (watch.isOverrun())
                throw Overrun();

            tripped = true;
            setBound (0);
        }

        void rearm() noexcept
        {
            tripped = false;
            setBound (ScriptCompiler::maxLoopRounds);
        }

        /** The watchdog's stop. */
        static void stopAll (void* guard) noexcept   { static_cast<LoopGuard*> (guard)->setBound (0); }

        void setBound (std::uint64_t rounds) noexcept   { __atomic_store_n (&max_loop_iterations, rounds, __ATOMIC_RELAXED); }

        const ScriptWatchdog::Watch& watch;
        bool tripped = false;   // evaluating thread
    };

    /** What a compiler's scripts count, read anywhere. */
    struct Counters
    {
        std::atomic<int> loopStops { 0 }, halts { 0 };
        std::atomic<CompiledScript::Halt> lastHalt { CompiledScript::Halt::none };
    };
}

//==============================================================================
struct CompiledScript::Impl
{
    explicit Impl (Counters& c) : counters (c)   {}
    ~Impl()   { watchdog->remove (watch); }

    ScriptWatchdog::Holder watchdog;
    ScriptWatchdog::Watch watch;
    // Each script has a guard of its own, so that what stops one never stops another.
    LoopGuard guard { watch };
    exprtk::expression<T> expression;
    Counters& counters;
};

CompiledScript::CompiledScript (std::unique_ptr<Impl> i) : impl (std::move (i))
{
    impl->watchdog->add (impl->watch, LoopGuard::stopAll, &impl->guard);
}

CompiledScript::~CompiledScript() = default;

double CompiledScript::evaluate() noexcept
{
    constexpr auto nothing = std::numeric_limits<double>::quiet_NaN();
    if (halt != Halt::none)
        return nothing;

    auto& guard = impl->guard;
    guard.rearm();
    impl->watch.begin ((juce::int64) ScriptCompiler::evaluationAllowanceMs * 1000000);

    double result = nothing;
    bool outOfMemory = false, overrun = false;
    {
        const ScriptHeapLimit limit (ScriptCompiler::maxEvaluationBytes);
        try
        {
            result = impl->expression.value();
        }
        catch (const Overrun&)
        {
            overrun = true;
        }
        catch (const std::bad_alloc&)
        {
            outOfMemory = true;
        }
        catch (...)
        {
        }
    }

    // Stopped as it ended, past its loops: halted all the same.
    overrun = overrun || impl->watch.isOverrun();
    impl->watch.end();

    stopped = guard.tripped || overrun;
    if (guard.tripped)
        impl->counters.loopStops.fetch_add (1, std::memory_order_relaxed);

    halt = outOfMemory ? Halt::tooMuchMemory : (overrun ? Halt::tooLong : Halt::none);
    if (halt != Halt::none)
    {
        impl->counters.lastHalt.store (halt, std::memory_order_relaxed);
        impl->counters.halts.fetch_add (1, std::memory_order_release);
        return nothing;
    }
    return result;
}

//==============================================================================
struct ScriptCompiler::Impl
{
    explicit Impl (const ScriptBindings& b)
        : send (b.output), sendValue (b.output)
    {
        watchdog->add (compileWatch, raiseStop, &compileStop);
    }

    ~Impl()   { watchdog->remove (compileWatch); }

    /** The watchdog's stop of a compile that runs past its allowance: the compile's heap limit
        then refuses its next request. */
    static void raiseStop (void* flag) noexcept   { static_cast<std::atomic<bool>*> (flag)->store (true, std::memory_order_relaxed); }

    // The table's add operations refuse invalid and taken names themselves; a refusal is silent.
    template <typename Function>
    void addFunction (const char* name, Function& f)                  { symbols.add_function (name, f); }
    void addPlain (const char* name, double (*f) (double))            { symbols.add_function (name, f); }
    void addPlain (const char* name, double (*f) (double, double))    { symbols.add_function (name, f); }

    // Kept running while the block lives, not started and stopped with each script it compiles.
    ScriptWatchdog::Holder watchdog;
    ScriptWatchdog::Watch compileWatch;
    std::atomic<bool> compileStop { false };
    // Before the table that refers to them, so that they outlive it.
    std::map<std::string, std::unique_ptr<exprtk::vector_view<T>>> movableVectors;

    exprtk::symbol_table<T> symbols;
    // Made anew after a compile that ran out of memory, which may leave it halfway through.
    std::unique_ptr<exprtk::parser<T>> parser = std::make_unique<exprtk::parser<T>>();
    Counters counters;

    FilePackage filePackage;
    exprtk::rtl::vecops::package<T> vectorPackage;

    TextToNumber hex { 16 }, bin { 2 }, fromStr { 10 };
    NumberToText toStr;
    ScriptRandom random;
    Random rnd { random, false }, rnd01 { random, true };
    std::unique_ptr<ScriptPrints> prints;
    std::optional<Print> print, println;
    Send send;
    SendValue sendValue;
};

ScriptCompiler::ScriptCompiler (const ScriptBindings& b)
    : impl (std::make_unique<Impl> (b))
{
    auto& s = impl->symbols;
    auto& i = *impl;

    for (const auto& e : b.entries)
    {
        const auto name = e.name.toStdString();
        switch (e.kind)
        {
            case ScriptBindings::Kind::number:
                s.add_variable (name, *e.data);
                break;
            case ScriptBindings::Kind::vector:
                if (e.size > 0)
                    s.add_vector (name, e.data, e.size);
                break;
            case ScriptBindings::Kind::text:
                s.add_stringvar (name, *e.text);
                break;
            case ScriptBindings::Kind::movableVector:
                if (e.size > 0)
                {
                    auto& view = i.movableVectors[name];
                    view = std::make_unique<exprtk::vector_view<T>> (e.data, e.size);
                    s.add_vector (name, *view);
                }
                break;
        }
    }

    const bool full = b.library == ScriptBindings::Library::full;

    if (full)
    {
        i.addFunction ("hex", i.hex);
        i.addFunction ("hexStrToValue", i.hex);
        i.addFunction ("rnd", i.rnd);
        i.addFunction ("rnd01", i.rnd01);
        i.addFunction ("bin", i.bin);
        i.addPlain ("type", ScriptFunctions::type);
        i.addPlain ("ch", ScriptFunctions::channel);
        i.addPlain ("channel", ScriptFunctions::channel);
        i.addFunction ("send", i.send);
        if (b.withSendValue)
            i.addFunction ("sendval", i.sendValue);
        i.addFunction ("toStr", i.toStr);
        i.addFunction ("valueToStr", i.toStr);
        i.addFunction ("fromStr", i.fromStr);
        i.addFunction ("strToValue", i.fromStr);
        i.addPlain ("bitwise_and", ScriptFunctions::bitwiseAnd);
        i.addPlain ("bitwise_or", ScriptFunctions::bitwiseOr);
        i.addPlain ("bitwise_not", ScriptFunctions::bitwiseNot);
        i.addPlain ("bitwise_xor", ScriptFunctions::bitwiseXor);
        i.addPlain ("bitwise_shiftl", ScriptFunctions::shiftLeft);
        i.addPlain ("bitwise_shiftr", ScriptFunctions::shiftRight);
        i.addPlain ("popcount", ScriptFunctions::popcount);
        i.addPlain ("lzcount32", ScriptFunctions::lzcount32);
        i.addPlain ("lzcount8", ScriptFunctions::lzcount8);
        i.addPlain ("lzcount16", ScriptFunctions::lzcount16);
        i.addPlain ("tzcount", ScriptFunctions::tzcount);
    }
    else
    {
        i.addFunction ("rnd", i.rnd);
    }

    if (s.add_pi() && s.add_epsilon())
        s.add_infinity();

    if (full)
    {
        // Files only when the user allowed it: a script from a project file must not reach them.
        if (b.fileAccess)
            fileAccess = i.filePackage.registerIn (s);
        // The language's own printing writes to the standard output from the audio thread.
        i.prints = std::make_unique<ScriptPrints>();
        i.print.emplace (*i.prints, false);
        i.println.emplace (*i.prints, true);
        i.addFunction ("print", *i.print);
        i.addFunction ("println", *i.println);
    }
    s.add_package (i.vectorPackage);
}

ScriptCompiler::~ScriptCompiler() = default;

void ScriptCompiler::moveVector (const juce::String& name, double* data)
{
    if (const auto found = impl->movableVectors.find (name.toStdString()); found != impl->movableVectors.end())
        found->second->rebase (data);
}

ScriptCompiler::Outcome ScriptCompiler::compile (const juce::String& text, std::size_t maxBytes)
{
    Outcome outcome;
    const auto source = ScriptFunctions::withDecimalHexLiterals (text.toStdString());
    auto compiled = std::make_unique<CompiledScript::Impl> (impl->counters);
    compiled->expression.register_symbol_table (impl->symbols);

    bool ok = false, outOfMemory = false, tooLong = false, thrown = false;
    impl->compileWatch.begin ((juce::int64) compileAllowanceMs * 1000000);
    {
        // A vector of two billion numbers, or a great many statements over the largest vectors,
        // fails here as a request the limit refuses, before it takes the machine's memory; a
        // compile past its allowance, at its next request once the watchdog stopped it.
        // Once the parser has met an error it frees what it built of the statement, in its own
        // destructors: that is never refused.
        const ScriptHeapLimit::CleanUp afterAnError { [] (const void* parser) noexcept
        {
            return static_cast<const exprtk::parser<T>*> (parser)->error_count() > 0;
        }, impl->parser.get() };
        const ScriptHeapLimit limit (maxBytes, &impl->compileStop, &afterAnError);
        try
        {
            impl->parser->register_loop_runtime_check (compiled->guard);
            ok = impl->parser->compile (source, compiled->expression);
        }
        catch (const std::bad_alloc&)
        {
            tooLong = limit.wasStopped();
            outOfMemory = thrown = true;
        }
        catch (const std::length_error&)
        {
            outOfMemory = thrown = true;
        }
        catch (...)
        {
            thrown = true;
        }
    }

    impl->compileWatch.end();
    // A stop the watchdog was giving as the compile ended must not reach the next one.
    impl->watchdog->waitForLook();
    impl->compileStop.store (false, std::memory_order_relaxed);

    if (thrown)
    {
        compiled.reset();
        impl->parser = std::make_unique<exprtk::parser<T>>();
        outcome.error = tooLong ? "The script needs more time to compile than a script may have ("
                                      + juce::String (compileAllowanceMs) + " ms)"
                      : outOfMemory ? "The script needs more memory than a script may have ("
                                          + juce::String ((juce::int64) (maxCompileBytes >> 20)) + " MB)"
                                    : juce::String ("The script does not compile");
        return outcome;
    }

    impl->parser->clear_loop_runtime_check();   // the guard goes with its script

    if (ok)
    {
        outcome.script.reset (new CompiledScript (std::move (compiled)));
        return outcome;
    }

    auto& parser = *impl->parser;
    if (parser.error_count() > 0)
    {
        auto error = parser.get_error (0);
        if (exprtk::parser_error::update_error (error, source))
        {
            outcome.line = (int) error.line_no + 1;
            outcome.column = (int) error.column_no + 1;
        }
        else
        {
            // No position of its own (the text ended too soon): the end of the text.
            const auto lines = juce::StringArray::fromLines (text);
            outcome.line = juce::jmax (1, lines.size());
            outcome.column = lines.isEmpty() ? 1 : lines[lines.size() - 1].length() + 1;
        }
        auto message = juce::String (error.diagnostic).trim();
        // exprtk opens its messages with its own internal code ("ERR123 - "): keep the words.
        if (message.startsWith ("ERR") && message.contains (" - "))
            message = message.fromFirstOccurrenceOf (" - ", false, false);
        // ... and may close them with a counter of its own ("[1]").
        if (message.endsWithChar (']') && message.fromLastOccurrenceOf ("[", false, false).dropLastCharacters (1).containsOnly ("0123456789"))
            message = message.upToLastOccurrenceOf ("[", false, false).trimEnd();
        outcome.error = "Line " + juce::String (outcome.line) + ", column " + juce::String (outcome.column) + ": " + message;
    }
    else
    {
        outcome.error = "The script does not compile";
    }
    return outcome;
}

ScriptPrints* ScriptCompiler::getPrints() noexcept
{
    return impl->prints.get();
}

int ScriptCompiler::getLoopStops() const noexcept
{
    return impl->counters.loopStops.load (std::memory_order_relaxed);
}

int ScriptCompiler::getHalts() const noexcept
{
    return impl->counters.halts.load (std::memory_order_acquire);
}

CompiledScript::Halt ScriptCompiler::getLastHalt() const noexcept
{
    return impl->counters.lastHalt.load (std::memory_order_relaxed);
}

} // namespace deduvave

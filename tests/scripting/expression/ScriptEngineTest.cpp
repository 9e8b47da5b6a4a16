#include <gtest/gtest.h>

#include "scripting/expression/ScriptEngine.h"
#include "scripting/expression/ScriptFunctions.h"
#include "scripting/expression/ScriptHeapLimit.h"
#include "scripting/expression/ScriptPrints.h"
#include "scripting/expression/ScriptRandom.h"
#include "support/AllocationCounter.h"
#include "support/SpecialFiles.h"
#include <juce_audio_basics/juce_audio_basics.h>   // juce::ScopedNoDenormals

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace deduvave
{
namespace
{

/** Records what send() and sendval() hand the block. */
struct RecordingOutput final : ScriptOutput
{
    double sendBytes (const juce::uint8* bytes, int count, int numArguments) noexcept override
    {
        ++calls;
        if (record)
        {
            messages.emplace_back (bytes, bytes + count);
            arguments.push_back (numArguments);
        }
        return count > 0 ? 1.0 : 0.0;
    }
    double sendValue (double v) noexcept override { ++calls; if (record) values.push_back (v); return 1.0; }

    bool record = true;
    int calls = 0;

    std::vector<std::vector<juce::uint8>> messages;
    std::vector<int> arguments;
    std::vector<double> values;
};

struct FullScript
{
    FullScript()
    {
        bindings.library = ScriptBindings::Library::full;
        bindings.withSendValue = true;
        bindings.output = &output;
        bindings.number ("x", &x);
        bindings.vector ("v", vector.data(), vector.size());
        bindings.text ("str", &str);
        compiler = std::make_unique<ScriptCompiler> (bindings);
    }

    double run (const juce::String& text)
    {
        auto outcome = compiler->compile (text);
        EXPECT_TRUE (outcome.compiled()) << text << ": " << outcome.error;
        return outcome.compiled() ? outcome.script->evaluate() : std::numeric_limits<double>::quiet_NaN();
    }

    RecordingOutput output;
    double x = 0;
    std::array<double, 4> vector { 144, 60, 100, 7 };
    std::string str;
    ScriptBindings bindings;
    std::unique_ptr<ScriptCompiler> compiler;
};

/** Whether the heap gives `bytes` now. */
bool takes (std::size_t bytes)
{
    try
    {
        std::unique_ptr<char[]> block (new char[bytes]);
        static char* volatile seen;   // so that the compiler may not leave the request out
        seen = block.get();
        (void) seen;
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

TEST (ScriptFunctions, TheSystemsFunctionsGiveWhatScriptsExpect)
{
    FullScript s;
    struct Case { const char* script; double expected; };
    const Case cases[] {
        { "type(144.9)", 144 }, { "ch(144.9)", 0 }, { "channel(0x93)", 3 }, { "type(-1)", 240 }, { "ch(-1)", 15 },
        { "bitwise_shiftl(1, 31)", -2147483648.0 }, { "bitwise_shiftl(1, 33)", 2 }, { "bitwise_shiftl(1, 32)", 1 },
        { "bitwise_shiftr(-8, 1)", -4 }, { "bitwise_not(0)", -1 },
        { "bitwise_and(12, 10)", 8 }, { "bitwise_or(12, 10)", 14 }, { "bitwise_xor(12, 10)", 6 },
        { "lzcount32(0)", 31 }, { "lzcount32(1)", 31 }, { "lzcount32(-1)", 0 }, { "lzcount8(256)", -1 },
        { "lzcount8(0)", 7 }, { "lzcount16(0)", 15 }, { "tzcount(8)", 3 }, { "tzcount(0)", 0 },
        { "popcount(255)", 8 }, { "popcount(-1)", 32 },
        // out of range and NaN convert as the x86 instruction does: the lowest 32-bit integer
        { "type(1e12)", 0 }, { "popcount(1e12)", 1 }, { "popcount(0/0)", 1 },
        { "hex('7F')", 127 }, { "hex('0x7f')", 127 }, { "hex(' 7f zz')", 127 }, { "hexStrToValue('10')", 16 },
        { "hex('zz')", 0 }, { "hex('')", 0 }, { "hex('0x')", 0 }, { "hex('-1')", 18446744073709551615.0 },
        { "bin('1010')", 10 }, { "bin('102')", 2 },
        { "fromStr('12abc')", 12 }, { "strToValue('abc')", 0 }, { "fromStr('99999999999999999999')", 0 },
        { "fromStr('18446744073709551615')", 18446744073709551615.0 },
        { "pi > 3.14 and pi < 3.15", 1 }, { "inf > 1e308", 1 }, { "epsilon > 0", 1 },
        { "sum(v)", 311 }, { "x := 5; x * 2", 10 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (s.run (c.script), c.expected) << c.script;
}

TEST (ScriptFunctions, NumbersBecomeTextAsScriptsShowThem)
{
    struct Case { double value; const char* text; };
    const Case cases[] {
        { 42, "42" }, { -3.0, "-3" }, { 2.50, "2.5" }, { -0.0, "0" }, { 1e-7, "0." }, { 0.1, "0.1" },
        { 3.14159265, "3.141593" }, { 1e20, "100000000000000000000." },
        { std::numeric_limits<double>::quiet_NaN(), "nan" }, { -std::numeric_limits<double>::quiet_NaN(), "nan" },
        { std::numeric_limits<double>::infinity(), "inf" },
    };
    for (const auto& c : cases)
    {
        char text[ScriptFunctions::maxNumberText];
        ScriptFunctions::numberToText (c.value, text, sizeof (text));
        EXPECT_STREQ (text, c.text) << c.value;
    }

    FullScript s;
    s.run ("str := toStr(2.50) + '|' + valueToStr(0/0)");
    EXPECT_EQ (s.str, "2.5|nan");
}

TEST (ScriptFunctions, RandomNumbersStayInTheirRanges)
{
    FullScript s;
    auto script = s.compiler->compile ("rnd01()").script;
    auto whole = s.compiler->compile ("rnd()").script;
    ASSERT_NE (script, nullptr);
    double previous = -1;
    bool changed = false;
    for (int k = 0; k < 2000; ++k)
    {
        const auto r = script->evaluate();
        EXPECT_GE (r, 0.0);
        EXPECT_LT (r, 1.0);
        EXPECT_EQ (r * 2147483648.0, std::floor (r * 2147483648.0));   // rand() times 2^-31
        changed = changed || (previous >= 0 && r != previous);
        previous = r;
        const auto w = whole->evaluate();
        EXPECT_TRUE (w >= 0 && w <= 2147483647.0 && w == std::floor (w));
    }
    EXPECT_TRUE (changed) << "calls are never folded into one constant";
}

TEST (ScriptFunctions, HexadecimalLiteralsReadAsTheyAreWritten)
{
    struct Case { const char* script; const char* compiled; };
    const Case cases[] {
        { "send(0x90, 60, 0x7F)", "send( 144, 60,  127)" },
        { "0X1f+0x0", "  31+  0" },
        { "a0x10 + 0x1Fg + '0x10' // 0x10", "a0x10 + 0x1Fg + '0x10' // 0x10" },
        { "# 0xFF\n/* 0x1 */ 0x2", "# 0xFF\n/* 0x1 */   2" },
        { "0xFFFFFFFFFF", "1099511627775" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ScriptFunctions::withDecimalHexLiterals (c.script), c.compiled) << c.script;

    FullScript s;
    EXPECT_EQ (s.run ("0x90 + 0x0A"), 154.0);
    auto bad = s.compiler->compile ("x := 0x10 +\n   nosuch");
    EXPECT_EQ (bad.line, 2);
    EXPECT_EQ (bad.column, 4) << "positions stay where the user wrote them";
}

TEST (ScriptSend, BytesComeFromNumbersStringsAndClampedVectors)
{
    FullScript s;
    struct Case { const char* script; std::vector<juce::uint8> bytes; int arguments; double result; };
    const Case cases[] {
        { "send(0x90, 60, 100)", { 0x90, 60, 100 }, 3, 1 },
        { "send(144, 60, 100, 5)", { 0x90, 60, 100, 5 }, 4, 1 },
        { "send(300)", { 0x2C }, 1, 1 },
        { "send(-1)", { 0xFF }, 1, 1 },
        { "send('F0', '7E', '7F', '06', '01', 'F7')", { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }, 6, 1 },
        { "send('zz')", { 0x00 }, 1, 1 },          // no hexadecimal number: 0, as hex() gives
        { "send(v, 3)", { 144, 60, 100 }, 3, 1 },
        { "send(v, 0)", {}, 0, 0 },                // nothing added: 0
        { "send(v, 1000)", { 144, 60, 100, 7 }, 1000, 1 },   // clamped to the vector
        { "send(v, -5)", {}, 0, 0 },
    };
    for (const auto& c : cases)
    {
        s.output.messages.clear();
        s.output.arguments.clear();
        EXPECT_EQ (s.run (c.script), c.result) << c.script;
        ASSERT_EQ (s.output.messages.size(), 1u) << c.script;
        EXPECT_EQ (s.output.messages[0], c.bytes) << c.script;
        EXPECT_EQ (s.output.arguments[0], c.arguments) << c.script;
    }

    s.run ("sendval(7); sendval('1FF'); sendval(2.5)");
    EXPECT_EQ (s.output.values, (std::vector<double> { 7, 255, 2.5 }));
}

TEST (ScriptCompiler, ErrorsNameTheirLineAndColumnAndKeepEarlierScripts)
{
    FullScript s;
    auto good = s.compiler->compile ("x := x + 1");
    ASSERT_TRUE (good.compiled());

    auto bad = s.compiler->compile ("x := 1;\nx + nosuchname");
    EXPECT_FALSE (bad.compiled());
    EXPECT_EQ (bad.line, 2);
    EXPECT_GT (bad.column, 1);
    EXPECT_TRUE (bad.error.startsWith ("Line 2, column ")) << bad.error;
    EXPECT_TRUE (bad.error.contains ("nosuchname")) << bad.error;
    EXPECT_FALSE (bad.error.contains ("ERR")) << bad.error;
    EXPECT_FALSE (s.compiler->compile ("x +").error.endsWith ("]")) << "no counter of the language's own";

    EXPECT_FALSE (s.compiler->compile ("in1+").compiled());
    EXPECT_FALSE (s.compiler->compile ("   \n").compiled());

    // The script compiled before runs on, untouched by the failed compiles.
    EXPECT_EQ (good.script->evaluate(), 1.0);
    EXPECT_EQ (good.script->evaluate(), 2.0);
}

TEST (ScriptCompiler, RunawayLoopsStopAndAreCounted)
{
    FullScript s;
    struct Case { const char* script; bool stops; };
    const Case cases[] {
        { "while (x >= 0) { x += 1; }; x", true },
        { "for (var i := 0; i < 10; i += 0) { x += 1; }; x", true },
        { "repeat x += 1; until (x < 0); x", true },
        { "for (var i := 0; i < 1000; i += 1) { for (var j := 0; j < 1e12; j += 1) { x += 1; } }; x", true },
        { "for (var i := 0; i < 100000; i += 1) { x += 1; }; x", false },
    };
    int stops = 0;
    for (const auto& c : cases)
    {
        s.x = 0;
        auto script = s.compiler->compile (c.script).script;
        ASSERT_NE (script, nullptr) << c.script;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        script->evaluate();
        EXPECT_EQ (script->lastEvaluationStopped(), c.stops) << c.script;
        stops += c.stops ? 1 : 0;
        EXPECT_EQ (s.compiler->getLoopStops(), stops) << c.script;
        // The nested case stops all its loops at the first violation: one bound's worth of work.
        EXPECT_LE (s.x, (double) ScriptCompiler::maxLoopRounds) << c.script;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0) << c.script;
    }

    // The guard is armed again for the next evaluation.
    s.x = 0;
    auto fine = s.compiler->compile ("for (var i := 0; i < 10; i += 1) { x += 1; }; x").script;
    EXPECT_EQ (fine->evaluate(), 10.0);
    EXPECT_FALSE (fine->lastEvaluationStopped());
}

TEST (ScriptHeapLimit, RefusesWhatGoesPastItsBoundAndNests)
{
    {
        const ScriptHeapLimit outer (1000);
        EXPECT_TRUE (takes (600));
        EXPECT_FALSE (outer.wasExceeded());
        EXPECT_FALSE (takes (600)) << "what was given back does not make room again";
        EXPECT_TRUE (outer.wasExceeded());
        EXPECT_TRUE (takes (400));
    }
    {
        const ScriptHeapLimit outer (1000);
        EXPECT_TRUE (takes (300));
        {
            const ScriptHeapLimit inner (5000);   // no more than the outer one has left
            EXPECT_FALSE (takes (701));
            EXPECT_TRUE (inner.wasExceeded());
            EXPECT_TRUE (takes (200));
        }
        EXPECT_TRUE (outer.wasExceeded()) << "the inner refusal was one within the outer limit too";
        EXPECT_FALSE (takes (501)) << "what the inner limit took is taken from the outer one";
        EXPECT_TRUE (takes (500));
    }
    EXPECT_TRUE (takes (std::size_t (16) << 20)) << "no limit once the last one has gone";
}

TEST (ScriptHeapLimit, AStopRefusesEveryRequestAndUnwindingIsNeverRefused)
{
    std::atomic<bool> stop { false };
    {
        const ScriptHeapLimit limit (1000, &stop);
        EXPECT_TRUE (takes (100));
        stop = true;
        EXPECT_FALSE (takes (1));
        EXPECT_TRUE (limit.wasStopped());
        EXPECT_TRUE (limit.wasExceeded());
        {
            const ScriptHeapLimit inner (500);
            EXPECT_FALSE (takes (1)) << "an inner limit keeps the outer one's stop";
        }
    }
    {
        const ScriptHeapLimit limit (1000);
        EXPECT_TRUE (takes (100)) << "a stop belongs to its own limit";
        EXPECT_FALSE (limit.wasStopped());
    }

    // A destructor that takes memory while an exception unwinds past it: a refusal there would
    // end the program.
    struct TakesWhenDestroyed
    {
        bool& took;
        ~TakesWhenDestroyed()   { took = takes (600); }
    };
    bool tookWhileUnwinding = false;
    {
        const ScriptHeapLimit limit (100);
        try
        {
            const TakesWhenDestroyed t { tookWhileUnwinding };
            throw std::runtime_error ("unwinding");
        }
        catch (const std::runtime_error&)
        {
        }
        EXPECT_TRUE (tookWhileUnwinding);
        EXPECT_FALSE (takes (1)) << "what the clean-up took counts";
    }
}

TEST (ScriptCompiler, AnEvaluationThatRunsAwayOrOutgrowsItsMemoryHaltsTheScript)
{
    FullScript s;
    using Halt = CompiledScript::Halt;
    struct Case { const char* script; Halt halt; };
    const Case cases[] {
        // Each loop stays within its own bound; together they would run for days.
        { "for (var p := 0; p < 1e6; p += 1) { for (var q := 0; q < 1e6; q += 1) { x += 1; } }; x := -1", Halt::tooLong },
        { "while (x < 1e15) { var n := 0; while (n < 1e6) { n += 1; x += 1; } }; x := -1", Halt::tooLong },
        // A text that doubles: 2^41 bytes by the end.
        { "var w := 'ab'; for (var p := 0; p < 40; p += 1) { w := w + w; }; x := -1", Halt::tooMuchMemory },
        { "str := 'abcdefgh'; while (x >= 0) { str += str; }; x := -1", Halt::tooMuchMemory },
    };

    int halts = 0;
    for (const auto& c : cases)
    {
        s.x = 0;
        auto outcome = s.compiler->compile (c.script);
        ASSERT_TRUE (outcome.compiled()) << c.script << ": " << outcome.error;
        auto& script = *outcome.script;

        EXPECT_TRUE (std::isnan (script.evaluate())) << "a halted evaluation has no result: " << c.script;
        EXPECT_EQ (script.getHalt(), c.halt) << c.script;
        EXPECT_NE (s.x, -1.0) << "the script ends where it was halted: " << c.script;
        EXPECT_EQ (s.compiler->getHalts(), ++halts) << c.script;
        EXPECT_EQ (s.compiler->getLastHalt(), c.halt) << c.script;
        EXPECT_LE (s.str.capacity(), ScriptCompiler::maxEvaluationBytes) << c.script;

        // Halted, it runs no more: what it did is left as it was.
        const auto reached = s.x;
        EXPECT_TRUE (std::isnan (script.evaluate())) << c.script;
        EXPECT_EQ (s.x, reached) << c.script;
        EXPECT_EQ (s.compiler->getHalts(), halts) << c.script;
        s.str.clear();
    }

    // The compiler's other scripts, and the next ones it compiles, run as before.
    s.x = 0;
    EXPECT_EQ (s.run ("for (var i := 0; i < 10; i += 1) { x += 1; }; str := 'done'; x"), 10.0);
    EXPECT_EQ (s.str, "done");
}

TEST (ScriptCompiler, AScriptThatNeedsMoreMemoryThanAScriptMayHaveDoesNotCompile)
{
    FullScript s;
    juce::String manyVectors;   // the language's clean-up after the refusal takes memory too
    for (int k = 0; k < 1000; ++k)
        manyVectors << "var v" << k << "[8400]; ";
    const juce::String tooLarge[] {
        "var big[2000000000]; 1",
        "var big[2e9]; 1",
        "var big[1e9] := [1]; 1",
        // vectors within the bound each, but not together
        "var a[6e6]; var b[6e6]; 1",
        manyVectors + "1",
    };
    for (const auto& text : tooLarge)
    {
        const auto outcome = s.compiler->compile (text);
        EXPECT_FALSE (outcome.compiled()) << text.substring (0, 40);
        EXPECT_EQ (outcome.error, "The script needs more memory than a script may have (64 MB)") << text.substring (0, 40);

        // The compiler goes on, as after any failed compile.
        EXPECT_EQ (s.run ("var u[3] := { 1, 2, 3 }; x := sum(u)"), 6.0) << text.substring (0, 40);
    }

    // A vector as large as raw compiles and runs. Its first run faults in 8 MB, which a loaded
    // machine may stall past the evaluation's allowance: such a halt is tried again, afresh.
    double sum = 0.0;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto outcome = s.compiler->compile ("var u[1000000]; u := 2; sum(u)");
        ASSERT_TRUE (outcome.compiled()) << outcome.error;
        sum = outcome.script->evaluate();
        if (outcome.script->getHalt() != CompiledScript::Halt::tooLong)
            break;
    }
    EXPECT_EQ (sum, 2e6);
}

TEST (ScriptCompiler, AScriptThatTakesTooLongToCompileDoesNotCompile)
{
    // Each declaration costs the more the more there are: 20,000 of them took a minute.
    const auto declarations = [] (const char* form, int count)
    {
        std::string text;
        for (int k = 0; k < count; ++k)
            text += juce::String (form).replace ("#", juce::String (k)).toStdString();
        return juce::String (text + "1");
    };

    FullScript s;
    for (const auto& text : { declarations ("var n# := #; ", 20000), declarations ("var s# := 'text'; ", 20000) })
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto outcome = s.compiler->compile (text);
        const auto took = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_FALSE (outcome.compiled()) << text.substring (0, 20);
        EXPECT_EQ (outcome.error, "The script needs more time to compile than a script may have (500 ms)");
        EXPECT_LT (took, 10000.0) << "stopped near its allowance, not after the whole compile";

        EXPECT_EQ (s.run ("var u[3] := { 1, 2, 3 }; x := sum(u)"), 6.0) << "the compiler goes on";
    }

    // Each compile has the whole allowance: a long script of its own after a stopped one.
    EXPECT_EQ (s.run (declarations ("var n# := #; ", 300)), 1.0);
}

// The language frees what it built of a broken statement in destructors, and takes memory to
// do it. Memory refused at any request of a compile, that clean-up's included (a bound a step
// larger each time makes each request in turn the one refused, as a stop landing there would),
// ends the compile with a message, never the program: a refusal inside a destructor would end it
// (the death test's child then dies).
namespace refused_at_every_request
{
    /** The exit code of the child: 0 when every compile ended with a refusal or the script's error. */
    int compileUnderEveryBound()
    {
        FullScript s;
        const juce::String broken ("var u[64] := { 1, 2 }; var w := 3; "
                                   "x := max (u[0] + w * 2, min (sum (u) + (w - 1) * 3, abs (w) + nothing, 4)); x");
        const auto full = s.compiler->compile (broken);
        if (full.compiled() || ! full.error.startsWith ("Line 1"))
            return 2;

        // The least bound that reaches the script's own error; the requests of the clean-up come
        // just below it. Each compile starts from a fresh parser (a refused compile leaves one),
        // so that each needs the same.
        const auto compile = [&] (std::size_t bound)
        {
            s.compiler->compile (broken, 0);
            return s.compiler->compile (broken, bound);
        };
        const auto refused = [&] (std::size_t bound) { return compile (bound).error != full.error; };
        std::size_t enough = ScriptCompiler::maxCompileBytes;
        std::size_t tooLittle = 0;
        while (enough - tooLittle > 1)
            (refused ((tooLittle + enough) / 2) ? tooLittle : enough) = (tooLittle + enough) / 2;

        for (std::size_t bound = enough - std::min (enough, std::size_t (65536)); bound <= enough; bound += 8)
            if (compile (bound).compiled())
                return 3;

        return s.run ("x := 5") == 5.0 ? 0 : 4;
    }
}

TEST (ScriptHeapLimit, CleanUpTheWorkHasBegunIsNeverRefused)
{
    bool failed = false;
    const ScriptHeapLimit::CleanUp afterAFailure { [] (const void* f) noexcept { return *static_cast<const bool*> (f); }, &failed };
    std::atomic<bool> stop { false };
    const ScriptHeapLimit limit (1000, &stop, &afterAFailure);

    EXPECT_FALSE (takes (2000));
    failed = true;
    EXPECT_TRUE (takes (800)) << "the clean-up's request is refused";
    EXPECT_TRUE (takes (2000)) << "beyond the bound";
    stop = true;
    EXPECT_TRUE (takes (10)) << "stopped";
    {
        const ScriptHeapLimit inner (100);
        EXPECT_TRUE (takes (500)) << "an inner limit keeps the outer one's clean-up";
    }
    failed = false;
    EXPECT_FALSE (takes (1)) << "what the clean-up took counts, and the stop holds";
    EXPECT_TRUE (limit.wasStopped());
}

TEST (ScriptCompiler, MemoryRefusedAtAnyPointOfABrokenScriptsCompileEndsOnlyTheCompile)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (refused_at_every_request::compileUnderEveryBound()), ::testing::ExitedWithCode (0), "");
}

TEST (ScriptCompiler, FilesAreReachableOnlyWhenAllowed)
{
    const auto file = juce::File::createTempFile ("txt");
    const auto path = file.getFullPathName().replace ("\\", "/");
    const auto script = "var f := open('" + path + "', 'w'); write(f, 'owned', 5); close(f);";

    for (bool allowed : { false, true })
    {
        ScriptBindings b;
        b.library = ScriptBindings::Library::full;
        b.fileAccess = allowed;
        ScriptCompiler compiler (b);
        EXPECT_EQ (compiler.hasFileAccess(), allowed);
        auto outcome = compiler.compile (script);
        EXPECT_EQ (outcome.compiled(), allowed) << outcome.error;
        if (outcome.compiled())
            outcome.script->evaluate();
        EXPECT_EQ (file.existsAsFile() && file.loadFileAsString() == "owned", allowed);
    }
    file.deleteFile();

    // The value blocks' set never has files, printing or the text functions.
    ScriptBindings values;
    ScriptCompiler small (values);
    for (auto* name : { "open('x', 'r')", "println(1)", "hex('1')", "rnd01()", "send(1)" })
        EXPECT_FALSE (small.compile (name).compiled()) << name;
    auto vectors = small.compile ("var v[2] := {1, 2}; rnd() * 0 + pi * 0 + dot(v, v)");
    ASSERT_TRUE (vectors.compiled()) << vectors.error;
    EXPECT_EQ (vectors.script->evaluate(), 5.0) << "the vector functions are there";
}

// With file access allowed, open() of a pipe, a device or a folder fails at once: a pipe would
// hold the audio thread until a writer came, /dev/zero never ends. Regular files open as before.
TEST (ScriptCompiler, FileAccessOpensOnlyRegularFiles)
{
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto text = folder.getChildFile ("text.txt");
    ASSERT_TRUE (text.replaceWithText ("a line\n"));

    ScriptBindings b;
    b.library = ScriptBindings::Library::full;
    b.fileAccess = true;
    ScriptCompiler compiler (b);
    ASSERT_TRUE (compiler.hasFileAccess());

    struct Case { const char* name; juce::File file; const char* mode; double opened; };
    const Case cases[] {
        { "a pipe", test::makeFifo (folder.getChildFile ("pipe")), "r", 0 },
        { "a pipe to write", folder.getChildFile ("pipe"), "w", 0 },
        { "a link to /dev/zero", test::makeLink (folder.getChildFile ("zero"), "/dev/zero"), "r", 0 },
        { "a folder", folder, "r", 0 },
        { "a regular file", text, "r", 1 },
        { "a new file to write", folder.getChildFile ("new.txt"), "w", 1 },
    };
    for (const auto& c : cases)
    {
        const auto script = "var f := open('" + c.file.getFullPathName() + "', '" + c.mode + "'); var opened := f != 0; if (opened, close(f), 0); opened";
        auto outcome = compiler.compile (script);
        ASSERT_TRUE (outcome.compiled()) << outcome.error;
        EXPECT_EQ (outcome.script->evaluate(), c.opened) << c.name;
    }
    folder.deleteRecursively();
}

// Scripts run on the audio thread, where the device callback turns denormals off, and a
// plug-in built for fast maths turns them off on the thread that loads it: a file's handle
// still tests as opened there, and every file function still reaches the file it names.
TEST (ScriptCompiler, FileHandlesHoldWhereDenormalsAreOff)
{
    const juce::TemporaryFile temporary ("txt");
    const auto path = temporary.getFile().getFullPathName();

    ScriptBindings b;
    b.library = ScriptBindings::Library::full;
    b.fileAccess = true;
    ScriptCompiler compiler (b);
    ASSERT_TRUE (compiler.hasFileAccess());

    for (const bool denormalsOff : { false, true })
    {
        std::optional<juce::ScopedNoDenormals> noDenormals;
        if (denormalsOff)
            noDenormals.emplace();
        const auto where = denormalsOff ? "denormals off" : "denormals on";
        ASSERT_TRUE (temporary.getFile().deleteFile()) << where;

        const auto run = [&] (const juce::String& script)
        {
            auto outcome = compiler.compile (script);
            EXPECT_TRUE (outcome.compiled()) << outcome.error;
            return outcome.compiled() ? outcome.script->evaluate() : -1.0;
        };

        EXPECT_EQ (run ("var f := open('" + path + "', 'w'); if (f != 0, write(f, 'two lines\nof text', 17) + close(f), -1)"), 2.0) << where;
        EXPECT_EQ (temporary.getFile().loadFileAsString(), "two lines\nof text") << where;

        EXPECT_EQ (run ("var f := open('" + path + "'); var n := -1;"
                        "if (f) { var line := getline(f); n := line[] + 10 * eof(f); close(f) }; n"), 9.0) << where;
        EXPECT_EQ (run ("var f := open('" + path + "', 'r'); var n := -1;"
                        "if (f != 0) { getline(f); getline(f); getline(f); n := eof(f); close(f) }; n"), 1.0) << where;
        EXPECT_EQ (run ("open('" + temporary.getFile().getSiblingFile ("not there").getChildFile ("x").getFullPathName() + "') == 0"), 1.0) << where;
    }

    // A handle no open names (a failed open's 0, one closed already, one made up) reaches no
    // file and ends nothing: each function gives what it gives for a file it cannot use.
    const auto notThere = temporary.getFile().getSiblingFile ("not there").getChildFile ("x").getFullPathName();
    struct Case { const char* what; juce::String script; double result; };
    const Case cases[] {
        { "close of a failed open", "var f := open('" + notThere + "'); close(f)", 0 },
        { "a handle closed twice", "var f := open('" + path + "'); close(f) + 10 * close(f)", 1 },
        { "made-up handles", "close(1) + close(-1) + close(2.5) + close(1e300) + close(0/0)", 0 },
        { "read, write and getline by no handle", "var s := 'abc'; write(3, s, 3) + read(3, s, 3) + getline(3)[]", 0 },
        { "eof by no handle", "eof(0) + eof(16) + eof(17)", 3 },
        { "a handle closed still names nothing", "var f := open('" + path + "'); close(f); write(f, 'x', 1) + eof(f)", 1 },
    };
    for (const auto& c : cases)
    {
        auto outcome = compiler.compile (c.script);
        ASSERT_TRUE (outcome.compiled()) << c.what << ": " << outcome.error;
        EXPECT_EQ (outcome.script->evaluate(), c.result) << c.what;
    }

    // Room for 16 open files a compiler: the 17th open gives 0; closing one makes room again.
    juce::String many ("var h[16]; for (var i := 0; i < 16; i += 1) { h[i] := open('" + path + "'); };"
                       "var extra := open('" + path + "'); close(h[3]); var again := open('" + path + "');"
                       "var ok := extra == 0 and again != 0; for (var i := 0; i < 16; i += 1) { close(h[i]); }; close(again); ok");
    auto outcome = compiler.compile (many);
    ASSERT_TRUE (outcome.compiled()) << outcome.error;
    EXPECT_EQ (outcome.script->evaluate(), 1.0) << "the room for open files";
}

// rnd draws every number from 0 to 2^31 - 1 alike, rnd01 the same times 2^-31; a block's
// numbers are its own: another's draws and the C library's generator do not move them.
TEST (ScriptFunctions, RandomNumbersAreEvenAndEachCompilersOwn)
{
    ScriptRandom generator (12345);
    constexpr int draws = 160000, buckets = 16;
    std::array<int, buckets> counts {};
    double sum = 0;
    for (int k = 0; k < draws; ++k)
    {
        const auto r = generator.next();
        ASSERT_LE (r, ScriptRandom::maxValue);
        ++counts[(size_t) (r >> 27)];
        sum += r;
    }
    // chi-square with 15 degrees of freedom: above 37.7 one time in a thousand
    double chiSquare = 0;
    for (auto c : counts)
        chiSquare += (c - draws / buckets) * (double) (c - draws / buckets) / (draws / buckets);
    EXPECT_LT (chiSquare, 37.7);
    EXPECT_NEAR (sum / draws / ScriptRandom::maxValue, 0.5, 0.005);

    FullScript a, b;
    auto fromA = a.compiler->compile ("rnd()").script;
    auto fromB = b.compiler->compile ("rnd()").script;
    ASSERT_TRUE (fromA != nullptr && fromB != nullptr);
    std::vector<double> drawnByA, drawnByB;
    for (int k = 0; k < 8; ++k)
        drawnByA.push_back (fromA->evaluate());
    for (int k = 0; k < 8; ++k)
        drawnByB.push_back (fromB->evaluate());
    EXPECT_NE (drawnByA, drawnByB) << "two compilers made together draw numbers of their own";

    // The C library's generator, reseeded as blocks once did, does not reach them.
    FullScript c;
    auto fromC = c.compiler->compile ("rnd()").script;
    std::srand (1);
    const auto afterReseed = fromC->evaluate();
    std::srand (1);
    EXPECT_NE (afterReseed, (double) std::rand());
}

// print and println format as the language does (numbers "%10.5f", a vector's numbers with a
// space between, texts as they are, nothing between arguments) and hand the text over whole,
// without allocating; a print that finds no room is dropped, counted, and its formatting stops.
TEST (ScriptFunctions, PrintsAreHandedOverWholeWithoutAllocating)
{
    juce::StringArray written;   // outlives the prints, which write what is left as they go
    FullScript s;
    auto* prints = s.compiler->getPrints();
    ASSERT_NE (prints, nullptr);
    prints->destination = [&] (const juce::String& text) { written.add (text); };

    s.x = 4;
    auto script = s.compiler->compile ("str := 'words'; println('x = ', x, ' ', str); print(v); println(); print(); 0").script;
    ASSERT_NE (script, nullptr);
    script->evaluate();
    EXPECT_TRUE (prints->flush());
    EXPECT_EQ (written.joinIntoString (""), "x =    4.00000 words\n"
                                            " 144.00000   60.00000  100.00000    7.00000\n");

    {
        test::ScopedAllocationCounter counter;
        for (int k = 0; k < 10; ++k)
            script->evaluate();
        EXPECT_EQ (counter.getCount(), 0u);
    }
    written.clear();
    prints->flush();
    EXPECT_EQ (written.joinIntoString ("").length(), 10 * 65);

    // More than the room: whole lines come, the rest are counted, and the count is written
    // where the gap is.
    auto flood = s.compiler->compile ("for (var n := 0; n < 3000; n += 1) { println('line ', n) }; 0").script;
    ASSERT_NE (flood, nullptr);
    written.clear();
    flood->evaluate();
    prints->flush();
    auto lines = juce::StringArray::fromLines (written.joinIntoString ("").trimEnd());
    const auto lost = (int) prints->getDropped();
    EXPECT_GT (lost, 0);
    EXPECT_EQ (lines[lines.size() - 1], ScriptPrints::lostLine ((std::uint32_t) lost));
    lines.remove (lines.size() - 1);
    EXPECT_EQ (lines.size() + lost, 3000);
    for (int n = 0; n < lines.size(); ++n)
        ASSERT_EQ (lines[n], "line " + juce::String (n).paddedLeft (' ', 4) + ".00000") << n;

    // A print longer than the whole room never fits, and stops being formatted at the room.
    auto huge = s.compiler->compile ("var w[5000]; print(w); 1").script;
    ASSERT_NE (huge, nullptr);
    EXPECT_EQ (huge->evaluate(), 1.0);
    EXPECT_EQ (prints->getDropped(), (std::uint32_t) lost + 1);
    EXPECT_EQ (prints->getNumWaiting(), 0);
}

TEST (ScriptCompiler, EvaluatingTheSystemsFunctionsDoesNotAllocate)
{
    FullScript s;
    auto script = s.compiler->compile ("var k := 0; for (var i := 0; i < 64; i += 1) { k += popcount(i) + hex('7F') + type(x); }; "
                                       "send(0x90, 60, 100); send(v, 3); sendval(k); k").script;
    ASSERT_NE (script, nullptr);
    script->evaluate();
    s.output.record = false;
    s.output.calls = 0;

    test::ScopedAllocationCounter counter;
    for (int k = 0; k < 10; ++k)
        script->evaluate();
    EXPECT_EQ (counter.getCount(), 0u);
    EXPECT_EQ (s.output.calls, 30);
}

} // namespace
} // namespace deduvave

#include <gtest/gtest.h>

#include "scripting/expression/ScriptEngine.h"
#include "scripting/expression/ScriptFunctions.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <limits>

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

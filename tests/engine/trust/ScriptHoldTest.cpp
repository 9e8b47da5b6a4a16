// The gate every script passes before it starts: a text runs when it was written or compiled
// here, or read from a file trusted as it was read; it is known by its own hash, kept in the
// settings, and forgetting texts (there is a limit) can only hold more, never let one run.

#include "engine/trust/ScriptHold.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace deduvave::test::script_hold_test
{

namespace
{
/** A block as the gate sees one: it takes a text through the gate, and runs it when let through. */
struct Block final : ScriptHold::Holder
{
    explicit Block (const juce::String& code)
    {
        if (ScriptHold::mustHold (code))
            ScriptHold::hold (*this, code);
        else
            run (code);
        text = code;
    }

    void run (const juce::String& code)   { ScriptHold::carry (*this, code); ++runs; }
    void releaseHeldScript() override     { run (text); }

    juce::String text;
    int runs = 0;
};

/** Settings of their own for each test: the gate starts from what they hold. */
struct Settings
{
    Settings()    { ScriptHold::keepIn (&set); }
    ~Settings()   { ScriptHold::stopKeepingIn (&set); }
    juce::PropertySet set;
};

juce::String text (const juce::String& name)
{
    return "-- " + name + " " + juce::Uuid().toString() + "\n";
}
}

TEST (ScriptHold, EveryWayATextArrivesFollowsTheOneGate)
{
    Settings settings;
    const auto mine = text ("typed here"), trustedFile = text ("trusted file"), foreign = text ("foreign");
    ScriptHold::noteRunsHere (mine);

    struct Case
    {
        const char* way;
        juce::String code;
        const char* origin;   // the file being read; null outside any
        bool trusted, runs;
    };
    const Case cases[] = {
        { "the user's own, from a file nobody trusted", mine, "/far/away.ndg", false, true },
        { "read from a trusted file", trustedFile, "/home/trusted.ndg", true, true },
        { "a copy of what the trusted file brought", trustedFile, nullptr, false, true },
        { "from a file nobody trusted", foreign, "/far/away.ndg", false, false },
        { "a paste of that", foreign, nullptr, false, false },
        { "the same text in another file nobody trusted", foreign, "/far/other.ndm", false, false },
    };

    std::vector<std::unique_ptr<Block>> blocks;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.way);
        {
            std::optional<ScriptHold::Scope> scope;
            if (c.origin != nullptr)
                scope.emplace (c.origin, c.trusted);
            blocks.push_back (std::make_unique<Block> (c.code));
        }
        EXPECT_EQ (blocks.back()->runs, c.runs ? 1 : 0);
        EXPECT_EQ (ScriptHold::isHeld (*blocks.back()), ! c.runs);
    }

    // The paste is held under the file its text was first held from, the later file's under its own.
    EXPECT_EQ (ScriptHold::numHeldFrom ("/far/away.ndg"), 2);
    EXPECT_EQ (ScriptHold::numHeldFrom ("/far/other.ndm"), 1);
    EXPECT_FALSE (ScriptHold::allCarriedMayRun());

    // Trusting one file lets the text run in every block that holds it, whichever file it was held under.
    ScriptHold::release ("/far/away.ndg");
    for (auto& block : blocks)
        EXPECT_EQ (block->runs, 1);
    EXPECT_EQ (ScriptHold::numHeld(), 0);
    EXPECT_TRUE (ScriptHold::allCarriedMayRun());
    EXPECT_TRUE (ScriptHold::hasRunHere (foreign));
}

TEST (ScriptHold, AHeldTextStaysHeldPastTheLimitAndRunningTextsAreNeverForgotten)
{
    Settings settings;
    const auto origin = juce::String ("/far/many.ndg");
    const int many = (int) ScriptHold::maxKept + 100;

    // More held blocks than the gate keeps texts: a copy of the first stays held.
    std::vector<std::unique_ptr<Block>> held;
    {
        const ScriptHold::Scope scope (origin, false);
        for (int i = 0; i < many; ++i)
            held.push_back (std::make_unique<Block> (text ("held " + juce::String (i))));
    }
    Block copyOfFirst (held.front()->text);
    EXPECT_TRUE (ScriptHold::isHeld (copyOfFirst));
    EXPECT_EQ (copyOfFirst.runs, 0);
    EXPECT_EQ (ScriptHold::numHeldFrom (origin), many + 1);

    // The user's running texts, more than the limit: each one a block still carries runs again,
    // however many texts were run after it; one no block carries any longer may be forgotten.
    std::vector<std::unique_ptr<Block>> running;
    const auto dropped = text ("run and let go");
    ScriptHold::noteRunsHere (dropped);
    for (int i = 0; i < many; ++i)
    {
        const auto code = text ("mine " + juce::String (i));
        ScriptHold::noteRunsHere (code);
        running.push_back (std::make_unique<Block> (code));
    }
    for (const auto& block : running)
        EXPECT_TRUE (ScriptHold::hasRunHere (block->text));
    EXPECT_FALSE (ScriptHold::hasRunHere (dropped));
    Block copyOfAnother (running.front()->text);
    EXPECT_EQ (copyOfAnother.runs, 1);
}

TEST (ScriptHold, TheKnownTextsAreKeptInTheSettingsByHashAndReadBack)
{
    const auto mine = text ("kept");
    juce::PropertySet stored;
    {
        Settings settings;
        ScriptHold::noteRunsHere (mine);
        ScriptHold::flush();
        const auto list = settings.set.getValue (ScriptHold::settingsKey);
        EXPECT_TRUE (list.contains (ScriptHold::hashOf (mine)));
        EXPECT_FALSE (list.contains ("kept"));   // hashes only, never the scripts
        stored.setValue (ScriptHold::settingsKey, list);
    }

    // Other settings know other texts: a later session with the first ones knows it again.
    {
        Settings other;
        EXPECT_FALSE (ScriptHold::hasRunHere (mine));
    }
    ScriptHold::keepIn (&stored);
    EXPECT_TRUE (ScriptHold::hasRunHere (mine));
    ScriptHold::stopKeepingIn (&stored);

    EXPECT_EQ (ScriptHold::hashOf ("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST (ScriptHold, StateReadersFindTheTextsOfATypesStateWithoutABlock)
{
    ScriptHold::addStateReader ("Test Reader Type", [] (const void* data, size_t size, const juce::PropertySet*)
    {
        return juce::StringArray (juce::String::fromUTF8 (static_cast<const char*> (data), (int) size));
    });
    const char state[] = "print 'x'";
    EXPECT_EQ (ScriptHold::scriptsInState ("Test Reader Type", state, sizeof (state) - 1, nullptr), juce::StringArray ("print 'x'"));
    EXPECT_TRUE (ScriptHold::scriptsInState ("No Such Type", state, sizeof (state) - 1, nullptr).isEmpty());
}

} // namespace deduvave::test::script_hold_test

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace deduvave
{

/** The one gate a script passes where it starts to run.

    A script text may run when this exact text was written or compiled here, or was read from a
    file the user trusted as it was read. The texts that may run are known by their own SHA-256
    and kept in the settings ("scriptsRunHere"): a text compiled here once runs wherever it goes
    (a copy, an undo, another project, a later session). Any other text is held: its block keeps
    it, stopped, until the user trusts the file it came from or compiles it.

    The document opens a project or imports a macro inside a Scope naming the file and whether it
    is trusted as read: a trusted file's texts become known as they arrive; an unknown text of an
    untrusted file is held under the file's name. Outside any Scope (a paste, an undo, a preset
    recall, a script that adds blocks) an unknown text is held too, under the file it was first
    held from, when there is one.

    A block that runs scripts is a Holder and tells the gate which text it carries, running or
    held: a known text is never forgotten while a block carries it. The settings keep at most
    maxKept others, the least recently run going first. Forgetting a text can only hold more,
    never let one run.

    Message thread. The register is guarded anyway, since a graph may destroy a block elsewhere. */
class ScriptHold
{
public:
    struct Holder
    {
        virtual ~Holder() { forget (*this); }
        /** The gate lets its held text through now: compile and run it. */
        virtual void releaseHeldScript() = 0;
    };

    /** Open while the document makes blocks from a file (`origin`: the file's full path) that is
        `trusted` as its bytes were read, or not. Scopes nest; the innermost decides. */
    class Scope
    {
    public:
        Scope (const juce::String& origin, bool trusted);
        ~Scope() noexcept;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    /** Where the known texts are kept (null: in memory only). Merges what the settings hold
        with the texts running now; a previous store gets its pending changes first. */
    static void keepIn (juce::PropertySet* settings);
    /** The settings are going: pending changes are written, and the known texts stay in
        memory only (nothing happens when the texts are kept elsewhere). */
    static void stopKeepingIn (juce::PropertySet* settings);
    /** Writes pending changes to the settings now (they are otherwise written on the next turn
        of the message loop). */
    static void flush();

    /** The gate: whether the text may start to run. Inside a trusted Scope the text becomes known. */
    static bool mayRun (const juce::String& code);
    /** Whether the text may start to run, for a block that takes it. */
    static bool mustHold (const juce::String& code)   { return ! mayRun (code); }

    /** The text is the user's: written or compiled here. */
    static void noteRunsHere (const juce::String& code);
    static bool hasRunHere (const juce::String& code);

    /** A holder runs that text now (it passed the gate, or the user compiled it). */
    static void carry (Holder&, const juce::String& code);
    /** A holder keeps that text without running it: under the innermost Scope's file, else
        under the file the same text was held from. */
    static void hold (Holder&, const juce::String& code);
    /** A text held elsewhere than in a block (a preset's), from that file: trusting the file
        lets it run; returns false when the text may run already. */
    static bool noteHeldText (const juce::String& code, const juce::String& origin);
    static void forget (Holder&);
    static bool isHeld (const Holder&);
    static int numHeld();
    static int numHeldFrom (const juce::String& origin);
    /** Whether every text a holder carries may run (none is held, none is unknown). */
    static bool allCarriedMayRun();

    /** The user trusted the file as it was read: its held texts become known, and every holder
        whose text is known now compiles it. */
    static void release (const juce::String& origin);

    /** Reads the script texts out of a block state of a type, without making the block (a
        preset's blocks that were never made). The settings say whether a text can reach files. */
    using StateReader = std::function<juce::StringArray (const void* data, size_t size, const juce::PropertySet* settings)>;
    static void addStateReader (const juce::String& typeName, StateReader reader);
    /** The texts of a state that must pass the gate; none for a type without a reader. */
    static juce::StringArray scriptsInState (const juce::String& typeName, const void* data, size_t size,
                                             const juce::PropertySet* settings);

    /** What a text is known by: the lower-case hex SHA-256 of its UTF-8 bytes. */
    static juce::String hashOf (const juce::String& code);

    static constexpr const char* settingsKey = "scriptsRunHere";
    /** Known texts kept besides those a block carries. */
    static constexpr size_t maxKept = 2048;
};

} // namespace deduvave

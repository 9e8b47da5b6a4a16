#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** Keeps the scripts of a project nobody on this machine made or trusted from running.

    The document opens such a project inside a Scope. A block whose state brings a script while
    a Scope is open keeps the script without running it and registers as a Holder; when the user
    trusts the file, releaseAll() lets every holder compile its script. A holder that compiles
    on its own (the user pressed Compile in its editor) leaves the register itself.

    Message thread. The register is guarded anyway, since a graph may destroy a block elsewhere. */
class ScriptHold
{
public:
    struct Holder
    {
        virtual ~Holder() { forget (*this); }
        /** Compiles and runs the held script. */
        virtual void releaseHeldScript() = 0;
    };

    /** Open while the document restores blocks from a file it does not trust. An open holds
        every script; an undo, redo or preset recall (`sparingScriptsRunHere`) holds only the
        scripts that have not run here. */
    class Scope
    {
    public:
        explicit Scope (bool sparingScriptsRunHere = false) noexcept;
        ~Scope() noexcept;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    private:
        const bool sparing;
    };

    static bool isActive() noexcept;

    /** Notes a script that runs here by the user's doing: made here, compiled by the user, or
        from a trusted file. */
    static void noteRunsHere (const juce::String& code);

    /** True while a Scope is open, unless only sparing scopes are and the script already ran
        here: an undo or redo brings back the user's own scripts, which must go on running in a
        file nobody trusted. */
    static bool mustHold (const juce::String& code);

    static void hold (Holder&);
    static void forget (Holder&);
    static bool isHeld (const Holder&);
    static int numHeld();

    /** Releases every holder (each compiles its script). */
    static void releaseAll();
};

} // namespace deduvave

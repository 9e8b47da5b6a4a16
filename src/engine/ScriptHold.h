#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** Keeps scripts nobody on this machine made or trusted from running.

    The document opens a project (or imports a macro) from a file it does not trust inside a
    Scope named after the file. A block whose state brings a script while a Scope is open keeps
    the script without running it and registers as a Holder of that file; when the user trusts
    the file, release() lets each of its holders compile its script. A holder that compiles on
    its own (the user pressed Compile in its editor) leaves the register itself.

    A held script stays held wherever its text goes: a copy pasted, an undo or redo, a preset
    recalled outside any Scope hold it too, under the same file, until the user trusts that
    file or compiles the script. A copy never makes held code count as having run here.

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

    /** Open while the document restores blocks from a file it does not trust (`origin`: the
        file's full path). An open or an import holds every script; an undo, redo or preset
        recall (`sparingScriptsRunHere`) holds only the scripts that have not run here. Scopes
        nest; the innermost names the origin. */
    class Scope
    {
    public:
        explicit Scope (const juce::String& origin, bool sparingScriptsRunHere = false);
        ~Scope() noexcept;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    private:
        const bool sparing;
    };

    static bool isActive() noexcept;

    /** Notes a script that runs here by the user's doing: made here, compiled by the user, or
        from a trusted file. It is held no longer when it comes again. */
    static void noteRunsHere (const juce::String& code);
    static bool hasRunHere (const juce::String& code);

    /** Whether a script arriving with a block's state must wait: always inside an open or import
        Scope; inside a sparing Scope unless it already ran here (an undo brings back the user's
        own scripts, which go on running); outside any Scope when the same text is held (a copy
        of a held block, or one brought back). */
    static bool mustHold (const juce::String& code);

    /** Registers the holder of that script, under the innermost Scope's origin, or outside any
        under the origin the same text is held from. */
    static void hold (Holder&, const juce::String& code);
    static void forget (Holder&);
    static bool isHeld (const Holder&);
    static int numHeld();
    static int numHeldFrom (const juce::String& origin);

    /** The user trusted the file: its scripts count as run here, and each of its holders
        compiles its script. */
    static void release (const juce::String& origin);
};

} // namespace deduvave

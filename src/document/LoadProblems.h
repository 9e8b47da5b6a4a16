#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** What a load, a restore or a paste had to leave out, one line each. The first maxListed are
    kept word for word; the rest are only counted, and a last line says how many more there
    were: a hostile file with a million broken wires gives a report a person can read, and
    costs no more than counting. Message thread. */
class LoadProblems
{
public:
    static constexpr int maxListed = 100;

    /** Starts the report of an open: nothing has been said yet. */
    void clear();

    /** Starts the report of a restore of the project open (an undo, a preset recall): a problem
        the open or an earlier restore listed is not listed again, only what is new. */
    void clearForRestore();

    void add (const juce::String& problem);

    /** The lines a block's state reader refused (BlockStateFormat::Refusals). A block reads its
        state more than once as it is made (its state, then its attributes): a line the same
        block gave just before is not listed twice. */
    void addRefusals (const void* block, const juce::StringArray& refusalLines);

    /** Whether the next problem will only be counted: the caller may then skip making its text. */
    bool isFull() const noexcept                  { return listed.size() >= maxListed; }

    /** A problem beyond the listed ones, counted without its text. */
    void countOneMore() noexcept                  { ++notListed; }

    int getTotal() const noexcept                 { return listed.size() + notListed; }

    /** The listed problems and, when some were only counted, a last line saying how many. */
    const juce::StringArray& getLines() const;

    /** The most characters an alert shows of its message (the library cuts off the rest),
        and the most lines an alert lists and still fits on a small screen with its button. */
    static constexpr int alertCharacters = 2048, alertLines = 10;

    /** The heading and the lines (as getLines() gives them) as an alert's message: the first
        lines that fit, and a last line counting all the others, so the count is never cut off. */
    static juce::String alertText (const juce::String& heading, const juce::StringArray& lines);

private:
    void forgetListed();

    static juce::String moreLine (int notListed);

    juce::StringArray listed;
    int notListed = 0;
    juce::StringArray told;            // listed since the open, while restoring
    bool restoring = false;
    const void* lastRefusingBlock = nullptr;
    juce::StringArray lastRefusals;
    mutable juce::StringArray lines;
    mutable int linesMadeFor = -1;   // the total lines was made for
};

} // namespace deduvave

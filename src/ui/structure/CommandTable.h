#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <initializer_list>
#include <vector>

namespace deduvave
{

/** The fixed part of a command target's commands: for each id its name, description and
    default keys, in the order the target lists them. What changes with the state (enabled,
    ticked) and what a command does stay with the target.

    Every command of a table is in the category "General" with no flags. */
class CommandTable
{
public:
    struct Row
    {
        juce::CommandID id;
        juce::String name;
        juce::String description;
        std::vector<juce::KeyPress> keys;
    };

    CommandTable (std::initializer_list<Row> rows);

    /** Adds a row at the end. */
    void add (Row row);

    /** The row of a command, or null when it is not in the table. */
    const Row* find (juce::CommandID id) const noexcept;
    bool contains (juce::CommandID id) const noexcept          { return find (id) != nullptr; }

    /** Appends every id, in table order. */
    void getAllCommands (juce::Array<juce::CommandID>& commands) const;

    /** Sets name, description, category and default keys of a command of the table; returns
        false (and leaves the info as it was) for any other command. */
    bool fillInfo (juce::CommandID id, juce::ApplicationCommandInfo& result) const;

    /** The key with the command modifier (and any extra modifiers). */
    static juce::KeyPress commandKey (int keyCode, juce::ModifierKeys extra = {}, juce::juce_wchar text = 0);

private:
    std::vector<Row> rows;
};

} // namespace deduvave

#include "ui/structure/CommandTable.h"

namespace deduvave
{

CommandTable::CommandTable (std::initializer_list<Row> initialRows)
    : rows (initialRows)
{
}

void CommandTable::add (Row row)
{
    jassert (! contains (row.id));   // a command listed twice would be offered twice
    rows.push_back (std::move (row));
}

const CommandTable::Row* CommandTable::find (juce::CommandID id) const noexcept
{
    for (auto& row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

void CommandTable::getAllCommands (juce::Array<juce::CommandID>& commands) const
{
    for (auto& row : rows)
        commands.add (row.id);
}

bool CommandTable::fillInfo (juce::CommandID id, juce::ApplicationCommandInfo& result) const
{
    auto* row = find (id);
    if (row == nullptr)
        return false;

    result.setInfo (row->name, row->description, "General", 0);
    // Whole key presses, so that a key's text character (the digit keys') stays with it.
    for (auto& key : row->keys)
        result.defaultKeypresses.add (key);
    return true;
}

juce::KeyPress CommandTable::commandKey (int keyCode, juce::ModifierKeys extra, juce::juce_wchar text)
{
    return juce::KeyPress (keyCode, juce::ModifierKeys (juce::ModifierKeys::commandModifier | extra.getRawFlags()), text);
}

} // namespace deduvave

/*
 * Compares the keys table in README.md with the key mappings of a running main window, in both
 * directions. The text is taken apart in stages: the file into table rows, a row's first cell into
 * single keys, and each key's text into a juce::KeyPress. The first pass looks every listed key up
 * in the command manager's mappings and gathers it in a list. The last pass goes the other way and
 * searches that list for the keys of each command, so it depends on the first pass having run to
 * its end.
 */
#include "MainWindowRig.h"
#include "support/BuildFolders.h"

namespace deduvave::test::readme_keys_test
{

namespace
{
    /** The rows of the README's "Keys" table: (keys as written, what they do). */
    juce::Array<std::pair<juce::String, juce::String>> readmeKeyRows()
    {
        juce::StringArray lines;
        lines.addLines (test::sourceFolder().getChildFile ("README.md").loadFileAsString());
        juce::Array<std::pair<juce::String, juce::String>> rows;
        bool inKeys = false;
        for (auto& line : lines)
        {
            // Any "## " heading sets the flag anew, so the section ends at the next one. A "### "
            // heading does not match, as its third character is no space, and leaves the flag
            // alone.
            if (line.startsWith ("## "))
                inKeys = line == "## Keys";
            else if (inKeys && line.startsWith ("| ") && ! line.startsWith ("| Keys") && ! line.startsWith ("|---"))
            {
                // The bars at both ends of a row yield empty cells, which are dropped: "| F1 |
                // Help |" leaves "F1" and "Help". A row that does not come to exactly two filled
                // cells is passed over.
                auto cells = juce::StringArray::fromTokens (line, "|", {});
                cells.trim();
                cells.removeEmptyStrings();
                if (cells.size() == 2)
                    rows.add ({ cells[0], cells[1] });
            }
        }
        return rows;
    }

    /** One written key ("ctrl+shift+S", "Delete", "F1", "ctrl+comma", "+") as a key press; an
        invalid press for a name this reader does not know, so a typo fails the test. */
    juce::KeyPress keyFromText (juce::String text)
    {
        juce::ModifierKeys mods;
        for (;;)
        {
            // Prefixes come off in any order, one each time round. The length test leaves a bare
            // "ctrl+" whole, while "ctrl++" (six characters) becomes ctrl with the key "+".
            if (text.startsWith ("ctrl+") && text.length() > 5)       { mods = mods.withFlags (juce::ModifierKeys::commandModifier); text = text.substring (5); }
            else if (text.startsWith ("shift+") && text.length() > 6) { mods = mods.withFlags (juce::ModifierKeys::shiftModifier); text = text.substring (6); }
            else break;
        }
        static const std::map<juce::String, int> named {
            { "Delete", juce::KeyPress::deleteKey }, { "Backspace", juce::KeyPress::backspaceKey },
            { "Space", juce::KeyPress::spaceKey }, { "F1", juce::KeyPress::F1Key },
            { "left", juce::KeyPress::leftKey }, { "right", juce::KeyPress::rightKey }, { "comma", ',' },
        };
        if (const auto found = named.find (text); found != named.end())
            return juce::KeyPress (found->second, mods, 0);
        // "ctrl+shift+S" ends here as 's' with both modifiers. The text character stays 0, which
        // KeyPress comparison treats as matching any.
        if (text.length() == 1)
            return juce::KeyPress ((int) juce::CharacterFunctions::toLowerCase (text[0]), mods, 0);
        return {};
    }

    /** Every key a keys cell names: "ctrl+C, ctrl+X", "ctrl+1 … ctrl+9", "ctrl+left/right",
        "ctrl+A (or ctrl+comma)". */
    juce::Array<juce::KeyPress> keysOfCell (juce::String cell)
    {
        // "ctrl+A (or ctrl+comma)" becomes "ctrl+A , ctrl+comma" and then splits like a plain
        // list. As commas separate keys, the comma key itself has to be written as a word.
        cell = cell.replace ("(or ", ", ").replace (")", "");
        juce::Array<juce::KeyPress> keys;
        for (auto part : juce::StringArray::fromTokens (cell, ",", {}))
        {
            part = part.trim();
            if (part.contains (juce::CharPointer_UTF8 ("\xe2\x80\xa6")))   // a range of digits
            {
                const auto first = keyFromText (part.upToFirstOccurrenceOf (juce::CharPointer_UTF8 ("\xe2\x80\xa6"), false, false).trim());
                const auto last = keyFromText (part.fromFirstOccurrenceOf (juce::CharPointer_UTF8 ("\xe2\x80\xa6"), false, false).trim());
                // Counts through the character codes: "ctrl+1 … ctrl+9" runs from 49 to 57 and
                // gives nine presses, all with the first key's modifiers.
                for (int c = first.getKeyCode(); first.isValid() && c <= last.getKeyCode(); ++c)
                    keys.add (juce::KeyPress (c, first.getModifiers(), 0));
            }
            else if (part.endsWith ("left/right"))
            {
                // The prefix keeps the modifiers for both keys: "ctrl+left/right" gives
                // "ctrl+left" and "ctrl+right".
                const auto prefix = part.upToLastOccurrenceOf ("left/right", false, false);
                keys.add (keyFromText (prefix + "left"));
                keys.add (keyFromText (prefix + "right"));
            }
            else
            {
                keys.add (keyFromText (part));
            }
        }
        return keys;
    }
}

/** The README's table of keys is the program's: every key it lists runs a command (Space, the
    transport, is the workspace's own key), and every command with a key has it in the table. */
TEST (ReadmeKeys, AreTheKeysOfTheMainWindowsCommands)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& commands = rig.window->getCommandManager();
    auto& mappings = *commands.getKeyMappings();

    const auto rows = readmeKeyRows();
    // Without rows the loop below would check nothing and pass.
    ASSERT_GE (rows.size(), 10) << "the README's Keys table was not found";

    juce::Array<juce::KeyPress> listed;
    for (auto& [cell, meaning] : rows)
    {
        for (auto& key : keysOfCell (cell))
        {
            SCOPED_TRACE ((cell + " (" + meaning + ")").toStdString());
            ASSERT_TRUE (key.isValid()) << "a key the test cannot read";
            listed.add (key);
            if (key.getKeyCode() == juce::KeyPress::spaceKey)
                continue;
            // JUCE returns command ID 0 when no command is mapped to the press.
            EXPECT_NE (mappings.findCommandForKeyPress (key), 0) << key.getTextDescription();
        }
    }

    // Space starts and stops the transport.
    const bool wasPlaying = rig.document().getPlayer().isPlaying();
    EXPECT_TRUE (rig.key (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_NE (rig.document().getPlayer().isPlaying(), wasPlaying);
    // A second press undoes the first, so the transport is not left switched over.
    rig.key (juce::KeyPress (juce::KeyPress::spaceKey));

    for (int i = 0; i < commands.getNumCommands(); ++i)
    {
        const auto* info = commands.getCommandForIndex (i);
        const auto keys = mappings.getKeyPressesAssignedToCommand (info->commandID);
        if (keys.isEmpty())
            continue;
        bool inTable = false;
        // One listed key is enough for a command that has several.
        for (auto& key : keys)
            inTable = inTable || listed.contains (key);
        EXPECT_TRUE (inTable) << "\"" << info->shortName << "\" (" << keys[0].getTextDescription() << ") is missing from the README's keys";
    }
}

} // namespace deduvave::test::readme_keys_test

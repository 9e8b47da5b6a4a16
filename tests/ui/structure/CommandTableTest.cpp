/*
 * Checks a command table on its own and then behind a JUCE command manager. One helper builds the
 * same five-command table for the tests, four entries given at construction and one added
 * afterwards. The first tests query the table directly for its order, its filled-in infos and its
 * answer to an unknown id. The last registers a small target that forwards to the table, so names
 * and keys pass from table to target to manager, and an invoked command comes back through the
 * target.
 */
#include "ui/structure/CommandTable.h"

#include <gtest/gtest.h>

namespace deduvave::test::command_table_test
{

namespace
{
    // Zero must stay unused here: the key mappings return 0 when no command matches a key press.
    enum CommandTableTestIds { saveId = 0x7001, saveAsId = 0x7002, tabId = 0x7003, plainId = 0x7004, laterId = 0x7005 };

    CommandTable makeCommandTableUnderTest()
    {
        CommandTable table
        {
            { saveId, "Save", "Saves the project", { CommandTable::commandKey ('s') } },
            { saveAsId, "Save As...", "Saves under a new name", { CommandTable::commandKey ('s', juce::ModifierKeys::shiftModifier) } },
            { tabId, "Show 2nd tab", "Show 2nd tab", { CommandTable::commandKey ('2', {}, '2'), juce::KeyPress ('+') } },
            { plainId, "No key", "", {} },
        };
        // Added after construction so the tests cover both ways in; it must come last in the
        // listing.
        table.add ({ laterId, "Added later", "Added later", { juce::KeyPress (juce::KeyPress::F1Key) } });
        return table;
    }

    /** A command target that answers from the table alone, registered as an application would. */
    struct TableTarget : juce::ApplicationCommandTarget
    {
        // Only a reference is kept, so the table must outlive the target.
        explicit TableTarget (const CommandTable& t) : table (t) {}
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& c) override { table.getAllCommands (c); }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& r) override { table.fillInfo (id, r); }
        // The id is recorded before the lookup, so an id the table lacks would show up in
        // performed too, though the call returns false.
        bool perform (const InvocationInfo& info) override { performed.add (info.commandID); return table.contains (info.commandID); }
        const CommandTable& table;
        juce::Array<juce::CommandID> performed;
    };
}

TEST (CommandTable, ListsItsCommandsInTableOrderWithTheAddedOnesLast)
{
    const auto table = makeCommandTableUnderTest();
    // An id already in the array shows whether the call clears it: 0x42 must still be first,
    // followed by the table's five.
    juce::Array<juce::CommandID> ids { 0x42 };   // appended to what is there
    table.getAllCommands (ids);
    EXPECT_EQ (ids, (juce::Array<juce::CommandID> { 0x42, saveId, saveAsId, tabId, plainId, laterId }));
}

TEST (CommandTable, FillsNameDescriptionCategoryAndWholeKeys)
{
    const auto table = makeCommandTableUnderTest();
    const auto command = juce::ModifierKeys::commandModifier;
    const juce::ModifierKeys commandShift (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);

    struct Case { juce::CommandID id; const char* name; const char* description; juce::Array<juce::KeyPress> keys; };
    const Case cases[] {
        { saveId, "Save", "Saves the project", { juce::KeyPress ('s', command, 0) } },
        { saveAsId, "Save As...", "Saves under a new name", { juce::KeyPress ('s', commandShift, 0) } },
        { tabId, "Show 2nd tab", "Show 2nd tab", { juce::KeyPress ('2', command, '2'), juce::KeyPress ('+') } },
        { plainId, "No key", "", {} },
        { laterId, "Added later", "Added later", { juce::KeyPress (juce::KeyPress::F1Key) } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ApplicationCommandInfo info (c.id);
        ASSERT_TRUE (table.fillInfo (c.id, info));
        EXPECT_EQ (info.shortName, c.name);
        EXPECT_EQ (info.description, c.description);
        EXPECT_EQ (info.categoryName, "General");
        EXPECT_EQ (info.flags, 0);
        // Sizes must agree before the loop indexes both arrays. The tab command has two keys to
        // compare; the one without a key has none, so its loop body does not run.
        ASSERT_EQ (info.defaultKeypresses.size(), c.keys.size());
        for (int i = 0; i < c.keys.size(); ++i)
        {
            EXPECT_EQ (info.defaultKeypresses[i], c.keys[i]);
            // KeyPress's == ignores the text character; the digit keys need it.
            EXPECT_EQ (info.defaultKeypresses[i].getTextCharacter(), c.keys[i].getTextCharacter());
        }
    }
}

TEST (CommandTable, LeavesTheInfoOfAnotherCommandAlone)
{
    const auto table = makeCommandTableUnderTest();
    juce::ApplicationCommandInfo info (0x7fff);
    // Every field checked below starts with a recognisable value, apart from the keys, which start
    // empty, so any write by the failed fill would show.
    info.setInfo ("Someone else's", "kept", "Other", juce::ApplicationCommandInfo::isTicked);

    EXPECT_FALSE (table.contains (0x7fff));
    EXPECT_EQ (table.find (0x7fff), nullptr);
    EXPECT_FALSE (table.fillInfo (0x7fff, info));
    EXPECT_EQ (info.shortName, "Someone else's");
    EXPECT_EQ (info.categoryName, "Other");
    EXPECT_EQ (info.flags, juce::ApplicationCommandInfo::isTicked);
    EXPECT_TRUE (info.defaultKeypresses.isEmpty());
}

TEST (CommandTable, ItsKeysReachTheCommandsThroughACommandManager)
{
    const auto table = makeCommandTableUnderTest();
    TableTarget target (table);
    juce::ApplicationCommandManager commands;
    // Registration asks the target for its ids and infos, and the manager enters their default
    // keys in its key mappings. The lookups below depend on this.
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);

    auto& keys = *commands.getKeyMappings();
    EXPECT_EQ (keys.findCommandForKeyPress (CommandTable::commandKey ('s')), saveId);
    EXPECT_EQ (keys.findCommandForKeyPress (CommandTable::commandKey ('s', juce::ModifierKeys::shiftModifier)), saveAsId);
    EXPECT_EQ (keys.findCommandForKeyPress (juce::KeyPress ('+')), tabId);
    EXPECT_EQ (keys.findCommandForKeyPress (juce::KeyPress (juce::KeyPress::F1Key)), laterId);
    EXPECT_EQ (keys.findCommandForKeyPress (juce::KeyPress ('s')), 0);   // without the command modifier: none

    // Passing false runs the command synchronously, so performed can be read on the next line.
    EXPECT_TRUE (commands.invokeDirectly (laterId, false));
    EXPECT_EQ (target.performed, (juce::Array<juce::CommandID> { laterId }));
    // The manager holds a plain pointer to the target, so it is cleared before the locals are
    // destroyed.
    commands.setFirstCommandTarget (nullptr);
}

} // namespace deduvave::test

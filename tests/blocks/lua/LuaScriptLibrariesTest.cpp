// A script from a project file written by hand, as a user gets one from elsewhere: held when
// it opens, it runs with the user's own libraries (files, the clock, a module of the Lua folder)
// once the user trusts the file; and a line typed at the editor's prompt while the script is
// stopped tells the user it was not run, and why.
#include "blocks/lua/LuaFolders.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessorEditor.h"
#include "document/DocumentFixture.h"
#include "document/ScriptTrustFiles.h"
#include "engine/threads/ThreadChecks.h"
#include "engine/events/ValueBuffer.h"
#include "look/LookTestSupport.h"
#include "scripting/lua/RizeviderDir.h"
#include "support/Display.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"

#include <iostream>

namespace deduvave::test::lua_script_libraries_test
{
namespace
{

juce::String librariesProject (const juce::String& script)
{
    return "<FILTERGRAPH>"
         + DocumentFixture::blockFilter (1, "lua1", "LUA Script", "Core")
               .replace ("</FILTER>", "<STATE>" + script_trust::luaState (script, {}) + "</STATE></FILTER>")
         + "</FILTERGRAPH>";
}

/** A document that records the trust question instead of showing it, and a Lua folder of the
    test's own. */
struct LibrariesFixture : DocumentFixture
{
    LibrariesFixture()
    {
        luaFolder.createDirectory();
        RizeviderDir::Instance().setFolder (luaFolder);
        doc->askToTrustScripts = [this] (const juce::String& fileName, std::function<void (bool)> answer)
        {
            asked.add (fileName);
            pendingAnswer = std::move (answer);
        };
    }

    ~LibrariesFixture()
    {
        RizeviderDir::Instance().setFolder (previousLuaFolder);
        luaFolder.deleteRecursively();
    }

    juce::File previousLuaFolder = RizeviderDir::Instance().folder;
    juce::File luaFolder = folder.getChildFile ("LUA");
    juce::StringArray asked;
    std::function<void (bool)> pendingAnswer;
};

TEST (LuaScriptLibraries, AScriptUsingFilesTheClockAndALibraryRunsOnceItsProjectIsTrusted)
{
    LibrariesFixture f;
    ASSERT_TRUE (f.luaFolder.getChildFile ("levels.lua").replaceWithText ("return { ok = 0.375 }\n"));
    const auto stamp = f.folder.getChildFile ("stamp.txt");

    // Written as scripts are written for the program: the file gets the time, and is read back.
    const auto script = "local levels = require 'levels'\n"
                        "local path = [[" + stamp.getFullPathName() + "]]\n"
                        "local out = assert (io.open (path, 'w'))\n"
                        "out:write (os.time ())\n"
                        "out:close ()\n"
                        "local written = tonumber (io.open (path):read ('*a'))\n"
                        "local level = (written ~= nil and written > 1.6e9) and levels.ok or 0\n"
                        "function plugin_processBlock (n) for i = 0, n - 1 do audio_set (0, i, level) end end\n";
    const auto file = f.writeFile ("from elsewhere.ndg", librariesProject (script));
    ASSERT_TRUE (f.open (*f.doc, file).wasOk());

    auto* block = script_trust::firstLuaBlock (*f.doc);
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (f.asked, juce::StringArray ({ "from elsewhere.ndg" }));
    EXPECT_FALSE (block->getLink().isCompiled());
    EXPECT_FALSE (stamp.exists()) << "the held script ran";
    EXPECT_EQ (script_trust::level (*block), 0.0f);

    const auto before = juce::Time::currentTimeMillis() / 1000;
    f.pendingAnswer (true);
    ASSERT_TRUE (block->getLink().isCompiled()) << block->getLink().getLog();
    EXPECT_EQ (block->statusText(), "running");
    EXPECT_EQ (script_trust::level (*block), 0.375f);
    ASSERT_TRUE (stamp.existsAsFile());
    const auto written = stamp.loadFileAsString().getLargeIntValue();
    EXPECT_GE (written, before);
    EXPECT_LE (written, juce::Time::currentTimeMillis() / 1000);
}

// The user's own Lua folder (the setting "luaUserFolder") holds the user's modules: a project's
// script that requires one runs with it once trusted.
TEST (LuaScriptLibraries, AModuleInTheUsersLuaFolderIsFoundByRequire)
{
    LibrariesFixture f;
    const auto mine = f.folder.getChildFile ("my lua");
    ASSERT_TRUE (mine.createDirectory());
    ASSERT_TRUE (mine.getChildFile ("mymodule.lua").replaceWithText ("return { level = 0.625 }\n"));
    f.settings.getUserSettings()->setValue (LuaFolders::userFolderKey, mine.getFullPathName());

    const auto file = f.writeFile ("with a module.ndg", librariesProject (
        "local mine = require 'mymodule'\n"
        "function plugin_processBlock (n) for i = 0, n - 1 do audio_set (0, i, mine.level) end end\n"));
    ASSERT_TRUE (f.open (*f.doc, file).wasOk());
    auto* block = script_trust::firstLuaBlock (*f.doc);
    ASSERT_NE (block, nullptr);
    ASSERT_EQ (f.asked, juce::StringArray ({ "with a module.ndg" }));
    f.pendingAnswer (true);
    ASSERT_TRUE (block->getLink().isCompiled()) << block->getLink().getLog();
    EXPECT_EQ (script_trust::level (*block), 0.625f);
}

// The line is typed into the prompt of the block's editor with the keyboard and sent with
// Return: a held script and a script stopped by its error each run nothing, and the log the
// window shows says so with the reason.
TEST (DesktopLuaScriptLibraries, ALineTypedWhileTheScriptIsStoppedIsToldItWasNotRun)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    LibrariesFixture f;
    const auto file = f.writeFile ("held.ndg", librariesProject ("function plugin_processBlock (n) end\n"));
    ASSERT_TRUE (f.open (*f.doc, file).wasOk());
    auto* block = script_trust::firstLuaBlock (*f.doc);
    ASSERT_NE (block, nullptr);
    ASSERT_FALSE (block->getLink().isCompiled());

    std::unique_ptr<LuaRizeviderJuceAudioProcessorEditor> editor (dynamic_cast<LuaRizeviderJuceAudioProcessorEditor*> (block->createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (60, 60);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& bottom = editor->getWindow().getBottomPane();
    auto& prompt = bottom.getPrompt();
    ASSERT_TRUE (pumpUntil ([&] { return prompt.isShowing(); }));

    struct Case { const char* why; std::function<void()> stop; juce::String reason; };
    const Case cases[] {
        { "held", [] {}, "not running: the project is not trusted on this computer" },
        { "failed", [&] { block->setScript ("function script_init () error ('broken at the start', 0) end"); },
          "error calling script_init() : broken at the start" },
    };
    for (const auto& c : cases)
    {
        c.stop();
        ASSERT_FALSE (block->getLink().isCompiled()) << c.why;

        const juce::String line = "plugin_setParameter (0, 0.875)";
        UserInput::clickCentre (prompt);
        for (const auto character : line)
            UserInput::key (prompt, juce::KeyPress ((int) character, {}, character));
        EXPECT_EQ (prompt.getText(), line) << c.why;
        UserInput::key (prompt, juce::KeyPress (juce::KeyPress::returnKey));

        const auto told = [&]
        {
            const auto shown = juce::StringArray::fromLines (bottom.getLogView().getText());
            return shown.size() >= 2 && shown[shown.size() - 2].endsWith (" > " + line)
                && shown[shown.size() - 1].endsWith (" - " + juce::String (LuaLink::notRunMessage) + c.reason + ")");
        };
        EXPECT_TRUE (pumpUntil (told)) << c.why << "\n" << bottom.getLogView().getText();
        EXPECT_EQ (block->getParameterValue (0), 0.5) << c.why << ": the line ran";
        EXPECT_TRUE (prompt.isEmpty()) << c.why;
    }

    const auto picture = getPictureFolder().getChildFile ("lua_prompt_not_run.png");
    ASSERT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds()), picture));
    std::cout << "[ lua prompt ] " << picture.getFullPathName() << std::endl;
}

} // namespace
} // namespace deduvave::test::lua_script_libraries_test

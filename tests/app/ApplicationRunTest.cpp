#include "app/PluginHostApp.h"
#include "document/DocumentFixture.h"
#include "support/Display.h"
#include "support/BuildFolders.h"

#include <gtest/gtest.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

using namespace deduvave;

namespace
{
/** The built application, started with a temporary home folder so that it reads and
    writes settings of its own. */
struct AppRun
{
    AppRun()
    {
        home.createDirectory();
        settingsFile = home.getChildFile (".config/Deduvave Veduroz/Deduvave Veduroz.settings");
    }

    ~AppRun() { home.deleteRecursively(); }

    /** Runs the program (the application or a script) until it quits by itself; returns its exit code, -1 on a hang.
        The output goes to a file rather than a pipe, so a hung application can never hang the
        test; a hang is reported with the application's stacks (when gdb is there) and killed. */
    int run (const juce::StringArray& arguments, int timeoutMs = 60000)
    {
        const auto outputFile = home.getChildFile ("output.txt");
        const auto pidFile = home.getChildFile ("pid.txt");

        // The shell writes its pid and becomes the application (env and exec keep the pid).
        juce::StringArray command { "/bin/sh", "-c", "echo $$ > \"$0\"; " + shellLimits + "out=\"$1\"; shift; exec \"$@\" > \"$out\" 2>&1",
                                    pidFile.getFullPathName(), outputFile.getFullPathName(),
                                    "/usr/bin/env", "--default-signal=PIPE", "-u", "XDG_CONFIG_HOME" };   // not the tests' SIGPIPE
        for (auto& name : unset)
            command.addArray ({ "-u", name });
        // The device tests share the suite's JACK server; closing a client of that server under
        // heavy load once held an application's exit for over a minute. These runs test the
        // application, so they take the silent device.
        command.addArray ({ "HOME=" + home.getFullPathName(),
                            "JACK_DEFAULT_SERVER=deduvave-no-server-" + juce::Uuid().toString() });
        command.addArray (environment);
        command.add (program.getFullPathName());
        command.addArray (arguments);

        juce::ChildProcess process;
        if (! process.start (command, 0))
            return -2;

        const bool finished = process.waitForProcessToFinish (timeoutMs);
        output = outputFile.loadFileAsString();

        if (! finished)
        {
            const auto pid = pidFile.loadFileAsString().trim();
            output << "\n--- the application hung; its threads:\n" << describeThreads (pid);
            juce::ChildProcess gdb;
            if (pid.isNotEmpty() && gdb.start (juce::StringArray { "gdb", "-batch", "-p", pid, "-ex", "thread apply all bt 30" }))
                output << gdb.readAllProcessOutput();
            process.kill();
            return -1;
        }

        return (int) process.getExitCode();
    }

    /** Each thread's name, state and kernel wait, from /proc: this still answers when the
        process is half gone and a debugger can no longer attach. */
    static juce::String describeThreads (const juce::String& pid)
    {
        juce::String text;
        const juce::File tasks ("/proc/" + pid + "/task");
        for (const auto& task : tasks.findChildFiles (juce::File::findDirectories, false))
        {
            const auto stat = task.getChildFile ("stat").loadFileAsString();
            text << task.getFileName() << " " << task.getChildFile ("comm").loadFileAsString().trim()
                 << " state " << stat.fromLastOccurrenceOf (")", false, false).trim().upToFirstOccurrenceOf (" ", false, false)
                 << " wchan " << task.getChildFile ("wchan").loadFileAsString().trim() << "\n"
                 << task.getChildFile ("stack").loadFileAsString();
        }
        return text;
    }

    void writeSettings (const juce::String& key, const juce::String& value)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (settingsFile, options);
        settings.setValue (key, value);
        ASSERT_TRUE (settings.save());
    }

    juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-home-" + juce::Uuid().toString());
    juce::File app = test::buildFolder().getChildFile ("bin/Deduvave Veduroz");
    juce::File program = app;                 // what run() starts: the application or a script
    juce::StringArray unset;                  // variables taken from its environment
    juce::StringArray environment;            // "NAME=value" set in it
    juce::String shellLimits;                 // "ulimit ...; " the shell sets before it starts the program
    juce::File example = test::buildFolder().getChildFile ("Resources/Examples/Welcome.ndg");
    juce::File settingsFile;
    juce::String output;
};

juce::File script (const char* name)
{
    return test::sourceFolder().getChildFile ("scripts").getChildFile (name);
}

/** Whether the application can be started on an X display; where the run requires a display,
    its absence fails the calling test as hasDisplay() does. */
bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    const bool have = display != nullptr && *display != 0;
    if (! have && deduvave::test::displayIsRequired())
        ADD_FAILURE() << "no X display, though DEDUVAVE_REQUIRE_DISPLAY=1 says the run has one";
    return have;
}
}

TEST (PluginHostApp, FindsTheQuitOption)
{
    EXPECT_EQ (PluginHostApp::findQuitAfterMs ({ "song.ndg", "--quit-after-ms=1500" }), 1500);
    EXPECT_EQ (PluginHostApp::findQuitAfterMs ({ "song.ndg" }), -1);
    EXPECT_EQ (PluginHostApp::findQuitAfterMs ({ "--quit-after-ms=-4" }), 0);
}

TEST (ApplicationRun, RunsTheExampleProjectAndQuitsWithTheSettingsWritten)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    AppRun r;
    ASSERT_TRUE (r.app.existsAsFile()) << r.app.getFullPathName();
    ASSERT_TRUE (r.example.existsAsFile()) << r.example.getFullPathName();

    EXPECT_EQ (r.run ({ r.example.getFullPathName(), "--quit-after-ms=1500" }), 0) << r.output;

    EXPECT_TRUE (r.output.contains ("project \"" + r.example.getFullPathName() + "\"")) << r.output;
    EXPECT_FALSE (r.output.contains (" 0 blocks")) << r.output;
    EXPECT_FALSE (r.output.contains (", 0 audio callbacks")) << r.output;   // the device ran the graph
    EXPECT_FALSE (r.output.contains ("audio device \"none\"")) << r.output;

    ASSERT_TRUE (r.settingsFile.existsAsFile());
    auto settings = juce::parseXML (r.settingsFile);
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (r.settingsFile.loadFileAsString().contains (r.example.getFullPathName())) << "recent projects not written";
}

/** A write to a pipe or socket whose reader is gone raises SIGPIPE; the running program ignores
    it (from its first line on), so such a write fails instead of ending the program. */
TEST (ApplicationRun, ABrokenPipeDoesNotEndTheProgram)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    AppRun r;
    std::atomic<bool> finished { false }, ignoredWhenSent { false };
    std::thread watcher ([&]
    {
        const auto pidFile = r.home.getChildFile ("pid.txt");
        while (! finished)
        {
            const auto pid = pidFile.loadFileAsString().trim();
            const auto status = pid.isNotEmpty() ? juce::File ("/proc/" + pid + "/status").loadFileAsString() : juce::String();
            const auto name = status.fromFirstOccurrenceOf ("Name:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
            const auto ignoredMask = status.fromFirstOccurrenceOf ("SigIgn:", false, false).upToFirstOccurrenceOf ("\n", false, false)
                                         .trim().getHexValue64();
            // The program itself (no longer the shell or env that start it), at work for a while.
            if (name.startsWith ("Deduvave") && r.home.getChildFile ("output.txt").getSize() > 0)
            {
                ignoredWhenSent = (ignoredMask & (juce::int64 (1) << (SIGPIPE - 1))) != 0;
                ::kill (pid.getIntValue(), SIGPIPE);
                return;
            }
            juce::Thread::sleep (5);
        }
    });

    const auto exitCode = r.run ({ r.example.getFullPathName(), "--quit-after-ms=3000" });
    finished = true;
    watcher.join();
    EXPECT_TRUE (ignoredWhenSent) << "SIGPIPE is not ignored";
    EXPECT_EQ (exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains (" audio callbacks; ")) << "the program did not quit by itself:\n" << r.output;
}

TEST (ApplicationRun, StartsQuietlyWithoutAJackServerAndNamesItsDeviceInOneLine)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    AppRun r;   // its JACK_DEFAULT_SERVER names a server that does not run
    ASSERT_EQ (r.run ({ r.example.getFullPathName(), "--quit-after-ms=1500" }), 0) << r.output;

    juce::StringArray deviceLines, jackLines;
    for (auto& line : juce::StringArray::fromLines (r.output))
    {
        if (line.startsWith ("Audio device: "))
            deviceLines.add (line);
        else if (line.containsIgnoreCase ("jack") || line.contains ("Cannot connect to server"))
            jackLines.add (line);
    }

    EXPECT_TRUE (jackLines.isEmpty()) << r.output;
    ASSERT_EQ (deviceLines.size(), 1) << r.output;

    // The device it names is the one the run used (the report at quit names it too).
    const auto used = r.output.fromFirstOccurrenceOf ("audio device \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    ASSERT_TRUE (used.isNotEmpty() && used != "none") << r.output;
    EXPECT_TRUE (deviceLines[0].startsWith ("Audio device: \"" + used + "\" (")) << r.output;
    EXPECT_TRUE (deviceLines[0].endsWith (" samples")) << r.output;
}

TEST (ApplicationRun, APluginOutsideTheStandardFoldersIsLeftOutAndReported)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    AppRun r;
    const auto evil = "<FILTER uid=\"50\" uuid=\"evil\"><PLUGIN name=\"Evil\" format=\"VST3\" category=\"Fx\" "
                      "file=\"" + r.home.getChildFile ("evil.vst3").getFullPathName() + "\" uid=\"1\"/></FILTER>";
    const auto project = r.home.getChildFile ("mixed.ndg");
    ASSERT_TRUE (project.replaceWithText (r.example.loadFileAsString().replace ("</FILTERGRAPH>", evil + "</FILTERGRAPH>")));
    ASSERT_TRUE (project.loadFileAsString().contains ("evil.vst3"));

    EXPECT_EQ (r.run ({ project.getFullPathName(), "--quit-after-ms=1000" }), 0) << r.output;
    EXPECT_TRUE (r.output.contains ("9 blocks")) << r.output;
    EXPECT_TRUE (r.output.contains ("1 left out")) << r.output;
}

TEST (ApplicationRun, EditorWindowsSavedOpenReopenWithTheProjectAndCloseAtQuit)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    // The channel filter's own editor and its bus layout window were open when the project was
    // saved; the MIDI input's window was too, but a device node opens no editor window.
    AppRun r;
    auto text = r.example.loadFileAsString();
    const juce::String filter ("displayName=\"Channel filter\" uid=\"2\"");
    const juce::String input ("uuid=\"9dc4894fb25b4bb193ee5d8736b0ce1a\"");
    ASSERT_TRUE (text.contains (filter) && text.contains (input));
    text = text.replace (filter, filter + " uiopen_Normal=\"1\" uiLastX_Normal=\"50\" uiLastY_Normal=\"60\" uiopen_IO=\"1\"")
               .replace (input, input + " uiopen_Normal=\"1\"");
    const auto project = r.home.getChildFile ("windows.ndg");
    ASSERT_TRUE (project.replaceWithText (text));

    EXPECT_EQ (r.run ({ project.getFullPathName(), "--quit-after-ms=1500" }), 0) << r.output;
    EXPECT_TRUE (r.output.contains ("; 2 editor windows open")) << r.output;
}

TEST (ApplicationRun, StartupProjectFallsBackByTheRule)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    AppRun r;
    r.writeSettings ("recentFilterGraphFiles", r.example.getFullPathName());
    EXPECT_EQ (r.run ({ r.home.getChildFile ("missing.ndg").getFullPathName(), "--quit-after-ms=1000" }), 0) << r.output;
    EXPECT_TRUE (r.output.contains ("project \"" + r.example.getFullPathName() + "\"")) << r.output;

    // A template named in the settings wins and opens untitled: the recent list then
    // starts with an empty entry.
    AppRun templated;
    templated.writeSettings ("templateFile", templated.example.getFullPathName());
    EXPECT_EQ (templated.run ({ templated.home.getChildFile ("missing.ndg").getFullPathName(), "--quit-after-ms=500" }), 0)
        << templated.output;
    EXPECT_TRUE (templated.output.contains ("project \"" + templated.example.getFullPathName() + "\"")) << templated.output;
    auto written = juce::parseXML (templated.settingsFile);
    ASSERT_NE (written, nullptr);
    juce::String recent;
    for (auto* value : written->getChildIterator())
        if (value->getStringAttribute ("name") == "recentFilterGraphFiles")
            recent = value->getStringAttribute ("val");
    EXPECT_TRUE (recent.startsWith ("\n")) << recent;

    AppRun nothing;
    EXPECT_EQ (nothing.run ({ nothing.home.getChildFile ("missing.ndg").getFullPathName(), "--quit-after-ms=500" }), 0)
        << nothing.output;
    EXPECT_TRUE (nothing.output.contains ("project \"none\"")) << nothing.output;
}

TEST (ApplicationRun, WithoutADisplayItSaysSoInOneLineAndExitsNonZero)
{
    // The script says it before installing or building anything (no line of theirs comes
    // first), so it answers at once.
    struct Case { const char* name; bool viaScript; juce::StringArray unset, environment; };
    const Case cases[] {
        { "no DISPLAY", false, { "DISPLAY" }, {} },
        { "DISPLAY naming no server", false, {}, { "DISPLAY=:4093" } },
        { "scripts/run, no DISPLAY", true, { "DISPLAY" }, {} },
        { "scripts/run, DISPLAY naming no server", true, {}, { "DISPLAY=:4093" } },
    };

    for (const auto& c : cases)
    {
        AppRun r;
        ASSERT_TRUE (r.app.existsAsFile());
        r.unset = c.unset;
        r.environment = c.environment;
        if (c.viaScript)
            r.program = script ("run");

        EXPECT_EQ (r.run ({ "--quit-after-ms=500" }, 30000), 1) << c.name << "\n" << r.output;
        auto lines = juce::StringArray::fromLines (r.output.trim());
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith ("JUCE v"))   // JUCE's own banner in debug builds
                lines.remove (i);
        r.output = lines.joinIntoString ("\n");
        EXPECT_EQ (lines.size(), 1) << c.name << "\n" << r.output;
        EXPECT_TRUE (r.output.startsWith ("Deduvave Veduroz needs a display")) << c.name << "\n" << r.output;
        EXPECT_TRUE (r.output.contains ("xvfb-run -a scripts/run")) << c.name << "\n" << r.output;
        EXPECT_FALSE (r.settingsFile.exists()) << c.name;
    }
}

TEST (ApplicationRun, TheStartScriptOpensTheExampleUnlessAProjectIsNamed)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    AppRun options;
    options.program = script ("start");
    options.environment = { "BUILD_DIR=" + test::buildFolder().getFullPathName() };
    EXPECT_EQ (options.run ({ "--quit-after-ms=500" }), 0) << options.output;
    EXPECT_TRUE (options.output.contains ("project \"" + options.example.getFullPathName() + "\"")) << options.output;

    AppRun named;
    named.program = script ("start");
    named.environment = options.environment;
    const auto project = named.home.getChildFile ("mine.ndg");
    ASSERT_TRUE (named.example.copyFileTo (project));
    EXPECT_EQ (named.run ({ "--quit-after-ms=500", project.getFullPathName() }), 0) << named.output;
    EXPECT_TRUE (named.output.contains ("project \"" + project.getFullPathName() + "\"")) << named.output;
}

TEST (ApplicationRun, FirstStartShowsItsProgressInOrderAndWritesTheDefaults)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    AppRun r;
    EXPECT_EQ (r.run ({ r.example.getFullPathName(), "--quit-after-ms=2000" }), 0) << r.output;
    EXPECT_TRUE (r.output.contains ("Start-up lines: Initialising Deduvave Veduroz v1.5.3 | Configuring audio/MIDI engine... | "
                                    "Creating objects... | Loading plugins... | Setting global properties... | "
                                    "Loading plugin thumbs... | Loading last project... | Done\n")) << r.output;
    EXPECT_FALSE (r.output.contains ("first audio callback after never")) << r.output;
    EXPECT_FALSE (r.output.contains ("project running after never")) << r.output;
    EXPECT_FALSE (r.output.contains ("Thread check failed")) << "the steps' threads reach the splash only through the message thread\n" << r.output;
    // The main window and the splash (still up for its ten seconds), nothing hidden left behind.
    EXPECT_TRUE (r.output.contains ("\nIdle: 2 windows on the desktop, none hidden; ")) << r.output;

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile written (r.settingsFile, options);
    auto theme = written.getXmlValue ("customTheme");
    ASSERT_NE (theme, nullptr);
    EXPECT_EQ (theme->getTagName(), "themeColours");
    EXPECT_EQ (theme->getStringAttribute ("menuBackground"), "0xff555555");
    auto syntax = written.getXmlValue ("exprSyntax");
    ASSERT_NE (syntax, nullptr);
    EXPECT_EQ (syntax->getTagName(), "tokenColours");
    EXPECT_EQ (syntax->getNumAttributes(), 13);
    EXPECT_EQ (syntax->getStringAttribute ("Float"), "0xff885500");
    EXPECT_EQ (syntax->getStringAttribute ("Error"), "0xFFE60000");

    // What the user changed there stays.
    AppRun again;
    again.writeSettings ("exprSyntax", "<tokenColours Error=\"0xff123456\"/>");
    EXPECT_EQ (again.run ({ "--quit-after-ms=500" }), 0) << again.output;
    juce::PropertiesFile kept (again.settingsFile, options);
    ASSERT_NE (kept.getXmlValue ("exprSyntax"), nullptr);
    EXPECT_EQ (kept.getXmlValue ("exprSyntax")->getStringAttribute ("Error"), "0xff123456");
    EXPECT_EQ (kept.getXmlValue ("exprSyntax")->getNumAttributes(), 1);
    EXPECT_NE (kept.getXmlValue ("customTheme"), nullptr);
}

TEST (ApplicationRun, TheKnownPluginsComeBackReconciledAndTheBlocksGetThumbnails)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    // A list as an earlier run stored it, written by hand: a scanned plug-in, a block type the
    // catalogue no longer has and an entry without a name.
    AppRun r;
    r.writeSettings ("pluginList",
                     "<KNOWNPLUGINS>"
                     "<PLUGIN name=\"Compressor Nine\" descriptiveName=\"Compressor Nine\" format=\"VST3\" category=\"Fx\" "
                     "manufacturer=\"Someone\" version=\"1.0\" file=\"/usr/lib/vst3/CompressorNine.vst3\" uniqueId=\"1a2b\" "
                     "isInstrument=\"0\" numInputs=\"2\" numOutputs=\"2\" isShell=\"0\" uid=\"1a2b\"/>"
                     "<PLUGIN name=\"Gone Block\" format=\"Internal\" category=\"Core\" manufacturer=\"Deduvave\" "
                     "version=\"1\" file=\"Gone Block\" uniqueId=\"5\" isInstrument=\"0\" uid=\"5\"/>"
                     "<PLUGIN name=\"\" format=\"VST3\" category=\"Fx\" file=\"/usr/lib/vst3/Nameless.vst3\" uniqueId=\"6\" uid=\"6\"/>"
                     "</KNOWNPLUGINS>");
    EXPECT_EQ (r.run ({ r.example.getFullPathName(), "--quit-after-ms=2500" }), 0) << r.output;

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile written (r.settingsFile, options);
    const auto list = written.getXmlValue ("pluginList");
    ASSERT_NE (list, nullptr);
    juce::StringArray names, formats;
    for (auto* plugin : list->getChildWithTagNameIterator ("PLUGIN"))
    {
        names.add (plugin->getStringAttribute ("name"));
        formats.add (plugin->getStringAttribute ("format"));
    }
    EXPECT_TRUE (names.contains ("Compressor Nine")) << "the scanned plug-in was lost";
    EXPECT_FALSE (names.contains ("Gone Block"));
    EXPECT_FALSE (names.contains (""));
    EXPECT_TRUE (names.contains ("Knob") && formats.contains ("Internal")) << "the catalogue's blocks join the list";
    EXPECT_TRUE (formats.contains ("I/O")) << "the device types join the list";

    // The blocks new to the list got their thumbnails in the data folder.
    const auto thumbnails = r.settingsFile.getParentDirectory().getChildFile ("Deduvave Veduroz")
                                .findChildFiles (juce::File::findFiles, false, "com.deduvave.veduroz.Internal-*.jpg");
    EXPECT_GT (thumbnails.size(), 0);
}

TEST (ApplicationRun, TheBlockPickerShowsAtStartUnlessTheUserClosedIt)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    for (const bool closedLastTime : { false, true })
    {
        AppRun r;
        if (closedLastTime)
            r.writeSettings ("isRightPanelVisible", "0");
        EXPECT_EQ (r.run ({ r.example.getFullPathName(), "--quit-after-ms=1500" }), 0) << r.output;
        juce::PropertiesFile written (r.settingsFile, options);
        ASSERT_TRUE (written.containsKey ("isRightPanelVisible")) << closedLastTime;
        EXPECT_EQ (written.getBoolValue ("isRightPanelVisible"), ! closedLastTime);
    }
}

// Projects a user may be sent that once froze the audio, aborted the program as it opened them
// or took the machine's memory: under an address-space cap the program opens each (or refuses one
// that needs more memory than there is), its audio callbacks keep coming, and it quits by itself.
namespace hostile_projects
{
juce::String many (int count, const std::function<juce::String (int uid)>& block)
{
    juce::String text ("<FILTERGRAPH processingEnabled=\"1\">");
    for (int uid = 1; uid <= count; ++uid)
        text << block (uid);
    return text + "</FILTERGRAPH>";
}

juce::String filter (int uid, const char* type, const char* category, const juce::String& stateXml, const juce::String& place = {})
{
    return test::DocumentFixture::blockFilter (uid, "u" + juce::String (uid), type, category, stateXml).replace ("<FILTER ", "<FILTER " + place + " ");
}

juce::String script (int uid, const juce::String& text)
{
    return filter (uid, "Script", "Events", "<PLUGINSETTINGSScript expressionText=\"" + text + "\"/>");
}

juce::File fixtureFile (const char* name)
{
    return test::sourceFolder().getChildFile ("tests/fixtures").getChildFile (name);
}

juce::String fixture (const char* name)
{
    return fixtureFile (name).loadFileAsString();
}

/** Runs the program on the project under an address-space cap of `capKb` for 3 s after it
    opened it. */
void runsAndPlays (const juce::String& project, int capKb, bool mayBeRefused)
{
    AppRun r;
    r.shellLimits = "ulimit -v " + juce::String (capKb) + "; ";
    const auto file = r.home.getChildFile ("hostile.ndg");
    ASSERT_TRUE (file.replaceWithText (project));

    EXPECT_EQ (r.run ({ file.getFullPathName(), "--quit-after-ms=3000" }, 280000), 0) << r.output;

    const auto after = [&r] (const char* words, const char* unit)
    {
        return r.output.fromFirstOccurrenceOf (words, false, false).upToFirstOccurrenceOf (unit, false, false).trim();
    };
    const auto refused = r.output.contains (juce::String ("Open: ") + GraphHolderDocument::needsMoreMemoryText);
    EXPECT_TRUE (mayBeRefused || ! refused) << r.output;

    // The callbacks from the first to the quit, 3 s after the open: at least half of what the
    // device's rate and block size give in that time. The open ended after the last start-up
    // line, or when the project was seen running (a loaded machine may take longer to compile a
    // thousand scripts' graph than the 3 s).
    const auto callbacks = after ("wires; audio device \"", " audio callbacks").fromLastOccurrenceOf ("\", ", false, false).getIntValue();
    const auto rate = after ("Audio device: ", " Hz").fromLastOccurrenceOf (", ", false, false).getDoubleValue();
    const auto blockSize = after (" Hz, ", " samples").getDoubleValue();
    const auto first = after ("first audio callback after ", " ms").getDoubleValue();
    const auto running = after ("project running after ", " ms").getDoubleValue();
    const auto opened = running > 0.0 ? running
                                      : after ("Start-up lines written at (ms): ", "\n").fromLastOccurrenceOf (", ", false, false).getDoubleValue();
    EXPECT_TRUE (refused || r.output.contains ("hostile.ndg\", ")) << r.output;
    ASSERT_GT (rate, 0.0) << r.output;
    ASSERT_GT (blockSize, 0.0) << r.output;
    ASSERT_GT (opened, 0.0) << r.output;
    const auto expected = (opened + 3000.0 - first) / 1000.0 * rate / blockSize;
    EXPECT_GE (callbacks, expected / 2) << r.output;
}

constexpr int sixGigabytes = 6 * 1024 * 1024;
}

TEST (ApplicationRun, HostileScriptsAndPlacesOpenAndPlayUnderASixGigabyteCap)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    using namespace hostile_projects;
    struct Case { const char* name; juce::String project; };
    const Case cases[] {
        { "nested loops in an Expression", fixture ("hang-audio-thread-expression-nested-loops-app.ndg") },
        { "a text doubling on the audio thread", fixture ("oom-audio-thread-expression-string-doubling-app.ndg") },
        { "a script vector of two billion numbers", fixture ("abort-at-load-script-vector-2e9.ndg") },
        { "blocks at the largest coordinates, wired", many (3, [] (int uid)
          {
              const juce::String places[] { "xAsInt=\"2147483647\" yAsInt=\"0\"", "xAsInt=\"0\" yAsInt=\"2147483647\"",
                                            "xAsInt=\"-2147483648\" yAsInt=\"-2147483648\"" };
              return filter (uid, "Constant", "Events", {}, places[uid - 1])
                   + (uid > 1 ? "<CONNECTION srcFilter=\"" + juce::String (uid - 1) + "\" srcChannel=\"8192\" dstFilter=\"" + juce::String (uid)
                                + "\" dstChannel=\"8192\"/>" : juce::String());
          }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        runsAndPlays (c.project, sixGigabytes, false);
    }
}

TEST (ApplicationRun, AThousandScriptBlocksOpenAndPlayUnderASixGigabyteCap)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    using namespace hostile_projects;
    runsAndPlays (many (1000, [] (int uid) { return script (uid, "sendval(in1 * 2)"); }), sixGigabytes, false);
}

TEST (ApplicationRun, AThousandSamplersOpenAndPlayUnderASixGigabyteCap)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    using namespace hostile_projects;
    runsAndPlays (many (1000, [] (int uid) { return filter (uid, "Sampler", "Audio", {}); }), sixGigabytes, false);
}

// Ten thousand blocks of every type. Under this cap the blocks fit, and what follows them did
// not: the canvas, and the first render sequence preparing every block, once ran out inside a
// destructor and ended the program. The whole open is refused now, or opens; the program plays on.
TEST (ApplicationRun, AnOpenThatRunsShortAfterItsBlocksAreMadeIsRefusedAndThePlayingGoesOn)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    juce::FileInputStream packed (hostile_projects::fixtureFile ("abort-oom-after-open-10k-blocks.ndg.gz"));
    ASSERT_TRUE (packed.openedOk());
    juce::GZIPDecompressorInputStream unpacked (&packed, false, juce::GZIPDecompressorInputStream::gzipFormat);
    juce::MemoryOutputStream project;
    project.writeFromInputStream (unpacked, -1);
    ASSERT_GT (project.getDataSize(), (size_t) 1 << 20);

    hostile_projects::runsAndPlays (project.toString(), 1700 * 1024, true);
}

// 500 Scripts that each name raw would take 4 GB: under a cap of 3 GB some go without theirs,
// or the open stops with its message; either way the program plays on.
TEST (ApplicationRun, ScriptsNeedingMoreMemoryThanTheCapOpenOrAreRefusedAndThePlayingGoesOn)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to start the application";

    using namespace hostile_projects;
    const auto project = many (500, [] (int uid) { return script (uid, "raw[" + juce::String (uid) + "] := in1"); });

    // Under either cap the program once took the last of its address space, and died in
    // whatever asked for memory next: the painting, another thread.
    for (const int capKb : { 3 * 1024 * 1024, 2900 * 1024 })
    {
        SCOPED_TRACE (capKb);
        runsAndPlays (project, capKb, true);
    }
}

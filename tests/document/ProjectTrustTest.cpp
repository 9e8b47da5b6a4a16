// Lua scripts of a project opened from elsewhere wait for the user: the blocks keep their
// scripts and saved data and say they are not running; the user is asked once; a trusted or
// saved-here file runs its scripts when it opens again, until its content changes.

#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "document/DocumentFixture.h"
#include "document/ScriptTrustFiles.h"
#include "document/ProjectTrust.h"
#include "formats/FileLimits.h"
#include "engine/threads/ThreadChecks.h"
#include "engine/events/ValueBuffer.h"
#include "support/FileSizeLimit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

using namespace deduvave;
using namespace deduvave::test;

namespace
{
/** Whether the file is trusted as it is now, judged as an open judges it: by the bytes read
    from it as a project is read (none from what is no regular file). */
bool trustedNow (juce::PropertySet* settings, const juce::File& file)
{
    juce::MemoryBlock bytes;
    [[maybe_unused]] const auto read = FileLimits::read (file, FileLimits::Kind::project, bytes);
    return ProjectTrust (settings).isTrusted (file, bytes);
}

const char* const trustScript = "local kept = ''\n"
                                "function script_loadData (text) kept = text end\n"
                                "function script_saveData () return kept end\n"
                                "function plugin_processBlock (n) for i = 0, n - 1 do audio_set (0, i, 0.25) end end\n";

juce::String trustTestProject (const char* data = "from elsewhere", const char* script = trustScript)
{
    return "<FILTERGRAPH>"
         + DocumentFixture::blockFilter (1, "lua1", "LUA Script", "Core").replace ("</FILTER>", "<STATE>" + script_trust::luaState (script, data) + "</STATE></FILTER>")
         + "</FILTERGRAPH>";
}

struct TrustFixture : DocumentFixture
{
    TrustFixture()
    {
        doc->askToTrustScripts = [this] (const juce::String& fileName, std::function<void (bool)> answer)
        {
            asked.add (fileName);
            pendingAnswer = std::move (answer);
        };
    }

    juce::StringArray asked;
    std::function<void (bool)> pendingAnswer;
};
}

TEST (ProjectTrust, AForeignProjectHoldsItsScriptsUntilTheUserTrustsIt)
{
    TrustFixture f;
    const auto file = f.writeFile ("foreign.ndg", trustTestProject());
    ASSERT_TRUE (f.open (*f.doc, file).wasOk());

    auto* block = script_trust::firstLuaBlock (*f.doc);
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->getLink().getCode(), trustScript);
    EXPECT_FALSE (block->getLink().isCompiled());
    EXPECT_TRUE (block->statusText().startsWith ("not running")) << block->statusText();
    EXPECT_EQ (script_trust::level (*block), 0.0f);    // passes through: the script does not run
    EXPECT_EQ (f.asked, juce::StringArray ({ "foreign.ndg" }));

    // Saving while it holds does not make the file trusted; the saved data stays with the block.
    ASSERT_TRUE (f.doc->saveDocument (file).wasOk());
    EXPECT_FALSE (trustedNow (f.settings.getUserSettings(), file));
    juce::MemoryBlock state;
    block->getStateInformation (state);
    EXPECT_NE (std::string (static_cast<const char*> (state.getData()), state.getSize()).find ("from elsewhere"), std::string::npos);

    f.pendingAnswer (true);
    EXPECT_TRUE (block->getLink().isCompiled()) << block->getLink().getLog();
    EXPECT_EQ (block->statusText(), "running");
    EXPECT_EQ (block->getLink().callSaveData(), "from elsewhere");
    EXPECT_EQ (script_trust::level (*block), 0.25f);
    EXPECT_TRUE (trustedNow (f.settings.getUserSettings(), file));

    // Trusted now: it opens running and nobody is asked.
    auto again = f.makeDocument();
    juce::StringArray askedAgain;
    again->askToTrustScripts = [&] (const juce::String& name, std::function<void (bool)>) { askedAgain.add (name); };
    ASSERT_TRUE (f.open (*again, file).wasOk());
    ASSERT_NE (script_trust::firstLuaBlock (*again), nullptr);
    EXPECT_TRUE (script_trust::firstLuaBlock (*again)->getLink().isCompiled());
    EXPECT_TRUE (askedAgain.isEmpty());
}

TEST (ProjectTrust, RefusedChangedAndSavedHereFiles)
{
    TrustFixture f;
    const auto file = f.writeFile ("foreign.ndg", trustTestProject());
    ASSERT_TRUE (f.open (*f.doc, file).wasOk());
    f.pendingAnswer (false);
    auto* block = script_trust::firstLuaBlock (*f.doc);
    ASSERT_NE (block, nullptr);
    EXPECT_FALSE (block->getLink().isCompiled());
    EXPECT_TRUE (block->isScriptHeld());

    // The user compiles it by hand: that block runs.
    EXPECT_TRUE (block->setScript (block->getLink().getCode()));
    EXPECT_FALSE (block->isScriptHeld());

    // A trusted file changed afterwards is foreign again: a script of it nobody ran here is held
    // (the one the user compiled runs wherever it comes from).
    const auto otherScript = juce::String (trustScript).replace ("0.25", "0.375");
    ASSERT_TRUE (ProjectTrust (f.settings.getUserSettings()).trust (file));
    file.replaceWithText (trustTestProject ("changed", otherScript.toRawUTF8()));
    f.asked.clear();
    ASSERT_TRUE (f.open (*f.doc, file).wasOk());
    EXPECT_EQ (f.asked.size(), 1);
    ASSERT_NE (script_trust::firstLuaBlock (*f.doc), nullptr);
    EXPECT_FALSE (script_trust::firstLuaBlock (*f.doc)->getLink().isCompiled());

    // An answer that arrives after another project opened is dropped.
    auto lateAnswer = f.pendingAnswer;
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("other.ndg", trustTestProject ("other", otherScript.toRawUTF8()))).wasOk());
    lateAnswer (true);
    ASSERT_NE (script_trust::firstLuaBlock (*f.doc), nullptr);
    EXPECT_FALSE (script_trust::firstLuaBlock (*f.doc)->getLink().isCompiled());

    // A block made in a new project, saved here: the file opens with its script running.
    f.doc->startNewProject();
    const auto element = juce::parseXML (trustTestProject());
    ASSERT_NE (f.doc->createNodeFromXmlForNode (*element->getFirstChildElement(), false, false, {}), nullptr);
    ASSERT_TRUE (script_trust::firstLuaBlock (*f.doc)->getLink().isCompiled());
    const auto saved = f.folder.getChildFile ("made here.ndg");
    ASSERT_TRUE (f.doc->saveDocument (saved).wasOk());
    f.asked.clear();
    auto reopened = f.makeDocument();
    reopened->askToTrustScripts = f.doc->askToTrustScripts;
    ASSERT_TRUE (f.open (*reopened, saved).wasOk());
    EXPECT_TRUE (f.asked.isEmpty());
    ASSERT_NE (script_trust::firstLuaBlock (*reopened), nullptr);
    EXPECT_TRUE (script_trust::firstLuaBlock (*reopened)->getLink().isCompiled());
}

TEST (ProjectTrust, TheListKeepsOneEntryPerPathAndSurvivesDamage)
{
    TrustFixture f;
    auto* settings = f.settings.getUserSettings();
    const auto a = f.writeFile ("a.ndg", "<FILTERGRAPH/>");
    ProjectTrust trust (settings);
    EXPECT_FALSE (trustedNow (settings, a));
    EXPECT_TRUE (trust.trust (a));
    EXPECT_TRUE (trust.trust (a));
    EXPECT_EQ (settings->getXmlValue (ProjectTrust::settingsKey)->getNumChildElements(), 1);
    EXPECT_EQ (ProjectTrust::contentHash (a).length(), 64);
    EXPECT_FALSE (trust.trust (f.folder.getChildFile ("missing.ndg")));

    settings->setValue (ProjectTrust::settingsKey, "not xml <");
    EXPECT_FALSE (trustedNow (settings, a));
    EXPECT_TRUE (trust.trust (a));
    EXPECT_TRUE (trustedNow (settings, a));
}

TEST (ProjectTrust, AFileIsTrustedByTheBytesReadFromIt)
{
    // The open looks at the bytes it parses: trusted only when they are the ones remembered.
    TrustFixture f;
    ProjectTrust trust (f.settings.getUserSettings());
    const auto file = f.writeFile ("bytes.ndg", trustTestProject());
    ASSERT_TRUE (trust.trust (file));

    juce::MemoryBlock same, changed, empty;
    ASSERT_TRUE (file.loadFileAsData (same));
    changed = same;
    static_cast<char*> (changed.getData())[changed.getSize() - 2] ^= 1;

    EXPECT_TRUE (trust.isTrusted (file, same));
    EXPECT_EQ (ProjectTrust::contentHash (same), ProjectTrust::contentHash (file));
    EXPECT_FALSE (trust.isTrusted (file, changed));
    EXPECT_FALSE (trust.isTrusted (file, empty));
    EXPECT_FALSE (trust.isTrusted (f.folder.getChildFile ("elsewhere.ndg"), same));   // by path and content

    // A file read in many pieces is hashed whole, each byte once.
    const auto large = f.writeFile ("large.ndg", trustTestProject().replace ("</FILTERGRAPH>", juce::String::repeatedString ("<!-- more -->", 30000) + "</FILTERGRAPH>"));
    juce::MemoryBlock largeBytes;
    ASSERT_TRUE (large.loadFileAsData (largeBytes));
    ASSERT_GT (largeBytes.getSize(), 4 * FileLimits::readPieceBytes);
    EXPECT_EQ (ProjectTrust::contentHash (large), ProjectTrust::contentHash (largeBytes));
}

TEST (ProjectTrust, AFileThatIsRefusedLeavesTheOpenProjectTrustedAndAPipeIsNeverWaitedOn)
{
    TrustFixture f;
    auto* settings = f.settings.getUserSettings();
    const auto song = f.writeFile ("song.ndg", trustTestProject ("ours"));
    ASSERT_TRUE (ProjectTrust (settings).trust (song));
    ASSERT_TRUE (f.open (*f.doc, song).wasOk());
    ASSERT_TRUE (f.doc->areScriptsTrusted());

    // Paths once trusted that are now a pipe or a link to a device; and a file that is no project.
    const auto trustedThenReplaced = [&] (const char* name)
    {
        const auto file = f.writeFile (name, trustTestProject());
        EXPECT_TRUE (ProjectTrust (settings).trust (file));
        EXPECT_TRUE (file.deleteFile());
        return file;
    };
    const auto pipe = trustedThenReplaced ("pipe.ndg");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = trustedThenReplaced ("zero.ndg");
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);

    // The hash is taken as a project is read: refused at once, never waited on. A hash stuck
    // on the pipe is let go by a writer, so the test fails rather than hangs.
    auto hash = std::async (std::launch::async, [&] { return ProjectTrust::contentHash (pipe); });
    const auto answered = hash.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    if (! answered)
        if (const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
            ::close (writer);
    ASSERT_TRUE (answered) << "the hash waited on the pipe";
    EXPECT_EQ (hash.get(), "");
    EXPECT_EQ (ProjectTrust::contentHash (zero), "");
    EXPECT_FALSE (trustedNow (settings, pipe));
    EXPECT_FALSE (ProjectTrust (settings).trust (zero));

    // A refused file once set whether the project still open may run its scripts: a preset
    // recalled after it then held the scripts of the user's own project.
    for (const auto& refused : { pipe, zero, f.writeFile ("broken.ndg", "<FILTERGRAPH><FILTER") })
    {
        EXPECT_TRUE (f.open (*f.doc, refused).failed()) << refused.getFileName();
        EXPECT_TRUE (f.doc->areScriptsTrusted()) << refused.getFileName();
        ASSERT_NE (script_trust::firstLuaBlock (*f.doc), nullptr);
        EXPECT_TRUE (script_trust::firstLuaBlock (*f.doc)->getLink().isCompiled());
    }
    EXPECT_TRUE (f.asked.isEmpty());
}

TEST (ProjectTrust, AnUndoInAForeignProjectKeepsTheUsersOwnScriptsRunningAndTheForeignOnesHeld)
{
    // A script no other test runs: what ran here is remembered for the whole program run.
    const auto foreignScript = juce::String (trustScript).replace ("0.25", "0.125");
    TrustFixture f;
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("foreign.ndg", trustTestProject ("x", foreignScript.toRawUTF8()))).wasOk());
    auto* foreign = script_trust::firstLuaBlock (*f.doc);
    ASSERT_NE (foreign, nullptr);
    ASSERT_FALSE (foreign->getLink().isCompiled());

    // The user adds a script block of their own and compiles a script of their own in it.
    NodeID added;
    juce::String error;
    ASSERT_TRUE (f.doc->addFilterCallback (std::make_unique<LuaRizeviderJuceAudioProcessor>(), error, { 300, 10 }, added)) << error;
    auto* own = dynamic_cast<LuaRizeviderJuceAudioProcessor*> (f.doc->getGraph().getNodeForId (added)->getProcessor());
    ASSERT_NE (own, nullptr);
    const juce::String ownScript = juce::String (trustScript).replace ("0.25", "0.5");
    ASSERT_TRUE (own->setScript (ownScript)) << own->getLink().getLog();

    // An undo restores both blocks from a snapshot of the document.
    const auto snapshot = f.doc->createXml();
    f.doc->restoreFromXmlPreserving (*snapshot, {});

    own = dynamic_cast<LuaRizeviderJuceAudioProcessor*> (f.doc->getGraph().getNodeForId (added)->getProcessor());
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (own->getLink().getCode(), ownScript);
    EXPECT_TRUE (own->getLink().isCompiled()) << own->statusText();
    EXPECT_EQ (script_trust::level (*own), 0.5f);

    foreign = nullptr;
    for (auto* node : f.doc->getGraph().getNodes())
        if (auto* lua = dynamic_cast<LuaRizeviderJuceAudioProcessor*> (node->getProcessor()); lua != nullptr && node->nodeID != added)
            foreign = lua;
    ASSERT_NE (foreign, nullptr);
    EXPECT_FALSE (foreign->getLink().isCompiled());
    EXPECT_TRUE (foreign->statusText().startsWith ("not running")) << foreign->statusText();
}

TEST (ProjectTrust, ASaveIsRememberedByTheBytesItWroteAndAFailedSaveByNone)
{
    // The hash is taken as the file is written, not read back: it is the hash of the file, here
    // of a project long enough to be written in many pieces.
    TrustFixture f;
    auto* settings = f.settings.getUserSettings();
    juce::String many ("<FILTERGRAPH>");
    for (int i = 1; i <= 1000; ++i)
        many << f.fakeFilter ("A", i, juce::String::toHexString (0x5000 + i).paddedLeft ('0', 32));
    many << "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("many.ndg", many)).wasOk());

    const auto saved = f.folder.getChildFile ("saved.ndg");
    ASSERT_TRUE (f.doc->saveDocument (saved).wasOk());
    EXPECT_GT (saved.getSize(), 300000);
    EXPECT_EQ (ProjectTrust (settings).trustedHash (saved), ProjectTrust::contentHash (saved));
    EXPECT_TRUE (trustedNow (settings, saved));

    // A save that fails part-way (a file size limit, as a full disk) leaves the old file, trusts
    // nothing new and keeps what was trusted of the old file. (A large piece written in part
    // was once taken for a whole save: the project was replaced by its first 100,000 bytes.)
    const auto old = f.writeFile ("old.ndg", "<FILTERGRAPH/>");
    ASSERT_TRUE (ProjectTrust (settings).trust (old));
    const auto oldHash = ProjectTrust (settings).trustedHash (old);

    auto limit = std::make_unique<FileSizeLimit> (100000);
    ASSERT_TRUE (limit->isApplied());

    const auto failed = f.doc->saveDocument (old);
    const auto failedNew = f.doc->saveDocument (f.folder.getChildFile ("new.ndg"));

    limit.reset();

    EXPECT_TRUE (failed.failed());
    EXPECT_TRUE (failedNew.failed());
    EXPECT_EQ (ProjectTrust (settings).trustedHash (old), oldHash);
    EXPECT_EQ (ProjectTrust (settings).trustedHash (f.folder.getChildFile ("new.ndg")), "");
    EXPECT_TRUE (trustedNow (settings, old));
    EXPECT_EQ (old.loadFileAsString(), "<FILTERGRAPH/>");
}

TEST (ProjectTrust, TheQuestionGoesThroughTheWindowHostWhenNobodyElseAsks)
{
    // A script no other test runs: the scripts trusted or compiled here stay known.
    const auto foreignScript = juce::String (trustScript).replace ("0.25", "0.0625");
    DocumentFixture f;
    f.doc->askToTrustScripts = nullptr;
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("foreign.ndg", trustTestProject ("x", foreignScript.toRawUTF8()))).wasOk());
    EXPECT_EQ (f.windows.trustAsked, juce::StringArray ({ "foreign.ndg" }));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

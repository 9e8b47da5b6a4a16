// Files a user opens through File > Open that are a pipe, hold a text beyond the limits, or
// name thousands of wires to pins that do not exist: the window answers at once, says why in
// an alert, and the project that was open stays (or the new one opens with the first problems
// listed).

#include "app/MainWindowRig.h"
#include "app/OpenerRecorder.h"
#include "document/LoadProblems.h"
#include "document/ProjectFile.h"
#include "document/DocumentFixture.h"
#include "document/FakeHostedFormat.h"
#include "engine/block/MemoryRoom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

namespace deduvave::test::open_refused_projects_test
{

/** Lets an open stuck on the pipe go after 20 s by opening it for writing, so a test of a
    program that waits on it fails instead of hanging. */
struct PipeRelease
{
    explicit PipeRelease (juce::File f) : pipe (std::move (f))
    {
        thread = std::thread ([this]
        {
            for (int i = 0; i < 200 && ! done; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
            if (! done)
                if (const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
                    ::close (writer);
        });
    }

    ~PipeRelease()
    {
        done = true;
        thread.join();
    }

    juce::File pipe;
    std::atomic<bool> done { false };
    std::thread thread;
};

juce::String filterOf (const char* type, int uid)
{
    return DocumentFixture::blockFilter (uid, "u" + juce::String (uid), type, "Events");
}

TEST (DesktopOpenRefusedProjects, APipeOrATextBeyondTheLimitIsRefusedAtOnceWithTheReasonAndTheProjectStays)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    const auto blocks = rig.numBlocks();
    const auto title = rig.window->getName();
    ASSERT_GT (blocks, 0);

    const auto pipe = rig.folder.getChildFile ("Pipe.ndg");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto comment = rig.folder.getChildFile ("Long comment.ndg");
    {
        juce::FileOutputStream out (comment);
        ASSERT_TRUE (out.openedOk());
        out << "<FILTERGRAPH><!--";
        out.writeRepeatedByte ('A', ProjectFile::maxTextBytes() + 16);
        out << "--></FILTERGRAPH>";
    }

    struct Case { const char* picture; juce::File file; juce::String says; };
    const Case cases[] = {
        { "open-pipe", pipe, "Not a valid Veduroz file: the project file \"" + pipe.getFullPathName() + "\" is a pipe, not a file that can be read" },
        { "open-long-comment", comment, "Not a valid Veduroz file: it holds a comment larger than 85 MB, the most a text in a project may hold" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName().toStdString());
        PipeRelease release (pipe);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE (rig.chooseThroughTheChooser (MainWindowRig::ctrl ('o'), c.file)) << "no chooser with one file name box";
        ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 30000)) << "no alert";
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        std::cout << "[ OPEN     ] " << c.file.getFileName() << ": alert after " << seconds << " s" << std::endl;
        EXPECT_FALSE (release.done) << "the open waited for the pipe's writer";

        auto* alert = currentAlert();
        EXPECT_EQ (alert->getName(), "Failed to open file...");
        EXPECT_TRUE (alertMessage (*alert).endsWith (c.says)) << alertMessage (*alert);
        rig.screenshot (c.picture, alert);

        // The window answers while the alert is up, and the project that was open stays.
        EXPECT_EQ (rig.numBlocks(), blocks);
        EXPECT_EQ (rig.document().getFile(), rig.project);
        EXPECT_EQ (rig.window->getName(), title);
        ASSERT_TRUE (rig.answer ("OK"));
        EXPECT_TRUE (pumpUntil ([] { return currentAlert() == nullptr; }));
    }

    rig.screenshot ("open-refused-after");
}

TEST (DesktopOpenRefusedProjects, ThousandsOfWiresToMissingPinsOpenTheRestAndTheAlertListsTheFirstHundred)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());

    const auto wire = juce::String ("<CONNECTION srcFilter=\"1\" srcChannel=\"8199\" dstFilter=\"2\" dstChannel=\"8192\" mutable=\"1\"/>");
    juce::MemoryOutputStream text;
    text << "<FILTERGRAPH>" << filterOf ("Constant", 1) << filterOf ("Abs", 2);
    for (int i = 0; i < 20000; ++i)
        text << wire;
    text << "</FILTERGRAPH>";
    const auto file = rig.folder.getChildFile ("Wires.ndg");
    ASSERT_TRUE (file.replaceWithData (text.getData(), text.getDataSize()));

    ASSERT_TRUE (rig.chooseThroughTheChooser (MainWindowRig::ctrl ('o'), file));
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 30000)) << "no alert";
    auto* alert = currentAlert();
    EXPECT_EQ (alert->getName(), "Some blocks could not be opened");
    const auto lines = juce::StringArray::fromLines (alertMessage (*alert));
    EXPECT_EQ (lines[0], "Wires.ndg:");
    EXPECT_TRUE (lines[2].startsWith ("Left out a wire from pin 8199 of block 1")) << lines[2];
    // The first lines, and the count of all the others last; the alert fits on the screen.
    const auto shown = lines.size() - 3;
    EXPECT_EQ (shown, LoadProblems::alertLines) << alertMessage (*alert);
    EXPECT_TRUE (juce::Desktop::getInstance().getDisplays().getTotalBounds (true).contains (alert->getScreenBounds()))
        << alert->getScreenBounds().toString();
    EXPECT_EQ (lines[lines.size() - 1], "... and " + juce::String (20000 - shown) + " more not listed");
    rig.screenshot ("open-wires-to-missing-pins", alert);

    EXPECT_EQ (DocumentFixture::nodeNames (rig.document().getGraph()), "[Constant], [Abs]");
    EXPECT_TRUE (rig.document().getGraph().getConnections().empty());
    EXPECT_EQ (rig.document().getFile(), file);
    ASSERT_TRUE (rig.answer ("OK"));
    rig.screenshot ("open-wires-after");
}

TEST (DesktopOpenRefusedProjects, AProjectNeedingMoreMemoryThanThereIsLeavesTheOpenOneAsItWas)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto* fake = new FakeHostedFormat (rig.folder.getChildFile ("plugins"));
    rig.window->getFormatManager().addFormat (fake);
    const auto blocks = rig.numBlocks();
    const auto title = rig.window->getName();
    const auto before = DocumentFixture::graphText (rig.document());

    // A plug-in whose state asks for four times the memory the fake machine has.
    const auto needs = juce::String ("needs ") + juce::String ((juce::int64) FakeFormatInstance::machineBytes * 4);
    const auto file = rig.folder.getChildFile ("Hungry.ndg");
    ASSERT_TRUE (file.replaceWithText ("<FILTERGRAPH>" + filterOf ("Constant", 1) + "<FILTER uid=\"2\">"
                                       + fake->describe ("Sampler Bank").createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine())
                                       + "<STATE>" + juce::MemoryBlock (needs.toRawUTF8(), needs.getNumBytesAsUTF8()).toBase64Encoding()
                                       + "</STATE></FILTER></FILTERGRAPH>"));

    ASSERT_TRUE (rig.chooseThroughTheChooser (MainWindowRig::ctrl ('o'), file));
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 30000)) << "no alert";
    auto* alert = currentAlert();
    EXPECT_EQ (alert->getName(), "Failed to open file...");
    EXPECT_TRUE (alertMessage (*alert).endsWith (GraphHolderDocument::needsMoreMemoryText)) << alertMessage (*alert);
    rig.screenshot ("open-needs-more-memory", alert);

    EXPECT_EQ (rig.numBlocks(), blocks);
    EXPECT_EQ (DocumentFixture::graphText (rig.document()), before);
    EXPECT_EQ (rig.document().getFile(), rig.project);
    EXPECT_EQ (rig.window->getName(), title);
    EXPECT_EQ (fake->instancesAlive, 0);
    ASSERT_TRUE (rig.answer ("OK"));
    EXPECT_TRUE (pumpUntil ([] { return currentAlert() == nullptr; }));
    rig.screenshot ("open-needs-more-memory-after");
}

// The room the program keeps for drawing and its other threads (MemoryRoom) is there while each
// block is made, and gone once the new project is shown and prepared: the open is refused at its
// end as when a block runs short, and the project that was open comes back.
namespace room_gone_at_the_end
{
    constexpr int blocks = 3;
    std::atomic<int> readings { 0 };

    /** Room while the blocks are made, none at the look that follows them; there again once
        the new project has given back what it took. */
    bool roomForTheBlocksOnly (std::size_t) noexcept
    {
        return ++readings != blocks + 1;
    }
}

TEST (DesktopOpenRefusedProjects, TooLittleRoomLeftOnceTheNewProjectRunsBringsTheOpenOneBack)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    const auto blocks = rig.numBlocks();
    const auto title = rig.window->getName();
    const auto before = DocumentFixture::graphText (rig.document());

    juce::String project ("<FILTERGRAPH>");
    for (int uid = 1; uid <= room_gone_at_the_end::blocks; ++uid)
        project << filterOf ("Constant", uid);
    const auto file = rig.folder.getChildFile ("Tight.ndg");
    ASSERT_TRUE (file.replaceWithText (project + "</FILTERGRAPH>"));

    {
        const MemoryRoom::ScopedReading tight (room_gone_at_the_end::roomForTheBlocksOnly);
        ASSERT_TRUE (rig.chooseThroughTheChooser (MainWindowRig::ctrl ('o'), file));
        ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 30000)) << "no alert";
    }
    EXPECT_GT (room_gone_at_the_end::readings.load(), room_gone_at_the_end::blocks) << "the open never looked at its end";

    auto* alert = currentAlert();
    EXPECT_EQ (alert->getName(), "Failed to open file...");
    EXPECT_TRUE (alertMessage (*alert).endsWith (GraphHolderDocument::needsMoreMemoryText)) << alertMessage (*alert);
    EXPECT_EQ (rig.numBlocks(), blocks);
    EXPECT_EQ (DocumentFixture::graphText (rig.document()), before);
    EXPECT_EQ (rig.document().getFile(), rig.project);
    EXPECT_EQ (rig.window->getName(), title);
    ASSERT_TRUE (rig.answer ("OK"));
    EXPECT_TRUE (pumpUntil ([] { return currentAlert() == nullptr; }));
    rig.screenshot ("open-room-gone-at-the-end");

    // With the room there, the same file opens.
    EXPECT_TRUE (rig.window->openProject (file, false).wasOk());
    EXPECT_EQ (rig.numBlocks(), room_gone_at_the_end::blocks);
}

} // namespace deduvave::test::open_refused_projects_test

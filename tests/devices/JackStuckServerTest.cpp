/*
 * Checks that a JACK server which stops answering cannot hang the program. Each stuck-server test
 * freezes a server of its own at a different moment (scan, open, close, quit, start of a device,
 * choice in the dialog) and measures that the step gives up within a time limit. Most then play a
 * graph on the silent device, resume the server, wait until the helper thread has left its stuck
 * call, and open JACK again. That wait must come before the next JACK call, since the helper is
 * busy until then. One test runs this executable a second time to see that the process itself can
 * end, and another covers connections made elsewhere and a server that quits.
 */
#include "DeviceDialogTestHelpers.h"
#include "devices/JackAudioDeviceType.h"
#include "devices/JackCallThread.h"
#include "devices/JackClient.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/graph/FullAudioProcessorPlayer.h"
#include "support/StuckTestAlarm.h"
#include "support/BuildFolders.h"
#include "TestJackServer.h"
#include "support/Installed.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace deduvave::test::jack_stuck_server_test
{
namespace
{

using namespace std::chrono_literals;

// The same text is expected as the returned error, at the end of log lines and inside the dialog's
// alert.
const juce::String noAnswer = JackCallThread::noAnswerMessage;

/** The longest a step that meets a stopped server may take: the bound and a margin for a loaded machine. */
constexpr double limitSeconds = JackCallThread::boundMilliseconds / 1000.0 + 2.0;
// With the largest bound this allows, limitSeconds is 5000 / 1000 + 2 = 7 seconds, well under the
// 30 seconds given to the alarms.
static_assert (JackCallThread::boundMilliseconds <= 5000, "a musician on stage waits seconds, not more");

/** A manager with the JACK type on the test's server, then the silent device. */
class JackOnTestServer : public DeviceManager
{
public:
    explicit JackOnTestServer (const TestJackServer& s) : DeviceManager ({ std::make_shared<VirtualMidiBackend>() }), server (s.name)
    {
        setNumChannelsNeeded (2, 2);
    }

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        // The order matters: tests take the first type as JACK, and the dialog test selects JACK
        // by id 1 and the silent device by id 2.
        types.add (new JackAudioDeviceType (server));
        types.add (new NullAudioDeviceType());
    }

private:
    juce::String server;
};

/** Keeps what is logged while it lives. */
struct LogLines final : public juce::Logger
{
    // The current logger is global to the process and is set back to none afterwards, so two of
    // these must not overlap. Tests declare it before the manager, so it still receives what the
    // manager logs while being destroyed.
    LogLines()  { juce::Logger::setCurrentLogger (this); }
    ~LogLines() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

// Runs the step once on the calling thread and returns the wall time; a step of 1500 ms gives 1.5.
// Results leave the step through variables it captures by reference.
template <typename Step>
double secondsFor (Step&& step)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    step();
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

/** A graph played by the manager's device: its transport moves. */
void expectAGraphRuns (DeviceManager& dm, const juce::String& deviceType)
{
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (dm.getCurrentAudioDeviceType(), deviceType);

    AudioProcessorGraph graph;
    FullAudioProcessorPlayer player;
    player.setProcessor (&graph);
    dm.addAudioCallback (&player);
    player.transportPlay (true);

    // An unknown position counts as 0, so the wait below simply continues.
    const auto played = [&] { return player.getPosition()->getTimeInSamples().orFallback (0); };
    // 48000 / 4 is 12000 samples, a quarter of a second at 48 kHz. Reaching it shows that blocks
    // keep coming, not just that the device opened.
    EXPECT_TRUE (pumpUntil ([&] { return played() >= 48000 / 4; }, 10000)) << "the graph did not run on " << deviceType;

    // The device lets go of the player first, then the player lets go of the graph. Both are
    // locals, so the manager must not call them once this function returns.
    dm.removeAudioCallback (&player);
    player.setProcessor (nullptr);
}

/** After the server answers again, the helper is free and JACK opens as before. */
void expectJackOpensAgain (TestJackServer& server, DeviceManager& dm)
{
    server.resume();
    // Resuming only lets the stuck call finish; until it has, the helper cannot take the next one.
    ASSERT_TRUE (JackCallThread::waitUntilIdle (10000)) << "the stuck call did not end after the server went on";
    EXPECT_FALSE (JackCallThread::isOverdue());

    // Reads the list anew from the server that now answers, since the last scan may have found
    // nothing.
    dm.rescanDevices();
    DeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = setup.inputDeviceName = "system";

    // The tests arrive here in two states. If another type took over, switching the type makes the
    // manager pick the device; if JACK is still the type, the setup names "system" itself. Both
    // must end on "system".
    if (dm.getCurrentAudioDeviceType() != JackAudioDeviceType::typeName)
    {
        EXPECT_EQ (dm.setCurrentAudioDeviceType (JackAudioDeviceType::typeName, true), "");
    }
    else
        EXPECT_EQ (dm.setAudioDeviceSetup (setup, true), "");

    EXPECT_EQ (dm.getAudioDeviceSetup().outputDeviceName, "system");
    expectAGraphRuns (dm, JackAudioDeviceType::typeName);
}

// Stands for settings saved while JACK was in use, so initialise() tries JACK before anything
// else. The caller owns the element.
std::unique_ptr<juce::XmlElement> storedJackSetup()
{
    return juce::parseXML (R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>)");
}

// Nothing has touched the server before the freeze, so the scan inside initialise() is the call
// that gets stuck.
TEST (SerialJackStuckServer, AScanThatMeetsAStoppedServerGivesUpAndTheSilentDeviceRuns)
{
    TestJackServer server;
    SKIP_WITHOUT_SERVER (server);
    StuckTestAlarm alarm;
    LogLines log;
    JackOnTestServer dm (server);

    // Start-up with JACK stored: the scan is the first call to meet the server.
    server.freeze();
    alarm.arm ("starting up on a stopped server", 30s);
    const auto record = storedJackSetup();
    juce::String error;
    EXPECT_LT (secondsFor ([&] { error = dm.initialise (2, 2, record.get(), true); }), limitSeconds);
    alarm.disarm();

    EXPECT_EQ (error, noAnswer);
    EXPECT_TRUE (log.lines.contains ("Looking for JACK devices: " + noAnswer)) << log.lines.joinIntoString ("\n");
    // The first type is JACK; a scan that gave up leaves its list empty.
    EXPECT_TRUE (dm.getAvailableDeviceTypes().getFirst()->getDeviceNames().isEmpty());
    expectAGraphRuns (dm, NullAudioDeviceType::typeName);

    // Choosing JACK again while it is stopped: the answer comes at once, nothing waits again.
    alarm.arm ("choosing JACK on a stopped server", 30s);
    EXPECT_LT (secondsFor ([&] { error = dm.setCurrentAudioDeviceType (JackAudioDeviceType::typeName, true); }), limitSeconds);
    alarm.disarm();
    EXPECT_EQ (error, noAnswer);
    // Start-up falls back to the silent device, but an explicit choice that fails leaves no device
    // open.
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);

    // Once the server answers, choosing JACK looks for its devices again and opens one.
    alarm.arm ("choosing JACK after the server went on", 30s);
    // Going by way of the silent device makes the next choice of JACK a change of type, whatever
    // state the failed choice left.
    ASSERT_EQ (dm.setCurrentAudioDeviceType (NullAudioDeviceType::typeName, true), "");
    server.resume();
    ASSERT_TRUE (JackCallThread::waitUntilIdle (10000));
    EXPECT_EQ (dm.setCurrentAudioDeviceType (JackAudioDeviceType::typeName, true), "");
    expectAGraphRuns (dm, JackAudioDeviceType::typeName);
    alarm.disarm();
}

TEST (SerialJackStuckServer, AnOpenThatMeetsAStoppedServerGivesUpAndTheSilentDeviceRuns)
{
    TestJackServer server;
    SKIP_WITHOUT_SERVER (server);
    StuckTestAlarm alarm;
    JackOnTestServer dm (server);

    // The list was read while the server answered; then it stops before the device opens.
    dm.scanDevicesIfNeeded();
    // Without "system" in the list, initialise() could fail for lack of a device and never reach
    // the open this test is about.
    ASSERT_TRUE (dm.getAvailableDeviceTypes().getFirst()->getDeviceNames().contains ("system"));
    server.freeze();

    alarm.arm ("opening JACK on a stopped server", 30s);
    const auto record = storedJackSetup();
    juce::String error;
    EXPECT_LT (secondsFor ([&] { error = dm.initialise (2, 2, record.get(), true); }), limitSeconds);
    alarm.disarm();

    EXPECT_EQ (error, noAnswer);
    expectAGraphRuns (dm, NullAudioDeviceType::typeName);

    // Stays armed to the end of the test. The alarm is declared before the manager, so it also
    // outlives the manager's destruction.
    alarm.arm ("opening JACK after the server went on", 30s);
    expectJackOpensAgain (server, dm);
}

TEST (SerialJackStuckServer, ACloseThatMeetsAStoppedServerGivesUpAndAnotherDeviceRuns)
{
    TestJackServer server;
    SKIP_WITHOUT_SERVER (server);
    StuckTestAlarm alarm;
    LogLines log;
    JackOnTestServer dm (server);

    alarm.arm ("opening JACK on a running server", 30s);
    // The temporary XML element lives until the end of this statement, which is long enough for
    // initialise() to read it.
    ASSERT_EQ (dm.initialise (2, 2, storedJackSetup().get(), true), "");
    expectAGraphRuns (dm, JackAudioDeviceType::typeName);
    alarm.disarm();

    server.freeze();
    alarm.arm ("closing JACK on a stopped server", 30s);
    // The step yields no error to compare here, so the message is looked for in the log below.
    EXPECT_LT (secondsFor ([&] { dm.closeAudioDevice(); }), limitSeconds);
    alarm.disarm();
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (log.lines.contains ("Closing the audio device \"system\": " + noAnswer)) << log.lines.joinIntoString ("\n");

    // The program goes on with the silent device while the server stays stopped.
    alarm.arm ("switching to the silent device", 30s);
    // The helper is still inside the stuck close at this point; the silent device has to open
    // without it.
    EXPECT_EQ (dm.setCurrentAudioDeviceType (NullAudioDeviceType::typeName, true), "");
    expectAGraphRuns (dm, NullAudioDeviceType::typeName);
    alarm.disarm();

    alarm.arm ("opening JACK after the server went on", 30s);
    expectJackOpensAgain (server, dm);
}

TEST (SerialJackStuckServer, QuittingWhileTheServerIsStoppedDoesNotHang)
{
    TestJackServer server;
    SKIP_WITHOUT_SERVER (server);
    StuckTestAlarm alarm;

    // Held by pointer so that its destruction can be timed as a step of its own.
    auto dm = std::make_unique<JackOnTestServer> (server);
    alarm.arm ("opening JACK on a running server", 30s);
    ASSERT_EQ (dm->initialise (2, 2, storedJackSetup().get(), true), "");
    AudioProcessorGraph graph;
    FullAudioProcessorPlayer player;
    player.setProcessor (&graph);
    dm->addAudioCallback (&player);
    alarm.disarm();

    // The manager goes as the main window takes it at quitting: the device closes first.
    server.freeze();
    alarm.arm ("deleting the device manager on a stopped server", 30s);
    EXPECT_LT (secondsFor ([&]
    {
        // The player is taken off before the manager goes, because it outlives the manager in this
        // test.
        dm->removeAudioCallback (&player);
        dm.reset();
    }), limitSeconds);
    alarm.disarm();
    player.setProcessor (nullptr);
    // Shows that the close really met the stopped server: had it completed normally, the quick
    // deletion would prove nothing.
    EXPECT_TRUE (JackCallThread::isOverdue()) << "the close should still be waiting for the server";
}

// Works on the device type directly, without a manager, so that the freeze falls between creating
// the device and opening it.
TEST (SerialJackStuckServer, StartingACreatedDeviceOnAStoppedServerGivesUp)
{
    TestJackServer server;
    SKIP_WITHOUT_SERVER (server);
    StuckTestAlarm alarm;
    JackAudioDeviceType type (server.name);
    type.scanForDevices();
    ASSERT_TRUE (type.getDeviceNames (false).contains ("system"));

    // The client is made and its ports registered while the server answers; it stops before activation.
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", "system"));
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->getLastError(), "");
    EXPECT_EQ (device->getOutputChannelNames(), juce::StringArray ({ "playback_1", "playback_2" }));
    server.freeze();

    alarm.arm ("starting a JACK device on a stopped server", 30s);
    juce::String error;
    // BigInteger (3) is binary 11, which asks for channels 0 and 1 in each direction.
    EXPECT_LT (secondsFor ([&] { error = device->open (juce::BigInteger (3), juce::BigInteger (3), 48000, 256); }), limitSeconds);
    EXPECT_EQ (error, noAnswer);
    EXPECT_FALSE (device->isOpen());

    // Lost: closing and deleting it wait for nothing.
    EXPECT_LT (secondsFor ([&] { device->close(); device.reset(); }), 0.5);
    alarm.disarm();

    alarm.arm ("starting a JACK device after the server went on", 30s);
    server.resume();
    ASSERT_TRUE (JackCallThread::waitUntilIdle (10000));
    // The lost device is not used again; a new one is created once the helper is idle.
    device.reset (type.createDevice ("system", "system"));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->open (juce::BigInteger (3), juce::BigInteger (3), 48000, 256), "");
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (device->getActiveOutputChannels(), juce::BigInteger (3));
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    device->close();
    alarm.disarm();
}

TEST (SerialJackDevice, ConnectionsMadeElsewhereChangeTheActiveChannelsAndAServerThatQuitsStopsTheDevice)
{
    TestJackServer server;
    SKIP_WITHOUT_SERVER (server);
    StuckTestAlarm alarm;
    // One alarm covers the whole test, whose two longest waits add up to 15 seconds.
    alarm.arm ("running a JACK device", 60s);
    JackOnTestServer dm (server);
    dm.scanDevicesIfNeeded();

    DeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "system";
    // With the default channels in use, the manager would choose the outputs itself and the mask
    // below would not count.
    setup.useDefaultOutputChannels = false;
    // Binary 1: only the first output, which leaves the second free to be connected by hand.
    setup.outputChannels = juce::BigInteger (1);
    ASSERT_EQ (dm.setAudioDeviceSetup (setup, true), "");
    auto* device = dm.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveOutputChannels(), juce::BigInteger (1));

    ChangeCounter changes (dm);
    // Delivers what opening the device has queued, so that a higher count later can come only from
    // the new connection.
    changes.settle();
    const auto before = changes.count;

    // Someone wires the second output by hand: it becomes active, and the manager says so.
    const auto command = "jack_connect -s '" + server.name + "' '" + JackClient::clientName + ":out_2' system:playback_2";
    // std::system() waits for the tool to end, and 0 means it made the connection. The quotes keep
    // names with spaces in one piece.
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
    // The news arrives from the server some time after the tool ends, so the mask is polled while
    // messages run: it goes from binary 01 to 11.
    EXPECT_TRUE (pumpUntil ([&] { return device->getActiveOutputChannels() == juce::BigInteger (3); }, 5000));
    EXPECT_TRUE (device->isPlaying());
    EXPECT_GT (changes.settle(), before);
    EXPECT_EQ (dm.getAudioDeviceSetup().outputChannels, juce::BigInteger (3));

    // The server quits: the device stops and says why; the manager closes it without waiting
    // and the silent device takes over.
    server.quit();
    // The manager replaces its device here, so `device` must not be used from this point on.
    EXPECT_TRUE (pumpUntil ([&] { return dm.getCurrentAudioDeviceType() == NullAudioDeviceType::typeName; }, 10000));
    EXPECT_TRUE (dm.getFallbackNotice().contains ("(The JACK server has shut down)")) << dm.getFallbackNotice();
    EXPECT_LT (secondsFor ([&] { dm.closeAudioDevice(); }), limitSeconds);
    alarm.disarm();
}

/** Run by the next test in a process of its own: it starts up on the stopped server named in
    the environment and ends, with the helper thread still inside the JACK library. */
TEST (SerialJackStuckServer, DISABLED_StartsUpAndQuitsOnAStoppedServer)
{
    // Without the variable, as when someone runs the disabled tests by hand, the test fails here
    // before a manager exists.
    const auto* serverName = std::getenv ("DEDUVAVE_STOPPED_JACK_SERVER");
    ASSERT_NE (serverName, nullptr);

    // A local class cannot use the function's local variables, so it reads the server's name from
    // the environment again.
    struct OnServer : public DeviceManager
    {
        OnServer() : DeviceManager ({ std::make_shared<VirtualMidiBackend>() }) {}
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
        {
            types.add (new JackAudioDeviceType (std::getenv ("DEDUVAVE_STOPPED_JACK_SERVER")));
            types.add (new NullAudioDeviceType());
        }
    } dm;

    EXPECT_EQ (dm.initialise (2, 2, storedJackSetup().get(), true), noAnswer);
    EXPECT_TRUE (JackCallThread::isOverdue());
    expectAGraphRuns (dm, NullAudioDeviceType::typeName);
}

// Needs a second process, because a thread stuck inside a library may hold up the end of the
// program itself, which no check within the same process could show.
TEST (SerialJackStuckServer, TheProgramEndsWhileACallIsStuck)
{
    TestJackServer server;
    SKIP_WITHOUT_SERVER (server);
    server.freeze();

    // Set before the start so that the child inherits it, and removed right after so that nothing
    // run later in this process sees it.
    setenv ("DEDUVAVE_STOPPED_JACK_SERVER", server.name.toRawUTF8(), 1);
    juce::ChildProcess child;
    const auto started = child.start (juce::StringArray {
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        "--gtest_also_run_disabled_tests", "--gtest_filter=SerialJackStuckServer.DISABLED_StartsUpAndQuitsOnAStoppedServer" });
    unsetenv ("DEDUVAVE_STOPPED_JACK_SERVER");
    ASSERT_TRUE (started);

    // Starting a test program takes a moment of its own on a loaded machine.
    const auto finished = child.waitForProcessToFinish (30000);
    const auto output = child.readAllProcessOutput();

    // Comes before the assertion below, which would otherwise return and leave a hung child
    // running.
    if (! finished)
        child.kill();

    ASSERT_TRUE (finished) << "the program did not end with a call stuck in the JACK library\n" << output;
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    // An exit code of 0 is not enough, since a filter that matches no test can end that way too;
    // this line shows that one test ran and passed.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

// Returns the first alert among the open windows, or null. The window is not owned by the caller.
juce::AlertWindow* findAlert()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return alert;

    return nullptr;
}

TEST (SerialJackStuckServer, ChoosingJackInTheDialogOnAStoppedServerShowsTheMessageAndTheDialogStaysUsable)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    TestJackServer server;
    SKIP_WITHOUT_SERVER (server);
    StuckTestAlarm alarm;
    JackOnTestServer dm (server);
    dm.scanDevicesIfNeeded();
    // Starts from the silent device, so that picking JACK in the list is a change.
    ASSERT_EQ (dm.setCurrentAudioDeviceType (NullAudioDeviceType::typeName, true), "");

    auto dialog = makeDialog (dm);
    dialog->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    dialog->setVisible (true);
    deliverPendingMessages();

    auto* types = findChild<juce::ComboBox> (*dialog, "deviceTypeDropDown");
    ASSERT_NE (types, nullptr);
    // The selections below go by item id, 1 for JACK and 2 for the silent device, and rely on this
    // order.
    ASSERT_EQ (itemTexts (*types), juce::StringArray ({ JackAudioDeviceType::typeName, NullAudioDeviceType::typeName }));

    server.freeze();
    alarm.arm ("choosing JACK in the dialog on a stopped server", 30s);
    // The synchronous notification runs the dialog's handler before setSelectedId() returns, so
    // the measured time includes the attempt to open JACK.
    EXPECT_LT (secondsFor ([&] { types->setSelectedId (1, juce::sendNotificationSync); }), limitSeconds);
    alarm.disarm();

    juce::AlertWindow* alert = nullptr;
    // The alert may appear only after further messages have run, so it is waited for and its
    // pointer kept for the checks below.
    ASSERT_TRUE (pumpUntil ([&] { return (alert = findAlert()) != nullptr; }, 10000));
    EXPECT_EQ (alert->getName(), AudioDeviceSettingsPanel::errorTitle);
    EXPECT_TRUE (alert->getDescription().contains (noAnswer)) << alert->getDescription();
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);

    test::buildFolder().getChildFile ("screenshots").createDirectory();
    const auto shot = test::buildFolder().getChildFile ("screenshots/jack-does-not-answer.png");
    // A JUCE file stream appends to an existing file, so a picture left by an earlier run has to
    // go first.
    shot.deleteFile();
    juce::FileOutputStream out (shot);
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (alert->createComponentSnapshot (alert->getLocalBounds()), out));

    alert->exitModalState (0);
    // The window disappears only once messages have run; `alert` must not be used after the
    // dismissal.
    ASSERT_TRUE (pumpUntil ([] { return findAlert() == nullptr; }));

    // The dialog answers at once: back to the silent device, which runs a graph.
    alarm.arm ("choosing the silent device in the dialog", 30s);
    EXPECT_LT (secondsFor ([&]
    {
        // Looked up afresh, since `types` would dangle if the dialog had rebuilt its controls
        // after the change of type.
        auto* again = findChild<juce::ComboBox> (*dialog, "deviceTypeDropDown");
        ASSERT_NE (again, nullptr);
        again->setSelectedId (2, juce::sendNotificationSync);
    }), 1.0);
    deliverPendingMessages();
    expectAGraphRuns (dm, NullAudioDeviceType::typeName);
    alarm.disarm();

    // The dialog works on the manager, so it goes before the manager is driven directly again.
    dialog.reset();
    alarm.arm ("opening JACK after the server went on", 30s);
    expectJackOpensAgain (server, dm);
}

} // namespace
} // namespace deduvave::test::jack_stuck_server_test

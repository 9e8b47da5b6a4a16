/*
 * Exercises MIDI port handling in the device manager against virtual ports, and the virtual and
 * ALSA backends on their own. The fixture creates ports that start out disabled; a test enables
 * them by name, registers callbacks or fetches a sink, then feeds inputs with sendToInput or
 * drains outputs with readOutput. Input arrives on a thread other than the message thread, so the
 * recording helpers lock and the tests wait for a count before they look. Two stress tests open
 * and close ports, or add and remove callbacks, while a second thread keeps sending.
 */
#include "FakeAudioDevices.h"
#include "devices/AlsaMidiBackend.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace deduvave::test
{
namespace
{

/** Records what reaches it, from whichever thread delivers. */
struct RecordingCallback final : public juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        messages.push_back (message);
        // Sticks once set: a single delivery on the message thread marks the whole recording.
        onMessageThread = onMessageThread || juce::MessageManager::existsAndIsCurrentThread();
    }

    size_t size() { const std::lock_guard<std::mutex> sl (lock); return messages.size(); }
    // Leaves an empty vector behind, so a later size() or waitFor counts from zero again.
    std::vector<juce::MidiMessage> take() { const std::lock_guard<std::mutex> sl (lock); return std::exchange (messages, {}); }

    // Guards both fields below, which the delivering thread writes while the test thread reads.
    std::mutex lock;
    std::vector<juce::MidiMessage> messages;
    bool onMessageThread = false;
};

/** Waits (without pumping the message thread: delivery has its own thread) until the callback has n messages. */
bool waitFor (RecordingCallback& cb, size_t n, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // Ends at n or more, so a test that needs an exact number must still check the size
    // afterwards.
    while (cb.size() < n)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

// A missing record counts as zero, the same as a record without that child. An expected 1 also
// rules out duplicate entries.
int countMidiChildren (const juce::XmlElement* xml, const char* tag, const juce::String& name)
{
    int n = 0;

    if (xml != nullptr)
        for (auto* child : xml->getChildWithTagNameIterator (tag))
            n += child->getStringAttribute ("name") == name ? 1 : 0;

    return n;
}

struct MidiPorts : public ::testing::Test
{
    MidiPorts()
    {
        for (auto name : { "Keys", "Pads", "Clock" })
            dm.midiPorts->createInput (name);

        for (auto name : { "Synth", "Drums" })
            dm.midiPorts->createOutput (name);
    }

    // Must stay declared before the counter, which is built from it: members are destroyed in
    // reverse order, so the counter goes first.
    TestDeviceManager dm { {} };
    ChangeCounter changes { dm };
};

TEST_F (MidiPorts, EnableAndDisableRebuildTheRecordAndNotifyAsSaid)
{
    dm.setMidiInputEnabled ("Keys", true, true);
    EXPECT_TRUE (dm.isMidiInputEnabled ("Keys"));
    // The expected figures are running totals for the whole test, so one missing or extra message
    // upsets every later check.
    EXPECT_EQ (changes.settle(), 1);
    EXPECT_EQ (countMidiChildren (dm.createStateXml().get(), "MIDIINPUT", "Keys"), 1);

    // Quietly enabled: the record does not know yet.
    dm.setMidiInputEnabled ("Pads", true, false);
    EXPECT_EQ (changes.settle(), 1);
    EXPECT_EQ (countMidiChildren (dm.createStateXml().get(), "MIDIINPUT", "Pads"), 0);

    // Already enabled: no rebuild, no message.
    dm.setMidiInputEnabled ("Keys", true, true);
    EXPECT_EQ (changes.settle(), 1);
    // Pads was enabled quietly above. Had this call rebuilt the record, Pads would have appeared
    // in it, so zero proves there was no rebuild.
    EXPECT_EQ (countMidiChildren (dm.createStateXml().get(), "MIDIINPUT", "Pads"), 0);

    // Disabling one that is not enabled still rebuilds and notifies.
    dm.setMidiInputEnabled ("Clock", false, true);
    EXPECT_EQ (changes.settle(), 2);
    // A rebuild writes all the enabled inputs and not just the name passed in, so the quiet change
    // to Pads turns up here.
    EXPECT_EQ (countMidiChildren (dm.createStateXml().get(), "MIDIINPUT", "Pads"), 1);

    // A name no device has: no list change, but a rebuild and a message.
    dm.setMidiInputEnabled ("Nowhere", true, true);
    EXPECT_EQ (changes.settle(), 3);
    EXPECT_EQ (dm.getEnabledMidiInputs(), juce::StringArray ({ "Keys", "Pads" }));

    // Names are exact.
    dm.setMidiInputEnabled ("keys", false, true);
    // "keys" matches no enabled input, so this is the case of disabling something not enabled:
    // Keys stays on, yet the total goes from 3 to 4.
    EXPECT_TRUE (dm.isMidiInputEnabled ("Keys"));
    EXPECT_EQ (changes.settle(), 4);
    dm.setMidiInputEnabled ("Keys", false, true);
    EXPECT_FALSE (dm.isMidiInputEnabled ("Keys"));
    EXPECT_EQ (countMidiChildren (dm.createStateXml().get(), "MIDIINPUT", "Keys"), 0);
    EXPECT_EQ (changes.settle(), 5);

    dm.setMidiOutputEnabled ("Synth", true, true);
    EXPECT_EQ (changes.settle(), 6);
    dm.setMidiOutputEnabled ("Drums", true, true);
    // The repeat falls under the already enabled rule, so the two calls add one message between
    // them, from 6 to 7.
    dm.setMidiOutputEnabled ("Drums", true, true);
    EXPECT_EQ (changes.settle(), 7);
    dm.setMidiOutputEnabled ("Synth", false, true);
    EXPECT_EQ (changes.settle(), 8);
    EXPECT_EQ (dm.getEnabledMidiOutputs(), juce::StringArray ({ "Drums" }));
    EXPECT_EQ (countMidiChildren (dm.createStateXml().get(), "MIDIOUTPUT", "Drums"), 1);
    EXPECT_EQ (countMidiChildren (dm.createStateXml().get(), "MIDIOUTPUT", "Synth"), 0);
}

TEST_F (MidiPorts, CallbacksByDeviceNameOnTheInputThread)
{
    dm.setMidiInputEnabled ("Keys", true);
    dm.setMidiInputEnabled ("Pads", true);

    RecordingCallback keysOnly, all, notEnabled;
    dm.addMidiInputCallback ("Keys", &keysOnly);
    dm.addMidiInputCallback ("Keys", &keysOnly);   // once only
    dm.addMidiInputCallback ("", &all);
    dm.addMidiInputCallback ("Clock", &notEnabled);   // not enabled: not registered

    // Converted from milliseconds to seconds to match the stamps. With a clock at 12 s, a stamp of
    // 12.001 lies within the five-second window checked below, while one in milliseconds, 12001,
    // would fail it.
    const auto before = juce::Time::getMillisecondCounterHiRes() * 0.001;
    ASSERT_TRUE (dm.midiPorts->sendToInput ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    // The Pads note is sent only once the Keys note has come through, because everything[1] below
    // is expected to be the Pads note on channel 10.
    ASSERT_TRUE (waitFor (keysOnly, 1));
    ASSERT_TRUE (dm.midiPorts->sendToInput ("Pads", juce::MidiMessage::noteOn (10, 36, (juce::uint8) 90)));
    ASSERT_TRUE (waitFor (all, 2));

    // Enabling the input now does not revive the earlier attempt to register notEnabled: the clock
    // brings the count in all to 3, while notEnabled stays at 0.
    dm.setMidiInputEnabled ("Clock", true);
    dm.midiPorts->sendToInput ("Clock", juce::MidiMessage::midiClock());
    ASSERT_TRUE (waitFor (all, 3));

    const auto keys = keysOnly.take();
    // One message shows that the second registration was ignored, as it would have doubled the
    // note, and that the Pads and Clock messages did not come here.
    ASSERT_EQ (keys.size(), 1u);
    EXPECT_TRUE (keys[0].isNoteOn());
    EXPECT_EQ (keys[0].getNoteNumber(), 60);
    EXPECT_GE (keys[0].getTimeStamp(), before) << "time stamps are in seconds";
    EXPECT_LT (keys[0].getTimeStamp(), before + 5.0);
    EXPECT_FALSE (keysOnly.onMessageThread);

    const auto everything = all.take();
    ASSERT_EQ (everything.size(), 3u);
    EXPECT_EQ (everything[1].getChannel(), 10);
    EXPECT_EQ (notEnabled.size(), 0u);

    // The callbacks are locals, while the manager belongs to the fixture and outlives them, so
    // they have to be unregistered before the test body ends.
    dm.removeMidiInputCallback ("Keys", &keysOnly);
    dm.removeMidiInputCallback ("", &all);
}

TEST_F (MidiPorts, ActiveSensingIsDroppedAndClockDelivered)
{
    dm.setMidiInputEnabled ("Clock", true);
    RecordingCallback cb;
    dm.addMidiInputCallback ("Clock", &cb);

    const juce::uint8 activeSensing = 0xfe;
    dm.midiPorts->sendToInput ("Clock", juce::MidiMessage (&activeSensing, 1));
    dm.midiPorts->sendToInput ("Clock", juce::MidiMessage::midiClock());
    dm.midiPorts->sendToInput ("Clock", juce::MidiMessage (&activeSensing, 1));
    dm.midiPorts->sendToInput ("Clock", juce::MidiMessage::midiStart());
    dm.midiPorts->sendToInput ("Clock", juce::MidiMessage (&activeSensing, 1));
    // The port delivers in order: once the stop is here, an active sensing let through would be too.
    dm.midiPorts->sendToInput ("Clock", juce::MidiMessage::midiStop());
    ASSERT_TRUE (waitFor (cb, 3));

    const auto got = cb.take();
    // The wait also ends if an active sensing got through, since it only needs three messages. The
    // leak would then show as a wrong first byte or a larger size.
    ASSERT_EQ (got.size(), 3u);
    // The status bytes of clock, start and stop, in the order they were sent.
    EXPECT_EQ (got[0].getRawData()[0], 0xf8);
    EXPECT_EQ (got[1].getRawData()[0], 0xfa);
    EXPECT_EQ (got[2].getRawData()[0], 0xfc);
    dm.removeMidiInputCallback ("Clock", nullptr);
}

TEST_F (MidiPorts, RemovingWithANullCallbackRemovesEveryCallbackOfThatNameOnly)
{
    dm.setMidiInputEnabled ("Keys", true);
    dm.setMidiInputEnabled ("Pads", true);
    RecordingCallback a, b, c;
    dm.addMidiInputCallback ("Keys", &a);
    dm.addMidiInputCallback ("Keys", &b);
    dm.addMidiInputCallback ("Pads", &c);

    dm.removeMidiInputCallback ("Keys", nullptr);
    // Added after the removal, so called after any callback the removal missed: once it has
    // the note, so would they.
    RecordingCallback later;
    dm.addMidiInputCallback ("Keys", &later);
    dm.midiPorts->sendToInput ("Keys", juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1));
    // Pads gets a note as well, to show that the removal by name left the callback of another
    // input in place.
    dm.midiPorts->sendToInput ("Pads", juce::MidiMessage::noteOn (1, 2, (juce::uint8) 1));
    ASSERT_TRUE (waitFor (later, 1));
    ASSERT_TRUE (waitFor (c, 1));

    EXPECT_EQ (a.size(), 0u);
    EXPECT_EQ (b.size(), 0u);
    EXPECT_EQ (c.size(), 1u);
    dm.removeMidiInputCallback ("Keys", &later);
    dm.removeMidiInputCallback ("Pads", &c);
}

TEST_F (MidiPorts, OutputsSendToTheirPortAndAHeldSinkGoesQuietOnceDisabled)
{
    dm.setMidiOutputEnabled ("Synth", true);
    auto sink = dm.getMidiOutputSink ("Synth");
    ASSERT_NE (sink, nullptr);
    EXPECT_EQ (sink->getName(), "Synth");
    // The port exists but is not enabled, and that alone gives a null sink.
    EXPECT_EQ (dm.getMidiOutputSink ("Drums"), nullptr);

    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 80), 10);
    block.addEvent (juce::MidiMessage::noteOff (2, 64), 200);
    sink->sendBlockOfMessagesNow (block);

    const auto got = dm.midiPorts->readOutput ("Synth");
    ASSERT_EQ (got.size(), 2u);
    EXPECT_TRUE (got[0].isNoteOn());
    // The sample position of the event in the block comes out as the time stamp of the message.
    EXPECT_EQ (got[0].getTimeStamp(), 10.0);
    EXPECT_TRUE (got[1].isNoteOff());

    // A node keeps its reference until it is re-bound: it must send nothing, and nothing freed.
    dm.setMidiOutputEnabled ("Synth", false);
    sink->sendBlockOfMessagesNow (block);
    // Reading an output also empties it. The two notes were taken above, so anything found here
    // would have been sent after the port was disabled.
    EXPECT_TRUE (dm.midiPorts->readOutput ("Synth").empty());
    sink = nullptr;
}

TEST_F (MidiPorts, DisablingOutputsWhileTheAudioThreadSendsIsSafe)
{
    dm.setMidiOutputEnabled ("Drums", true);
    std::atomic<bool> stop { false };
    std::atomic<int> sends { 0 };
    // Guards the pointer called current and nothing else. Sending happens outside the lock, so
    // that it can overlap with the port being closed.
    juce::SpinLock handOver;
    MidiOutputSink::Ptr current = dm.getMidiOutputSink ("Drums");

    std::thread audio ([&]
    {
        juce::MidiBuffer block;
        block.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 0);

        while (! stop)
        {
            // A reference of its own keeps the sink alive for the whole send, even if the test
            // thread replaces current meanwhile.
            MidiOutputSink::Ptr sink;
            {
                const juce::SpinLock::ScopedLockType sl (handOver);
                sink = current;
            }

            if (sink != nullptr)
                sink->sendBlockOfMessagesNow (block);

            // Counts passes of the loop, including those where the sink was null, so it measures
            // progress and not messages.
            ++sends;
        }
    });

    // Let the sender get going first: on a loaded machine it may not be scheduled for a while.
    EXPECT_TRUE (pumpUntil ([&] { return sends.load() > 0; }, 5000));

    // Even passes disable and odd ones enable, starting from an enabled port. The last pass, 999,
    // enables, so current holds a real sink when the port is closed after the loop.
    for (int i = 0; i < 1000; ++i)
    {
        dm.setMidiOutputEnabled ("Drums", (i % 2) == 1, false);
        auto next = dm.getMidiOutputSink ("Drums");   // the node is re-bound some time later
        juce::Thread::yield();
        const juce::SpinLock::ScopedLockType sl (handOver);
        current = next;
    }

    dm.setMidiOutputEnabled ("Drums", false, false);
    // Discards what was sent while the port was open. It has to follow the disabling, or the final
    // check for an empty output could find messages sent before the close.
    dm.midiPorts->readOutput ("Drums");
    // The sender still holds the closed port for a while: let it send through it many times.
    const int sendsAtClose = sends.load();
    // An expectation and not an assertion: returning early here would destroy a joinable
    // std::thread, which terminates the program.
    EXPECT_TRUE (pumpUntil ([&] { return sends.load() > sendsAtClose + 100; }, 5000));

    stop = true;
    audio.join();
    EXPECT_GT (sends.load(), 0);
    EXPECT_FALSE (dm.isMidiOutputEnabled ("Drums"));
    EXPECT_TRUE (dm.midiPorts->readOutput ("Drums").empty()) << "a closed port sent";
}

/** Counts deliveries that reach it, or are still running, while it is not registered: there must be none. */
struct GuardedCallback final : public juce::MidiInputCallback
{
    // Looks at the flag twice: the first check catches a delivery that starts after the removal,
    // the second one that was still running when the removal returned.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
    {
        ++received;

        if (! registered.load())
            ++unregisteredCalls;

        // Long enough that the message thread often has to wait for a delivery in progress.
        const auto end = juce::Time::getHighResolutionTicks() + juce::Time::secondsToHighResolutionTicks (30.0e-6);
        while (juce::Time::getHighResolutionTicks() < end) {}

        if (! registered.load())
            ++unregisteredCalls;
    }

    std::atomic<bool> registered { false };
    std::atomic<int> received { 0 }, unregisteredCalls { 0 };
};

TEST_F (MidiPorts, ACallbackIsNeverCalledAfterItsRemovalReturns)
{
    dm.setMidiInputEnabled ("Keys", true);
    std::atomic<bool> stop { false };

    // A steady stream into the input, delivered on the port's own thread.
    std::thread feeder ([&]
    {
        while (! stop)
        {
            dm.midiPorts->sendToInput ("Keys", juce::MidiMessage::midiClock());
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    // Keeps the removed callbacks alive until the feeder has been joined, so a late delivery is
    // counted and does not touch freed memory.
    std::vector<std::unique_ptr<GuardedCallback>> removed;
    int totalReceived = 0;

    for (int i = 0; i < 300; ++i)
    {
        auto cb = std::make_unique<GuardedCallback>();
        // Set before the callback is added, because a delivery may come at once on the other
        // thread and would be counted as unregistered.
        cb->registered = true;
        dm.addMidiInputCallback ((i % 2) == 0 ? "Keys" : "", cb.get());
        // One millisecond against 50 microseconds between sends leaves room for up to about twenty
        // clocks in each pass.
        juce::Thread::sleep (1);

        // True on passes 49, 99 and so on up to 299, six times in all, with the callback of that
        // pass still registered.
        if (i % 50 == 49)
        {
            // Closing the port while it delivers, and opening it again.
            dm.setMidiInputEnabled ("Keys", false, false);
            dm.setMidiInputEnabled ("Keys", true, false);
        }

        dm.removeMidiInputCallback ((i % 2) == 0 ? "Keys" : "", cb.get());
        // Cleared only after the removal has returned. Clearing it earlier would count deliveries
        // that are still allowed to finish.
        cb->registered = false;
        totalReceived += cb->received;
        removed.push_back (std::move (cb));
    }

    // Deliveries still queued must find nobody: they all come before a note sent now.
    RecordingCallback after;
    dm.addMidiInputCallback ("Keys", &after);
    dm.midiPorts->sendToInput ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
    EXPECT_TRUE (pumpUntil ([&]
    {
        const std::lock_guard<std::mutex> sl (after.lock);
        // The feeder is still running, so clocks arrive here too and a plain message count would
        // prove nothing. Velocity 1 matters, as a note-on with velocity 0 reads as a note-off.
        return std::any_of (after.messages.begin(), after.messages.end(), [] (auto& m) { return m.isNoteOn(); });
    }, 10000));
    dm.removeMidiInputCallback ("Keys", &after);
    stop = true;
    feeder.join();

    int unregisteredCalls = 0;
    for (auto& cb : removed)
        unregisteredCalls += cb->unregisteredCalls;

    EXPECT_EQ (unregisteredCalls, 0);
    // Without this, a stream that reached nobody would pass the check above for nothing.
    EXPECT_GT (totalReceived, 0) << "the stream never reached a callback";
}

TEST (VirtualMidiBackend, PortsNamedInListsAreCreatedOnce)
{
    VirtualMidiBackend ports;
    // Names are trimmed, the empty entry is skipped and the second Keys adds nothing: two inputs
    // and one output make 3.
    EXPECT_EQ (ports.createPorts (" Keys , Pads,,Keys", "Synth"), 3);
    EXPECT_EQ (ports.getInputNames(), juce::StringArray ({ "Keys", "Pads" }));
    EXPECT_EQ (ports.getOutputNames(), juce::StringArray ({ "Synth" }));
    EXPECT_FALSE (ports.createInput ("Keys"));
    EXPECT_FALSE (ports.sendToInput ("Nowhere", juce::MidiMessage::midiClock()));

    ports.removeInput ("Pads");
    EXPECT_EQ (ports.getInputNames(), juce::StringArray ({ "Keys" }));

    // A headless run names its ports in the environment.
    ::setenv ("DEDUVAVE_VIRTUAL_MIDI_INPUTS", "Env In A,Env In B", 1);
    ::setenv ("DEDUVAVE_VIRTUAL_MIDI_OUTPUTS", "Env Out", 1);
    VirtualMidiBackend fromEnvironment;
    // Counts inputs and outputs together, 2 + 1. The variables belong to the whole process, so
    // they are unset straight afterwards to keep them from later tests.
    EXPECT_EQ (fromEnvironment.createPortsFromEnvironment(), 3);
    ::unsetenv ("DEDUVAVE_VIRTUAL_MIDI_INPUTS");
    ::unsetenv ("DEDUVAVE_VIRTUAL_MIDI_OUTPUTS");
    EXPECT_EQ (fromEnvironment.getInputNames(), juce::StringArray ({ "Env In A", "Env In B" }));
    EXPECT_EQ (fromEnvironment.getOutputNames(), juce::StringArray ({ "Env Out" }));
}

TEST (AlsaMidiBackend, WithoutASequencerListsNothingAndSaysSoAtMostOnce)
{
    if (AlsaMidiBackend::isSequencerPresent())
        GTEST_SKIP() << "this machine has an ALSA sequencer";

    struct CapturingLogger final : public juce::Logger
    {
        void logMessage (const juce::String& m) override { lines.add (m); }
        juce::StringArray lines;
    } logger;

    // The logger is a local that JUCE does not take over, so it must be unset again before it goes
    // out of scope.
    juce::Logger::setCurrentLogger (&logger);

    // The limit of one line holds for all five backends and the manager below together, not for
    // each of them.
    for (int i = 0; i < 5; ++i)
    {
        AlsaMidiBackend alsa;
        RecordingCallback cb;
        EXPECT_TRUE (alsa.getInputNames().isEmpty());
        EXPECT_TRUE (alsa.getOutputNames().isEmpty());
        EXPECT_EQ (alsa.openOutput ("Anything"), nullptr);
    }

    DeviceManager defaultManager;
    defaultManager.setMidiInputEnabled ("Anything", true);
    juce::Logger::setCurrentLogger (nullptr);

    // Zero passes too, since the message may already have been logged before this logger was set.
    EXPECT_LE (logger.lines.size(), 1);
}

} // namespace
} // namespace deduvave::test

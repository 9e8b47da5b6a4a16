// The MIDI Monitor through a real graph: what passes through, what is captured and at which
// tick, the log's stamps, CLEAR, its state (also written by hand, damaged or out of range), and
// the hand-over to the message thread under load and from a second thread.
#include "blocks/curve_monitor/MidiMonitorPlugin.h"
#include "blocks/curve_monitor/OnePortPass.h"
#include "document/DocumentFixture.h"
#include "support/AllocationCounter.h"
#include "support/FamilyRig.h"
#include "engine/threads/ThreadChecks.h"

#include <thread>

namespace deduvave::test::midi_monitor_test
{
namespace
{

// The tests call setParameter, getParameter and their text and name counterparts on the processor
// itself; JUCE marks these index-based calls as deprecated, which would otherwise warn throughout
// the file.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

using MonitorBytes = std::vector<juce::uint8>;

// Runs collect() first, because rendered messages wait in a queue until the message-thread side
// fetches them; without it the list would lack whatever was rendered since the last fetch. The
// bytes are copied, so the result stays valid after a later collect or clear.
std::vector<MonitorBytes> capturedBytes (MidiMonitorPlugin& m)
{
    m.collect();
    std::vector<MonitorBytes> list;
    for (const auto& c : m.getCapture())
        list.emplace_back (c.message.getRawData(), c.message.getRawData() + c.message.getRawDataSize());
    return list;
}

/** Ticks at 960 per quarter note at tempo 120 (no transport), from the start of the pass that
    holds the first captured message. */
juce::int64 monitorTicks (const FamilyRig& rig, juce::int64 time, juce::int64 first)
{
    // At tempo 120 a second holds two quarter notes, hence the factor 2. A message 100 samples
    // into the base pass at 48 kHz gives 100 * 2 / 48000 * 960 = 4 ticks. The quotient is rounded
    // to the nearest tick, not cut off.
    return (juce::int64) std::round ((double) (time - rig.passStart (first)) * 2.0 / rig.setup.sampleRate * 960.0);
}

TEST (MidiMonitor, ThruPowerAndFiltersInEverySetup)
{
    // The groups in "off" are switched off before the message is sent. "passes" is the expectation
    // at the MIDI output and "captured" the one for the capture; they are separate because thru
    // and the filters act on different sides.
    struct Case
    {
        const char* what;
        float power, thru;
        std::vector<MonitorFilters::Group> off;
        MonitorBytes in;
        bool passes, captured;
    };
    // Filters decide about capturing and leave the output alone, so a filtered note still passes.
    // Power overrides both sides. Machine control is still captured when the sysex group is off,
    // while another universal sysex is not: the two rows differ in the second byte, 0x7f against
    // 0x7e, and in the last data byte.
    const Case cases[] {
        { "defaults", 1, 1, {}, { 0x90, 60, 100 }, true, true },
        { "power off: nothing, even with thru", 0, 1, {}, { 0x90, 60, 100 }, false, false },
        { "thru off: captured only", 1, 0, {}, { 0x90, 60, 100 }, false, true },
        { "notes filtered: passed, not captured", 1, 1, { MonitorFilters::notes }, { 0x90, 60, 100 }, true, false },
        { "song select of 2 bytes", 1, 1, {}, { 0xf3, 4 }, true, true },
        { "tune request never", 1, 1, {}, { 0xf6 }, true, false },
        { "machine control with sysex off", 1, 1, { MonitorFilters::sysEx }, { 0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7 }, true, true },
        { "other sysex with sysex off", 1, 1, { MonitorFilters::sysEx }, { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }, true, false },
        { "clock", 1, 1, {}, { 0xf8 }, true, true },
        { "clock filtered", 1, 1, { MonitorFilters::clock }, { 0xf8 }, true, false },
        { "reset under other", 1, 1, {}, { 0xff }, true, true },
    };

    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        for (const auto& c : cases)
        {
            // A new rig for each case keeps captured messages, parameters and filter flags from
            // leaking into the next one.
            FamilyRig rig ("MIDI Monitor", s);
            auto& monitor = rig.blockAs<MidiMonitorPlugin>();
            monitor.setParameter (MidiMonitorPlugin::power, c.power);
            monitor.setParameter (MidiMonitorPlugin::thru, c.thru);
            for (auto g : c.off)
                monitor.setOn (g, false);

            // The message lands 10 ms in and 50 ms are rendered, so it is well inside the rendered
            // range in each setup. The output is expected at the same sample position, which means
            // the block may add no delay.
            const auto at = s.samples (0.01);
            rig.sendMidi (0, c.in, at);
            rig.render (s.samples (0.05));
            EXPECT_EVENTS (c.passes ? Events { event (at, c.in) } : Events {}, rig.midiOut (0)) << c.what;
            EXPECT_EQ (capturedBytes (monitor), c.captured ? std::vector<MonitorBytes> { c.in } : std::vector<MonitorBytes> {}) << c.what;
        }
    });
}

// admits() answers with the index of the group that lets a message in, or -1 when it is refused.
// The default filters are used here, so the three-byte song select is refused for its length and
// not because a group is off.
TEST (MidiMonitor, SongSelectOfAnyLengthButTwoIsNeverCaptured)
{
    // The graph's MIDI sources cut a message to its status's length, so this one is asked directly.
    const juce::uint8 three[] { 0xf3, 4, 5 }, two[] { 0xf3, 4 };
    EXPECT_EQ (MonitorFilters {}.admits (three, 3), -1);
    EXPECT_EQ (MonitorFilters {}.admits (two, 2), (int) MonitorFilters::other);
}

TEST (MidiMonitor, CaptureTicksCountFromThePassOfTheFirstCapturedMessage)
{
    // The time base starts at the pass that holds the first message, so the ticks depend on
    // where the callbacks split: the expected ticks are worked out from the rig's passes.
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Monitor", s);
        auto& monitor = rig.blockAs<MidiMonitorPlugin>();
        // The extra 7 samples put the third message off any round position: at 48 kHz they are
        // worth 0.28 tick, so the rounding in the block and in monitorTicks() has to agree.
        const std::vector<juce::int64> times { s.samples (0.013), s.samples (0.25), s.samples (0.5) + 7, s.samples (1.0) };
        for (auto t : times)
            rig.sendMidi (0, { 0x90, 60, 100 }, t);
        // With 256-sample callbacks at 48 kHz this falls in the first pass and the note at 13 ms
        // (sample 624) in the third, so counting from this message would shift all the expected
        // ticks.
        rig.sendMidi (0, { 0xf6 }, s.samples (0.001));   // never captured: does not start the time base
        rig.render (s.samples (1.2));

        monitor.collect();
        const auto& capture = monitor.getCapture();
        // Has to stop the test on a mismatch, since the loop below indexes the capture by the
        // positions in "times". A captured tune request would show up here as a fifth entry.
        ASSERT_EQ (capture.size(), times.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_EQ (capture[i].tick, monitorTicks (rig, times[i], times[0])) << i;
        EXPECT_EQ (monitor.tempo.load(), 120.0);
        EXPECT_EQ (monitor.timeSigNumerator.load(), 4);
    });
}

// Follows one block through three ways of stamping a log line. The rendered passes add up over the
// whole test, so each send time is an absolute sample position chosen to fall into a pass that is
// still to come.
TEST (MidiMonitor, LogStampsOnlyWhileAnEditorIsOpen)
{
    // Block numbers count the block's passes: laid out for 256-sample callbacks.
    FamilyRig rig ("MIDI Monitor", RunSetup { 48000.0, 256, false });
    auto& monitor = rig.blockAs<MidiMonitorPlugin>();
    rig.sendMidi (0, { 0x90, 60, 100 }, 5);
    rig.render (256);
    EXPECT_TRUE (monitor.takeShown().empty()) << "no editor: nothing queued for the log";
    // The test makes no collect() call before this, so the capture has to be up to date once
    // takeShown() has run, even though the log got nothing.
    EXPECT_EQ (monitor.getCapture().size(), 1u);

    monitor.setEditorOpen (true);
    monitor.setParameter (MidiMonitorPlugin::timeMode, 1.0f);
    // Sample 517 is offset 5 of the third pass. With one pass already rendered, the next three
    // bring the block count to 4.
    rig.sendMidi (0, { 0x90, 61, 100 }, 2 * 256 + 5);
    rig.render (3 * 256);
    EXPECT_EQ (monitor.getBlockCount(), 4u);
    auto shown = monitor.takeShown();
    EXPECT_EQ (monitor.getCapture().size(), 2u);
    ASSERT_EQ (shown.size(), 1u);
    // In this time mode the whole part is the pass number counted from 1 and the fraction is the
    // sample offset in millionths: pass 3, offset 5 gives 3.000005. MonitorLogFormat::sampleDelta
    // turns the same number into text.
    EXPECT_DOUBLE_EQ (shown[0].stamp, 3.000005);

    // In quarter notes otherwise: the transport's position (the rig's stands at 0) ...
    monitor.setParameter (MidiMonitorPlugin::timeMode, 0.0f);
    rig.sendMidi (0, { 0x90, 62, 100 }, 4 * 256 + 10);
    rig.render (256);
    shown = monitor.takeShown();
    ASSERT_EQ (shown.size(), 1u);
    // The transport does not move, so the four passes before this one add nothing and the offset
    // of 10 samples alone makes up the stamp.
    EXPECT_NEAR (shown[0].stamp, 10 * 2.0 / 48000.0, 1e-9);

    // ... and without a transport, tempo 120 counted from the time base (the first pass).
    monitor.setPlayHead (nullptr);
    rig.sendMidi (0, { 0x90, 62, 100 }, 5 * 256 + 10);
    rig.render (256);
    shown = monitor.takeShown();
    ASSERT_EQ (shown.size(), 1u);
    // Sample 1290 counted from the start of the first pass is 0.05375 quarter notes. The base is
    // still the one set by the very first message, which was captured before the editor was
    // opened.
    EXPECT_NEAR (shown[0].stamp, (5.0 * 256 + 10) * 2.0 / 48000.0, 1e-9);
}

TEST (MidiMonitor, ClearStartsAnEmptyCaptureAndANewTimeBase)
{
    FamilyRig rig ("MIDI Monitor", RunSetup { 48000.0, 256, false });
    auto& monitor = rig.blockAs<MidiMonitorPlugin>();
    rig.sendMidi (0, { 0x90, 60, 100 }, 10);
    rig.sendMidi (0, { 0x90, 61, 100 }, 300);
    // Both messages are now past the audio side, and nothing fetches them before the clear. A
    // clear that emptied the list alone would let them reappear at the next collect().
    rig.render (512);
    // Handed over but not collected yet when CLEAR comes: dropped with the rest.
    monitor.clearCapture();
    EXPECT_TRUE (capturedBytes (monitor).empty());

    rig.sendMidi (0, { 0x90, 62, 100 }, 5 * 256 + 100);
    rig.render (6 * 256);
    monitor.collect();
    ASSERT_EQ (monitor.getCapture().size(), 1u);
    // The message is at sample 1380, offset 100 of the sixth pass, and 100 samples are 4 ticks.
    // Had the old time base survived the clear, the tick would be 55.
    EXPECT_EQ (monitor.getCapture()[0].tick, 4) << "offset 100 of its pass at 48 kHz, tempo 120";
}

TEST (MidiMonitor, ParametersNamesAndTexts)
{
    FamilyRig rig ("MIDI Monitor");
    auto& m = rig.blockAs<MidiMonitorPlugin>();
    // The valid indices are 0 to 14. Index 13 lies inside that range and has a value but an empty
    // name, while index 99 lies outside it and reads as 0 without failing.
    EXPECT_EQ (m.getNumParameters(), 15);
    EXPECT_EQ (m.getParameterText (0), juce::String ("61"));
    EXPECT_EQ (m.getParameterText (4), juce::String ("1"));
    EXPECT_EQ (m.getParameterName (1), juce::String ("Saturation"));
    EXPECT_EQ (m.getParameter (13), 1.0f);
    EXPECT_EQ (m.getParameterName (13), juce::String());
    EXPECT_EQ (m.getParameter (99), 0.0f);
    m.setParameter (10, 0.91f);
    EXPECT_EQ (m.getParameterText (10), juce::String ("0.91"));
    m.setParameter (4, 3.5f);
    EXPECT_EQ (m.getParameter (4), 3.5f) << "not limited";
    // The index is ignored: there is a single program, so a name given to program 7 turns up as
    // the name of program 0.
    m.changeProgramName (7, "mine");
    EXPECT_EQ (m.getProgramName (0), juce::String ("mine"));
    EXPECT_EQ (m.getNumPrograms(), 1);
}

TEST (MidiMonitorState, RoundTripHandWrittenDamagedAndOutOfRange)
{
    FamilyRig rig ("MIDI Monitor");
    auto& m = rig.blockAs<MidiMonitorPlugin>();
    // These values differ from those of a new block, so a restore that silently did nothing would
    // fail the comparisons with the second rig.
    m.setParameter (MidiMonitorPlugin::thru, 0.0f);
    m.setParameter (MidiMonitorPlugin::hue, 0.25f);
    m.setOn (MonitorFilters::clock, false);
    m.maxLines = 77;
    m.uiWidth = 700;

    juce::MemoryBlock saved;
    m.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("MIDIMONITORBLOCK"));
    // Parameters are floats written out as doubles: 0.52f widened to a double prints as
    // 0.5199999809265137. The exact text is compared, so a change of number formatting in the
    // saved state fails here.
    EXPECT_EQ (xml->getStringAttribute ("Sat"), juce::String ("0.5199999809265137"));
    EXPECT_EQ (xml->getStringAttribute ("useClock"), juce::String ("0"));

    FamilyRig other ("MIDI Monitor");
    auto& restored = other.blockAs<MidiMonitorPlugin>();
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (restored.getParameter (i), m.getParameter (i)) << i;
    EXPECT_FALSE (restored.isOn (MonitorFilters::clock));
    EXPECT_EQ (restored.maxLines.load(), 77);
    EXPECT_EQ (restored.uiWidth, 700);

    // Written by hand: an absent flag turns on, an absent MaxLines keeps the value, values out
    // of range are kept as they are, a value that is no number keeps the current one.
    const auto apply = [&restored] (const juce::String& text)
    {
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), bytes);
        restored.setStateInformation (bytes.getData(), (int) bytes.getSize());
    };
    apply ("<MIDIMONITORBLOCK Power=\"7\" Thru=\"nan\" uiHeight=\"-5\"/>");
    // The restore above had turned clock off, so this shows that a missing flag is set to on and
    // does not keep its value, unlike MaxLines in the next check.
    EXPECT_TRUE (restored.isOn (MonitorFilters::clock));
    EXPECT_EQ (restored.maxLines.load(), 77);
    EXPECT_EQ (restored.getParameter (MidiMonitorPlugin::power), 7.0f);
    EXPECT_EQ (restored.getParameter (MidiMonitorPlugin::thru), 0.0f);
    EXPECT_EQ (restored.uiHeight, -5);

    // Another block's state, garbage, nothing: unchanged.
    apply ("<MIDICURVEBLOCK Power=\"0\" MaxLines=\"3\"/>");
    // The 16 bytes are the 15 characters of the text and its closing zero.
    const juce::MemoryBlock garbage ("\x01\x02\x03 not a state", 16);
    restored.setStateInformation (garbage.getData(), (int) garbage.getSize());
    restored.setStateInformation (nullptr, 0);
    EXPECT_EQ (restored.getParameter (MidiMonitorPlugin::power), 7.0f);
    EXPECT_EQ (restored.maxLines.load(), 77);
}

TEST (MidiMonitorState, DefaultFilesBesideTheApplicationFillNewBlocks)
{
    const auto folder = juce::File::createTempFile ("monitor-defaults");
    folder.createDirectory();
    // Redirects the lookup of default files to the temporary folder while this object lives, so it
    // has to exist before the first block is created.
    ZidAudioProcessor::ScopedDefaultFolder useIt (folder);
    // Builds a default file as a zero-filled header followed by the binary XML. The settings
    // therefore start at byte 60 of a program file and at byte 160 of a bank file.
    const auto withHeader = [] (size_t header, const juce::String& xml)
    {
        juce::MemoryBlock file (header, true), body;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), body);
        file.append (body.getData(), body.getSize());
        return file;
    };

    InternalPluginFormat format (nullptr);
    // Each call creates a new block, which matters because the defaults are taken in at creation.
    // release() passes the ownership on to the returned pointer of the concrete type.
    const auto make = [&format]
    {
        auto instance = format.createInstance ("MIDI Monitor", {}, 48000.0, 256);
        return std::unique_ptr<MidiMonitorPlugin> (dynamic_cast<MidiMonitorPlugin*> (instance.release()));
    };

    // Created while the folder is still empty, so it shows the built-in limit of 256. It also
    // supplies the paths of the two default files further down.
    auto plain = make();
    EXPECT_EQ (plain->maxLines.load(), 256);

    // A program file alone is read; beside a bank file, only the bank.
    const auto program = withHeader (60, "<MIDIMONITORBLOCK MaxLines=\"55\"/>");
    ASSERT_TRUE (plain->getDefaultProgramFile().replaceWithData (program.getData(), program.getSize()));
    EXPECT_EQ (make()->maxLines.load(), 55);

    const auto bank = withHeader (160, "<MIDIMONITORBLOCK MaxLines=\"77\"/>");
    ASSERT_TRUE (plain->getDefaultBankFile().replaceWithData (bank.getData(), bank.getSize()));
    // The program file with 55 is still in the folder, so 77 proves that the bank file wins.
    EXPECT_EQ (make()->maxLines.load(), 77);
    folder.deleteRecursively();
}

TEST (MidiMonitorState, AHandWrittenProjectOpensWithItsSettingsAndRuns)
{
    DocumentFixture f;
    auto& graph = f.prepareGraph (0, 2, 48000.0, 256);
    // Only two of the settings checked below are switches turned off; the cc flag is left out on
    // purpose of the check at the end, where it must still be on after saving and reopening.
    const auto state = "<MIDIMONITORBLOCK pluginVersion=\"1\" Thru=\"0\" MaxLines=\"12\" useNotes=\"0\" uiWidth=\"640\" uiHeight=\"300\"/>";
    const auto project = "<FILTERGRAPH>" + DocumentFixture::blockFilter (1, "m", "MIDI Monitor", "MIDI Monitor", state) + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("monitor.ndg", project)).wasOk());
    ASSERT_EQ (graph.getNumNodes(), 1);
    auto* m = dynamic_cast<MidiMonitorPlugin*> (graph.getNodes()[0]->getProcessor());
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->getParameter (MidiMonitorPlugin::thru), 0.0f);
    EXPECT_EQ (m->maxLines.load(), 12);
    EXPECT_FALSE (m->isOn (MonitorFilters::notes));
    EXPECT_EQ (m->uiWidth, 640);

    const auto file = f.folder.getChildFile ("again.ndg");
    ASSERT_TRUE (f.doc->saveDocument (file).wasOk());
    auto reopened = f.makeDocument();
    ASSERT_TRUE (f.open (*reopened, file).wasOk());
    auto* again = dynamic_cast<MidiMonitorPlugin*> (reopened->getGraph().getNodes()[0]->getProcessor());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->maxLines.load(), 12);
    EXPECT_FALSE (again->isOn (MonitorFilters::notes));
    EXPECT_TRUE (again->isOn (MonitorFilters::cc));
}

TEST (MidiMonitorSteadyState, CapturingAllocatesNothingAndAFullQueueRefusesAndCounts)
{
    FamilyRig rig ("MIDI Monitor", RunSetup { 48000.0, 256, false });
    auto& monitor = rig.blockAs<MidiMonitorPlugin>();
    monitor.setEditorOpen (true);

    // The block is driven directly here and not through the rig's graph, so that the allocation
    // count covers the block's own work and nothing of the graph.
    OnePortPass pass (256, 1 << 16);
    auto& port = pass.port;
    const juce::uint8 sysex[100] { 0xf0, 0x7d };
    int sent = 0;

    // Far beyond the queue: nothing collects while this runs.
    for (int n = 0; n < 400; ++n)
    {
        port.clear();
        for (int i = 0; i < 40; ++i)
            port.addEvent (juce::MidiMessage (0x90, 60, 1 + i % 100), i);
        port.addEvent (sysex, 100, 50);
        sent += 41;
        ScopedAudioThread audioThread;
        // Counting starts after the port has been filled, so allocations made while adding events
        // are not charged to the block. Both scoped objects end with the pass, before the next one
        // refills the port.
        ScopedAllocationCounter counter;
        pass.run (monitor);
        EXPECT_EQ (counter.getCount(), 0u) << "pass " << n;
    }

    monitor.collect();
    const int kept = (int) monitor.getCapture().size();
    EXPECT_GT (kept, 1000);
    EXPECT_GT (monitor.getNumLost(), 0);
    // A message that finds the queue full has to raise the lost count, so the two numbers must add
    // up to 16400. One dropped silently or kept twice breaks the sum.
    EXPECT_EQ (kept + monitor.getNumLost(), sent) << "every message kept or counted";
    // The editor is open, so what was kept for the capture must also have been queued for the log,
    // in equal number.
    EXPECT_EQ ((int) monitor.takeShown().size(), kept);
}

TEST (MidiMonitorCrossThread, CollectClearAndSaveWhileAnotherThreadCaptures)
{
    // A second thread runs the block as the audio thread does while this one collects,
    // clears and saves: every message is kept once or counted as lost, in order, and the
    // saves never wait for it.
    FamilyRig rig ("MIDI Monitor", RunSetup { 48000.0, 64, false });
    auto& monitor = rig.blockAs<MidiMonitorPlugin>();
    const auto folder = juce::File::createTempFile ("monitor-threads");
    folder.createDirectory();

    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };
    std::thread audio ([&]
    {
        ScopedAudioThread audioThread;
        OnePortPass pass (64);
        int n = 0;
        while (! stop)
        {
            pass.port.clear();
            // n runs on across passes, so the controller values form one unbroken sequence 0 to
            // 127 that starts over. That makes a gap or a swap visible in the capture.
            for (int i = 0; i < 4; ++i, ++n)
                pass.port.addEvent (juce::MidiMessage (0xb0, 1, n % 128), i * 10);
            pass.run (monitor);
            sent += 4;
        }
    });

    int saves = 0;
    for (int i = 0; i < 200; ++i)
    {
        monitor.collect();
        // The clear falls on a round that also saves, since 100 is a multiple of 20, so one of the
        // saves comes directly after a clear.
        if (i == 100)
            monitor.clearCapture();
        if (i % 20 == 0)
            saves += monitor.writeMidiFile (folder.getChildFile ("c.mid")).wasOk() ? 1 : 0;
        juce::Thread::sleep (1);
    }
    stop = true;
    // The other thread must have ended before the last collect(). After that nothing more can
    // arrive, and the capture and the lost count stay still while they are compared.
    audio.join();
    monitor.collect();

    // Rounds 0, 20 and so on up to 180 save, which makes ten, and each must succeed while the
    // other thread keeps capturing.
    EXPECT_EQ (saves, 10);
    const auto& capture = monitor.getCapture();
    ASSERT_FALSE (capture.empty());
    for (size_t i = 1; i < capture.size(); ++i)
    {
        EXPECT_LE (capture[i - 1].tick, capture[i].tick);
        // A lost message leaves a gap in the values, so neighbours are compared just when nothing
        // was lost. The modulo covers the wrap: 127 is followed by 0. Comparing neighbours also
        // avoids assuming a first value, which depends on when the clear came.
        if (monitor.getNumLost() == 0)
        {
            EXPECT_EQ ((capture[i - 1].message.getControllerValue() + 1) % 128, capture[i].message.getControllerValue()) << i;
        }
    }
    folder.deleteRecursively();
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace
} // namespace deduvave::test

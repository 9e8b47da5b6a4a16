/*
 * Drives blocks through a real graph in a test and turns what the sinks recorded into event lists.
 * The constructor that takes a type name puts the block between one source and one sink; events
 * are then scheduled on the source, renderUntil advances the graph, and the output methods read
 * the sink. Rendering also notes where each pass starts, and passStart, passEnd and stepped work
 * from those notes, so they answer only for samples already rendered.
 */
#include "support/FamilyRig.h"

#include "support/MessagePump.h"

#include <algorithm>

namespace deduvave::test
{

// The generator is seeded from the setup, so a run with random callback sizes repeats exactly for
// the same seed.
FamilyRig::FamilyRig (const RunSetup& s)
    : GraphHarness (Options { s.sampleRate, s.preparedBlockSize(), 2, 2, s.doublePrecision }),
      setup (s), random ((juce::int64) s.seed)
{
}

FamilyRig::FamilyRig (const juce::String& typeName, const RunSetup& s) : FamilyRig (typeName, s, {})
{
}

// The order matters: configure may change the block's pins, and the counts read afterwards size
// the source and sink and decide the wiring. While configure runs, source and sink are still null,
// so it must not send events or read outputs.
FamilyRig::FamilyRig (const juce::String& typeName, const RunSetup& s, const std::function<void (FamilyRig&)>& configure)
    : FamilyRig (s)
{
    block = &make (typeName);
    if (configure)
        configure (*this);
    source = &add<SourceBlock> (block->getNumAudioIns(), block->getNumMidiIns(), block->getNumValueIns());
    sink = &add<SinkBlock> (block->getNumAudioOuts(), block->getNumMidiOuts(), block->getNumValueOuts());

    wireEach (*source, *block, block->getNumAudioIns(), block->getNumMidiIns(), block->getNumValueIns());
    wireEach (*block, *sink, block->getNumAudioOuts(), block->getNumMidiOuts(), block->getNumValueOuts());

    prepare();
}

// The factory is a member of this class and is destroyed before the base destructor runs, so the
// clearing done there would come too late for the blocks.
FamilyRig::~FamilyRig()
{
    // The blocks hold the factory's script globals: they go before the factory does.
    player.setProcessor (nullptr);
    graph.clear();
}

void FamilyRig::wireEach (const juce::AudioProcessor& from, const juce::AudioProcessor& to, int audio, int midiPorts, int values)
{
    for (int k = 0; k < audio; ++k)
        EXPECT_TRUE (connect (from, k, to, k));
    for (int k = 0; k < midiPorts; ++k)
        EXPECT_TRUE (connect (from, midi (k), to, midi (k)));
    for (int k = 0; k < values; ++k)
        EXPECT_TRUE (connect (from, value (k), to, value (k)));
}

// Notifications are delivered before the rebuild, so the blocks have heard of the connection by
// then. A graph that is not yet prepared is left alone, since prepare() builds it.
void FamilyRig::wire (const juce::AudioProcessor& from, int sourceChannel, const juce::AudioProcessor& to, int destChannel)
{
    EXPECT_TRUE (connect (from, sourceChannel, to, destChannel));
    deliver();
    if (graph.isPreparedToRender())
        graph.rebuildNow();
}

void FamilyRig::unwire (const juce::AudioProcessor& from, int sourceChannel, const juce::AudioProcessor& to, int destChannel)
{
    EXPECT_TRUE (disconnect (from, sourceChannel, to, destChannel));
    deliver();
    if (graph.isPreparedToRender())
        graph.rebuildNow();
}

void FamilyRig::prepare()
{
    GraphHarness::prepare (0);
}

void FamilyRig::deliver()
{
    deliverPendingMessages();
}

void FamilyRig::renderUntil (juce::int64 end)
{
    while (samplesRun < end)
    {
        const auto size = setup.callback == RunSetup::randomSplit ? 1 + random.nextInt (RunSetup::maxRandomCallback)
                                                                  : setup.callback;
        const auto length = (int) std::min<juce::int64> (size, end - samplesRun);
        // Notes the pieces the graph will cut this callback into. With 1000 samples already run, a
        // callback of 1200 and a prepared size of 512, they start at 1000, 1512 and 2024.
        for (int start = 0; start < length; start += setup.preparedBlockSize())
            passStarts.push_back (samplesRun + start);
        if (throughPlayer)
            runThroughPlayer (1, length);
        else
            run (1, length);
    }
}

// Finds the first start later than the time and steps back one: with starts 0, 512 and 1024,
// sample 512 belongs to the pass at 512 and sample 511 to the one at 0. A time not rendered yet
// fails the test and gives -1.
juce::int64 FamilyRig::passStart (juce::int64 time) const
{
    const auto after = std::upper_bound (passStarts.begin(), passStarts.end(), time);
    if (after == passStarts.begin() || time >= samplesRun)
    {
        ADD_FAILURE() << "sample " << time << " has not been rendered";
        return -1;
    }
    return *std::prev (after);
}

// The end is exclusive: the next pass's start, or the samples run so far for the last pass.
juce::int64 FamilyRig::passEnd (juce::int64 time) const
{
    const auto after = std::upper_bound (passStarts.begin(), passStarts.end(), time);
    return after == passStarts.end() ? samplesRun : *after;
}

Events FamilyRig::stepped (const std::vector<Caused>& values) const
{
    // Sorting by pass alone, and stably, keeps the given order within a pass even where the
    // causes' times run backwards.
    std::vector<Caused> inPassOrder (values);
    std::stable_sort (inPassOrder.begin(), inPassOrder.end(),
                      [this] (const Caused& a, const Caused& b) { return passStart (a.time) < passStart (b.time); });

    Events events;
    // No rendered pass starts at -1, so the first value begins at step 0. With passes at 0 and
    // 512, causes at 10, 20 and 600 are stamped 0, 1 and 512.
    juce::int64 pass = -1, step = 0;
    for (const auto& v : inPassOrder)
    {
        const auto start = passStart (v.time);
        step = start == pass ? step + 1 : 0;
        pass = start;
        events.push_back (valueEvent ((double) (start + step), v.value));
    }
    return events;
}

void FamilyRig::sendMidi (int port, std::vector<juce::uint8> bytes, juce::int64 time)
{
    source->scheduleMidi (port, juce::MidiMessage (bytes.data(), (int) bytes.size()), time);
}

void FamilyRig::sendValue (int pin, double v, juce::int64 time)
{
    source->scheduleValue (pin, v, (double) time);
}

void FamilyRig::sendValues (int pin, const std::vector<Caused>& values)
{
    for (const auto& v : values)
        sendValue (pin, v.value, v.time);
}

void FamilyRig::set (const juce::String& parameterId, float plainValue)
{
    for (auto* p : block->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == parameterId)
        {
            // The parameter takes a normalised value, so the plain one is converted through its
            // own range first.
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (plainValue));
            return;
        }
    ADD_FAILURE() << "no parameter " << parameterId;
}

juce::StringArray FamilyRig::typesOf (void (*registerTypes) (BlockTypeRegistry&))
{
    BlockTypeRegistry registry;
    registerTypes (registry);
    return registry.getTypeNames();
}

juce::StringArray FamilyRig::typesOf (std::initializer_list<void (*) (BlockTypeRegistry&)> families)
{
    BlockTypeRegistry registry;
    for (auto* registerTypes : families)
        registerTypes (registry);
    return registry.getTypeNames();
}

Events FamilyRig::midiOf (const SinkBlock& s, int port)
{
    Events events;
    // The two pointers select the vector's range constructor, which copies the bytes, so the
    // returned list stays valid after clearRecorded().
    for (auto& e : s.midi[(size_t) port])
        events.push_back (event (e.time, { e.message.getRawData(), e.message.getRawData() + e.message.getRawDataSize() }));
    return events;
}

Events FamilyRig::valuesOf (const SinkBlock& s, int pin)
{
    Events events;
    for (auto& e : s.values[(size_t) pin])
        events.push_back (valueEvent (e.time, e.value));
    return events;
}

Events FamilyRig::midiOut (int port) const     { return midiOf (*sink, port); }
Events FamilyRig::valueOut (int pin) const     { return valuesOf (*sink, pin); }

const std::vector<float>& FamilyRig::audioOut (int channel) const
{
    return sink->audio[(size_t) channel];
}

std::vector<int> FamilyRig::outputsUsed() const
{
    std::vector<int> used;
    for (int j = 0; j < (int) sink->midi.size(); ++j)
        if (! sink->midi[(size_t) j].empty())
            used.push_back (j);
    return used;
}

// Empties each list but keeps the number of ports, pins and channels, so indices stay valid. The
// sample count and pass starts carry on, so later events keep absolute times.
void FamilyRig::clearRecorded()
{
    for (auto& port : sink->midi)
        port.clear();
    for (auto& pin : sink->values)
        pin.clear();
    for (auto& channel : sink->audio)
        channel.clear();
}

} // namespace deduvave::test

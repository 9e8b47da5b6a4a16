#pragma once

#include "catalogue/InternalPluginFormat.h"
#include "engine/block/InternalPlugin.h"
#include "support/Event.h"
#include "support/GraphHarness.h"
#include "support/MessagePump.h"
#include "support/RunSetup.h"

#include <functional>
#include <stdexcept>

namespace deduvave::test
{

/** The test rig of every block family: builds blocks by type name through the real factory,
    wires them into a real graph (sources feed MIDI, value and audio events at absolute sample
    times, sinks record what comes out), and renders through the graph's processBlock the way a
    RunSetup says (rate, callback sizes, precision).

    One block with a source on every input and a sink on every output:

        forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
        {
            FamilyRig rig ("MIDI Ch Filter", setup);
            rig.sendMidi (0, { 0x90, 60, 100 }, setup.samples (0.5));
            rig.render (setup.samples (1.0));
            EXPECT_EVENTS (rig.midiOut (0), (Events { event (setup.samples (0.5), { 0x90, 60, 100 }) }));
        });

    Or a graph of its own: make() blocks, add<SourceBlock>/add<SinkBlock>, wire(), prepare(). */
class FamilyRig : public GraphHarness
{
public:
    explicit FamilyRig (const RunSetup& setup = {});
    FamilyRig (const juce::String& typeName, const RunSetup& setup = {});

    /** One block, set up by `configure` (properties, pin changes) before its pins are wired. */
    FamilyRig (const juce::String& typeName, const RunSetup& setup, const std::function<void (FamilyRig&)>& configure);
    ~FamilyRig();

    /** Makes a block of a type through the factory and adds it to the graph. */
    template <typename Block = InternalPlugin>
    Block& make (const juce::String& typeName)
    {
        auto instance = format.createInstance (typeName, {}, setup.sampleRate, setup.preparedBlockSize());
        auto* typed = dynamic_cast<Block*> (instance.get());
        if (typed == nullptr)
            throw std::logic_error ("the factory cannot make a " + typeName.toStdString() + " of that class");
        graph.addNode (std::move (instance));
        return *typed;
    }

    /** Wires (or unwires), delivers the connection notifications, and rebuilds a prepared graph. */
    void wire (const juce::AudioProcessor& source, int sourceChannel, const juce::AudioProcessor& dest, int destChannel);
    void unwire (const juce::AudioProcessor& source, int sourceChannel, const juce::AudioProcessor& dest, int destChannel);

    /** Connects channel, MIDI port and value pin k of `from` to the same of `to`, for k below each
        count (no notification delivered yet: prepare() or deliver() does it). */
    void wireEach (const juce::AudioProcessor& from, const juce::AudioProcessor& to, int audio, int midiPorts, int values);

    /** Prepares the graph as the player does for the setup, without waiting on the clock. */
    void prepare();

    /** Delivers every message posted so far. */
    static void deliver();

    /** Renders until the absolute sample `end`, in callbacks of the setup's size (or its seeded
        random sizes); the last callback is cut short to end there, so that a test can change
        something at an exact sample whatever the split. */
    void renderUntil (juce::int64 end);
    void render (juce::int64 numSamples)  { renderUntil (samplesRun + numSamples); }

    /** Renders through the player (transport, play head) in place of the graph's processBlock. */
    bool throughPlayer = false;

    /** Where each pass the graph ran began (rendered through renderUntil): a callback longer than
        the prepared size is cut into pieces of that size, and a block stamps its step times from
        the start of the piece it runs in. */
    std::vector<juce::int64> passStarts;
    juce::int64 passStart (juce::int64 time) const;
    juce::int64 passEnd (juce::int64 time) const;
    bool samePass (juce::int64 a, juce::int64 b) const   { return passStart (a) == passStart (b); }

    /** A value a block sends, and the sample of the event (or of the pass) that causes it. */
    struct Caused { juce::int64 time; double value; };

    /** What an output that stamps values at step times carries for these: each value at the start
        of the pass that holds its cause plus the number of values before it in that pass, in the
        order given within a pass. */
    Events stepped (const std::vector<Caused>& values) const;

    // With one block (made by the constructor that takes a type name):
    template <typename Block>
    Block& blockAs() const
    {
        auto* typed = dynamic_cast<Block*> (block);
        if (typed == nullptr)
            throw std::logic_error ("the rig's block is not of that class");
        return *typed;
    }

    void sendMidi (int port, std::vector<juce::uint8> bytes, juce::int64 time);
    void sendValue (int pin, double value, juce::int64 time);
    void sendValues (int pin, const std::vector<Caused>& values);

    /** Sets a parameter by its ID to a plain value, as an editor or host would. */
    void set (const juce::String& parameterId, float plainValue);

    Events midiOut (int port) const;
    Events valueOut (int pin) const;
    const std::vector<float>& audioOut (int channel) const;

    /** The MIDI outputs that carried anything, in order. */
    std::vector<int> outputsUsed() const;
    void clearRecorded();

    /** The type names a family registers (its registerTypes), from a fresh registry. */
    static juce::StringArray typesOf (void (*registerTypes) (BlockTypeRegistry&));
    /** The type names several families register, in registration order. */
    static juce::StringArray typesOf (std::initializer_list<void (*) (BlockTypeRegistry&)> families);

    /** What a sink recorded, as event lists. */
    static Events midiOf (const SinkBlock& sink, int port);
    static Events valuesOf (const SinkBlock& sink, int pin);

    const RunSetup setup;
    InternalPluginFormat format { nullptr };
    InternalPlugin* block = nullptr;
    SourceBlock* source = nullptr;
    SinkBlock* sink = nullptr;

private:
    juce::Random random;
};

/** Sets a block property as an inspector row would and lets the block's editor hear of it (it
    listens asynchronously). */
inline void setAsARowWould (WithProperties& block, const juce::String& name, const juce::var& value)
{
    block.setProperty (name, value, true);
    deliverPendingMessages();
}

} // namespace deduvave::test

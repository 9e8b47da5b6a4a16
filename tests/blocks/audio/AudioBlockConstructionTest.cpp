/*
 * Creates audio blocks by type name through the plugin format and checks what they are before they
 * enter a graph: active flag, buses, parameters and initial properties. Tables list the expected
 * values and every row makes its own block, so rows cannot affect each other. Properties are
 * checked twice, once through the getter and once in the XML parsed back from the saved state.
 */
#include "AudioGraph.h"

#include "formats/BlockStateFormat.h"

namespace deduvave::test
{
namespace
{

// Ownership passes from the returned instance to a pointer of the block type. The result is null
// when no InternalPlugin was made, so callers assert before using it.
std::unique_ptr<InternalPlugin> make (InternalPluginFormat& format, const juce::String& typeName)
{
    auto instance = format.createInstance (typeName, {}, 48000.0, 256);
    return std::unique_ptr<InternalPlugin> (dynamic_cast<InternalPlugin*> (instance.release()));
}

// Names come in bus order, so comparing the lists checks the order and the count as well.
juce::StringArray busNames (juce::AudioProcessor& p, bool inputs)
{
    juce::StringArray names;
    for (int i = 0; i < p.getBusCount (inputs); ++i)
        names.add (p.getBus (inputs, i)->getName());
    return names;
}

// What a new block of each audio type is before anything touches it: active or not, its
// buses, and no JUCE parameter.
TEST (AudioBlockConstruction, ActiveFlagBusesAndNoParameters)
{
    struct Case { const char* type; bool active; juce::StringArray outputBuses; int inputBuses; };
    // The last number counts buses, not channels, so the mono and stereo mixers of one width share
    // it. Among the mixers, those with four inputs start inactive and the wider ones start active.
    const Case cases[] {
        { "Auto Mixer 4m->1m", false, { "Output" }, 4 },
        { "Auto Mixer 4s->1s", false, { "Output" }, 4 },
        { "Auto Mixer 8m->1m", true, { "Output" }, 8 },
        { "Auto Mixer 8s->1s", true, { "Output" }, 8 },
        { "Auto Mixer 16m->1m", true, { "Output" }, 16 },
        { "Auto Mixer 16s->1s", true, { "Output" }, 16 },
        { "Click", false, { "Output" }, 0 },
        { "Gain", false, { "Output 1" }, 1 },
        { "Playback", false, { "Output" }, 0 },
        { "Sampler", false, { "Output" }, 2 },
        { "Noise", false, { "Output" }, 0 },
        { "Wave Gen", false, { "Output" }, 0 },
        { "ADSR", false, { "Output 1", "Output 2" }, 1 },
    };

    InternalPluginFormat format (nullptr);
    for (const auto& c : cases)
    {
        auto block = make (format, c.type);
        ASSERT_NE (block, nullptr) << c.type;
        EXPECT_EQ (block->isActive(), c.active) << c.type;
        EXPECT_EQ (busNames (*block, false), c.outputBuses) << c.type;
        EXPECT_EQ (block->getBusCount (true), c.inputBuses) << c.type;
        EXPECT_TRUE (block->getParameters().isEmpty()) << c.type;
    }
}

TEST (AudioBlockConstruction, TheWaveGenOutputKeepsItsNameWhenThePinsAreRebuilt)
{
    InternalPluginFormat format (nullptr);
    auto block = make (format, "Wave Gen");
    ASSERT_NE (block, nullptr);

    // Going from audio to value covers both directions: the first pass adds an input bus for the
    // frequency, the second takes it away again.
    for (auto type : { audioSignal, valueSignal })
    {
        block->setProperty ("FreqType", (int) type, true);
        // Runs the pin rebuild directly with its stored argument, so the buses read below are the
        // ones after the rebuild.
        block->getCustomActions().portsHook (block->getCustomActions().portsArgument);
        EXPECT_EQ (busNames (*block, false), juce::StringArray ("Output"));
        EXPECT_EQ (block->getBusCount (true), type == audioSignal ? 1 : 0);
    }
}

// The properties a new block sets, read back and as a saved project keeps them.
TEST (AudioBlockConstruction, PropertiesSetAtConstructionAreReadAndSaved)
{
    struct Case { const char* type; const char* name; juce::var value; };
    // The C++ type of each value matters, since the comparison below is type-strict: 0 and 0.0 are
    // different expectations.
    const Case cases[] {
        { "Sampler", "PlaybackPosition", 0.0 },
        { "Sampler", "Loop", false },
        { "Sampler", "Reverse", false },
        { "Sampler", "StopOnGateOff", false },
        { "Sampler", "BasePitch", 69.0 },
        { "Sampler", "SoundSource", 0 },
        { "Sampler", "SoundPath", juce::String() },
        { "Playback", "PlaybackPosition", 0.0 },
        { "Playback", "SoundPath", juce::String() },
        { "Gain", "Level", 1.0 },
        { "Click", "ClickSound", "d19d5212145f4101a2d6bb77e3091929" },
        { "Click", "ClickSoundCustomPath", juce::String() },
        { "Wave Gen", "Waveform", 0 },
        { "Wave Gen", "DCType", (int) valueSignal },
    };

    InternalPluginFormat format (nullptr);
    for (const auto& c : cases)
    {
        const auto what = juce::String (c.type) + " " + c.name;
        auto block = make (format, c.type);
        ASSERT_NE (block, nullptr) << what;

        // A property that was never set comes back as this fallback, which matches no row, not
        // even those that expect an empty string.
        const auto read = block->getProperty (c.name, "missing");
        EXPECT_TRUE (read.equalsWithSameType (c.value)) << what << " reads \"" << read.toString() << "\"";

        juce::MemoryBlock state;
        block->getStateInformation (state);
        const auto saved = BlockStateFormat::parse (state.getData(), (int) state.getSize());
        ASSERT_NE (saved, nullptr) << what;
        const auto* properties = saved->getChildByName ("PROPERTIES");
        ASSERT_NE (properties, nullptr) << what;
        // Needed beside the text comparison: a missing attribute also reads as an empty string and
        // would pass for the empty paths.
        EXPECT_TRUE (properties->hasAttribute (c.name)) << what;
        EXPECT_EQ (properties->getStringAttribute (c.name), c.value.toString()) << what;
    }
}

} // namespace
} // namespace deduvave::test

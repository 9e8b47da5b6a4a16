#pragma once

#include <cstring>
#include <vector>

#include "scripting/expression/ScriptHeapLimit.h"

#include "support/ProcessorDefaults.h"

namespace deduvave::test
{

/** A hosted plug-in of the fake format: one gain parameter, stereo in and out, and a
    text state, so tests can tell instances apart and see state restored. */
class FakeFormatInstance : public ProcessorDefaults<juce::AudioPluginInstance>
{
public:
    FakeFormatInstance (const juce::PluginDescription& d, int& liveCounter)
        : ProcessorDefaults (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                      .withOutput ("Out", juce::AudioChannelSet::stereo())),
          description (d), live (liveCounter)
    {
        ++live;
        addHostedParameter (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                         0.0f, 1.0f, 0.5f));
    }

    ~FakeFormatInstance() override { --live; }

    juce::String stateText { "default" };

    static constexpr std::size_t machineBytes = 64 << 20;

    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }
    const juce::String getName() const override { return description.name; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.applyGain (getParameters()[0]->getValue());
    }


    /** Mono or stereo buses, or none (a disabled bus is "supported", as some real plug-ins
        claim and then crash on). */
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        for (const auto* sets : { &layout.inputBuses, &layout.outputBuses })
            for (const auto& set : *sets)
                if (set.size() > 2)
                    return false;

        return true;
    }

    /** The state as text; bytes that are no such text (a 0 byte, broken UTF-8) are given back
        as they came until the text is changed, as a real plug-in keeps what it was given. */
    void getStateInformation (juce::MemoryBlock& block) override
    {
        if (! givenBytes.isEmpty() && stateText == givenBytesText)
            block = givenBytes;
        else
            block.replaceAll (stateText.toRawUTF8(), stateText.getNumBytesAsUTF8());
    }

    void setStateInformation (const void* data, int size) override
    {
        stateText = juce::String::fromUTF8 (static_cast<const char*> (data), size);

        // "needs N bytes" takes them as the state is read, on a machine of machineBytes (the
        // heap limit stands for it): more throws std::bad_alloc, as a plug-in does whose state
        // asks for more memory than there is.
        if (stateText.startsWith ("needs "))
        {
            const ScriptHeapLimit machine (machineBytes);
            room.resize ((size_t) stateText.fromFirstOccurrenceOf ("needs ", false, false).getLargeIntValue());
        }

        const bool isText = stateText.getNumBytesAsUTF8() == (size_t) size && std::memcmp (stateText.toRawUTF8(), data, (size_t) size) == 0;
        givenBytes = isText ? juce::MemoryBlock() : juce::MemoryBlock (data, (size_t) size);
        givenBytesText = stateText;
    }

private:
    std::vector<char> room;
    juce::MemoryBlock givenBytes;
    juce::String givenBytesText;
    juce::PluginDescription description;
    int& live;
};

/** A hosted format whose plug-ins "live" in a folder of our choosing, counting the
    instances it made and those still alive. */
class FakeHostedFormat : public juce::AudioPluginFormat
{
public:
    explicit FakeHostedFormat (juce::File pluginFolder) : folder (std::move (pluginFolder)) {}

    static constexpr const char* formatName = "FakeHosted";

    int instancesCreated = 0;
    int instancesAlive = 0;

    juce::PluginDescription describe (const juce::String& name) const
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = name;
        d.pluginFormatName = formatName;
        d.fileOrIdentifier = folder.getChildFile (name + ".fake").getFullPathName();
        d.manufacturerName = "Test";
        d.category = "Effect";
        d.uniqueId = d.deprecatedUid = name.hashCode();
        d.numInputChannels = d.numOutputChannels = 2;
        return d;
    }

    juce::String getName() const override { return formatName; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String& f) override { return f.endsWith (".fake"); }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return juce::FileSearchPath (folder.getFullPathName()); }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

protected:
    void createPluginInstance (const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        if (d.name == "Broken")
            return callback (nullptr, "The fake plug-in refuses to load");

        ++instancesCreated;
        callback (std::make_unique<FakeFormatInstance> (d, instancesAlive), {});
    }

private:
    juce::File folder;
};

} // namespace deduvave::test

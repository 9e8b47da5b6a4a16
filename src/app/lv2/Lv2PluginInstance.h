#pragma once

#include "app/lv2/Lv2ByteRing.h"
#include "app/lv2/Lv2Parameter.h"
#include "app/lv2/Lv2Worker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lilv/lilv.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace deduvave
{

/** One LV2 plug-in, hosted through lilv.

    Every port has a buffer for the instance's whole life: audio and CV ports their own
    samples (the block's audio is copied in and out, so plug-ins that cannot work in place are
    safe), control ports a value (inputs are the parameters), atom ports a sequence (MIDI in
    and out, and messages to and from the editor). The plug-in is instantiated once, activated
    at once and stays active; only a new sample rate makes a new instance, after the old one
    was activated. Blocks longer than the plug-in was told are run in parts. An instance is
    freed once the threads its library started have nothing left to do (Lv2PluginThreads).

    The state is lilv's: Turtle text naming the port values and the plug-in's own properties.
    A state text from a file is checked before lilv reads it; one it would choke on is refused
    (BlockStateFormat::refusedState, for the load report; the project keeps the text for saving).

    Threads: the audio thread runs processBlock; everything else is the message thread's. While
    the state is restored or the instance is remade the audio thread outputs silence instead of
    waiting. */
class Lv2PluginInstance : public juce::AudioPluginInstance
{
public:
    /** Makes and activates the instance; null with the reason in `error`. Message thread. */
    static std::unique_ptr<Lv2PluginInstance> create (const juce::PluginDescription& description, double sampleRate,
                                                      int blockSize, juce::String& error);

    ~Lv2PluginInstance() override;

    /** The description a scan lists for the plug-in. World lock held by the caller. */
    static juce::PluginDescription describe (const LilvPlugin* plugin);

    // juce::AudioProcessor
    const juce::String getName() const override                 { return description.name; }
    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;
    double getTailLengthSeconds() const override                 { return 0.0; }
    bool acceptsMidi() const override                            { return midiInPort >= 0; }
    bool producesMidi() const override                           { return midiOutPort >= 0; }
    bool hasEditor() const override                              { return hasOwnEditor; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override                                { return 1; }
    int getCurrentProgram() override                             { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override             { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    //==============================================================================
    /** The plug-in's URI. */
    const juce::String& getUri() const noexcept                  { return description.fileOrIdentifier; }
    const LilvPlugin* getLilvPlugin() const noexcept             { return plugin; }
    const LilvInstance* getLilvInstance() const noexcept         { return instance; }

    /** For the editor: a port's value or a message from the editor to a port. Message thread. */
    void writeFromEditor (juce::uint32 portIndex, juce::uint32 size, juce::uint32 protocol, const void* data);

    /** While an editor listens, what the plug-in's atom output ports send is kept for it. */
    void setEditorListening (bool listening) noexcept            { editorListening = listening; }

    /** Hands each message the plug-in sent to the editor since the last call, then each output
        control port's value. Message thread. */
    void forEachEditorMessage (const std::function<void (juce::uint32 port, juce::uint32 size, juce::uint32 type, const void* body)>& message,
                               const std::function<void (juce::uint32 port, float value)>& control);

    /** The features the plug-in got, for its editor (map, unmap, options...). */
    const LV2_Feature* const* getFeatures() const noexcept       { return featureList.data(); }
    juce::uint32 getEventTransferUrid() const noexcept           { return urids.eventTransfer; }
    juce::uint32 getPortIndex (const char* symbol) const;

private:
    struct Port;
    struct Bus;
    struct Urids
    {
        juce::uint32 atomSequence = 0, atomChunk = 0, atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0,
                     atomBool = 0, midiEvent = 0, eventTransfer = 0, maxBlock = 0, minBlock = 0, nominalBlock = 0,
                     sequenceSize = 0, sampleRate = 0;
    };

    Lv2PluginInstance (const LilvPlugin*, juce::PluginDescription, BusesProperties, std::vector<Port>, std::vector<Bus> inputs,
                       std::vector<Bus> outputs, int maxBlockSize);

    static juce::String checkPorts (const LilvPlugin*, std::vector<Port>&);
    static void buildBuses (const LilvPlugin*, const std::vector<Port>&, std::vector<Bus>& inputs, std::vector<Bus>& outputs);

    bool instantiate (double sampleRate, juce::String& error);
    void freeInstance();
    void release (LilvInstance* deactivated);
    void loadDefaultState();
    juce::Result restoreStateText (const char* text, size_t size);
    void runPart (juce::AudioBuffer<float>&, const juce::MidiBuffer&, int start, int length) noexcept;

    static const void* getPortValue (const char* symbol, void* user, uint32_t* size, uint32_t* type);
    static void setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type);
    static int logPrintf (LV2_Log_Handle, LV2_URID, const char*, ...);
    static int logVPrintf (LV2_Log_Handle, LV2_URID, const char*, va_list);

    const LilvPlugin* const plugin;
    const std::string library;   // its threads are waited for before an instance is freed
    const juce::PluginDescription description;
    std::vector<Port> ports;
    std::vector<Bus> inputBuses, outputBuses;
    std::vector<Lv2Parameter*> parameterOfPort;   // by port index; null for other ports
    const int maxBlock;
    Urids urids;

    LilvInstance* instance = nullptr;
    double instanceRate = 0.0;
    juce::SpinLock processLock;   // held by the message thread while it changes the instance

    int midiInPort = -1, midiOutPort = -1, controlInPort = -1;
    juce::MidiBuffer midiOut;

    Lv2Worker worker;
    LV2_Log_Log logData { this, logPrintf, logVPrintf };
    std::vector<LV2_Options_Option> options;
    juce::int32 optionMinBlock = 1, optionMaxBlock = 0, optionNominalBlock = 0, optionSequenceSize = 0;
    float optionSampleRate = 0.0f;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;

    std::vector<float> stateValues;   // port values while lilv saves them
    bool hasOwnEditor = false;   // a UI this host can embed; the generic editor serves the others

    std::atomic<bool> editorListening { false };
    Lv2ByteRing toPlugin { 1 << 16 }, toEditor { 1 << 20 };
    std::vector<juce::uint8> editorScratch;
    std::vector<std::atomic<float>> outputControls;   // by port index

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2PluginInstance)
};

} // namespace deduvave

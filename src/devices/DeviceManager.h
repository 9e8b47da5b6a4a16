#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "devices/EnabledMidiPorts.h"
#include "engine/graph/MidiOutputSink.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace deduvave
{

class JackServerWatch;

/** The one audio device through which the system runs, its device types, the
    audio callbacks it drives, and the MIDI ports enabled by name.

    Threads: everything runs on the message thread (the JACK type's calls to its server run
    on JackCallThread within its bound, the message thread waiting), except
    - the device's callback (audio thread), which runs the audio callbacks under
      the audio callback lock;
    - incoming MIDI (each input's own thread), which reaches the MIDI input
      callbacks under the enabled ports' callback lock.
    The two locks are never held together.

    Errors are returned as texts, empty meaning success; nothing is thrown or shown.
    Every change of device, setup or ports is announced with an asynchronous change message. */
class DeviceManager : public juce::ChangeBroadcaster
{
public:
    /** The requested or current setup of the audio device. */
    struct AudioDeviceSetup
    {
        juce::String outputDeviceName;      ///< empty = no output device
        juce::String inputDeviceName;       ///< empty = no input device
        double sampleRate = 0;              ///< 0 = let the device choose
        int bufferSize = 0;                 ///< 0 = the device's default
        juce::BigInteger inputChannels;     ///< bit i = input channel i
        bool useDefaultInputChannels = true;
        juce::BigInteger outputChannels;
        bool useDefaultOutputChannels = true;

        bool operator== (const AudioDeviceSetup&) const;
        bool operator!= (const AudioDeviceSetup& other) const { return ! operator== (other); }
    };

    /** The input level, shared with displays. It is measured only while a display holds a reference. */
    class LevelMeter : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<LevelMeter>;

        /** Any thread. */
        double getCurrentLevel() const noexcept { return level.load (std::memory_order_relaxed); }

        /** Audio thread: peak hold with a slow decay, per sample. */
        void updateLevel (const float* const* channels, int numChannels, int numSamples) noexcept;

    private:
        std::atomic<float> level { 0.0f };
    };

    /** Uses the given MIDI back ends; by default the ALSA sequencer and the process-wide virtual ports. */
    explicit DeviceManager (MidiPortLayer::Backends midiBackends = MidiPortLayer::createDefaultBackends());
    ~DeviceManager() override;

    //==============================================================================
    // Start-up

    /** Restores a stored "DEVICESETUP" record (or none): the audio device and its setup, then the
        MIDI ports it names. Without a usable record the default device opens and no MIDI port is
        touched. When the stored device fails and selectDefaultDeviceOnFailure is true, the default
        device opens afterwards. Returns the error the stored setup met, empty when it opened. */
    juce::String initialise (int numInputChannelsNeeded, int numOutputChannelsNeeded,
                             const juce::XmlElement* savedState, bool selectDefaultDeviceOnFailure);

    /** Opens the default device of the current type. When that opens nothing, tries the default
        devices of the other types in order, ending with the silent device of the
        "No audio hardware" type, so the graph can always run. Returns the error of the first
        attempt when nothing opened, else empty. */
    juce::String initialiseDefault (const juce::String& preferredDefaultDeviceName = {},
                                    const AudioDeviceSetup* preferredSetupOptions = nullptr);

    /** A copy of the last setup record ("DEVICESETUP"), or null before the first one. */
    std::unique_ptr<juce::XmlElement> createStateXml() const;

    /** Called with the new record each time a choice (a device, type, rate, block size,
        channels, a MIDI port ticked or unticked) rebuilds it, wherever the choice was made;
        not while a stored record is being restored, so a device that was absent at start
        stays remembered. The application stores the record at once. Message thread. */
    std::function<void (const juce::XmlElement& record)> onSetupChosen;

    //==============================================================================
    // Device types

    void createDeviceTypesIfNeeded();
    /** Lets every type scan for devices; done once in the manager's life. */
    void scanDevicesIfNeeded();
    const juce::OwnedArray<juce::AudioIODeviceType>& getAvailableDeviceTypes();
    juce::AudioIODeviceType* getCurrentDeviceTypeObject() const;
    juce::String getCurrentAudioDeviceType() const { return currentDeviceType; }

    /** Lets every type scan for its devices again and announces the change. The ALSA type
        reports no changes of its own, so this is how devices that came or went show up. */
    void rescanDevices();

    /** Switches to another device type and opens its default devices. Returns "" or the error. */
    juce::String setCurrentAudioDeviceType (const juce::String& typeName, bool treatAsChosenDevice);

    /** What to tell the user when the type lists no device: why, when the type knows (its
        server is not running or does not answer), else that none was found. */
    static juce::String describeNoDevice (juce::AudioIODeviceType& type);

    /** True when one of the type's device names of that direction equals the name,
        both trimmed and compared ignoring case. */
    static bool deviceListContains (juce::AudioIODeviceType* type, bool isInput, const juce::String& name);

    //==============================================================================
    // The audio device

    /** Opens, reopens or reconfigures the device. Returns "" or the error text. */
    juce::String setAudioDeviceSetup (const AudioDeviceSetup& newSetup, bool treatAsChosenDevice);
    void getAudioDeviceSetup (AudioDeviceSetup& result) const { result = currentSetup; }
    AudioDeviceSetup getAudioDeviceSetup() const { return currentSetup; }

    juce::AudioIODevice* getCurrentAudioDevice() const noexcept { return currentAudioDevice.get(); }
    void closeAudioDevice();
    void restartLastAudioDevice();

    int getNumInputChannelsNeeded() const noexcept  { return numInputChansNeeded; }
    int getNumOutputChannelsNeeded() const noexcept { return numOutputChansNeeded; }
    void setNumChannelsNeeded (int numInputs, int numOutputs) noexcept;

    /** Message thread. The callback is told the device is about to start (outside the lock), then added. */
    void addAudioCallback (juce::AudioIODeviceCallback* callback);
    /** Message thread. Waits at most one audio block; the callback is told the device stopped. */
    void removeAudioCallback (juce::AudioIODeviceCallback* callback);

    /** The input level meter; holding the reference makes the manager measure the level. */
    LevelMeter::Ptr getInputLevelGetter() noexcept { return inputLevelGetter; }

    /** The device callbacks that reached the registered callbacks so far (any thread), and
        when the first did (juce::Time::getMillisecondCounterHiRes(); 0 before it): a run shows
        with these that audio really flowed, without an audio callback of its own. */
    juce::int64 getNumAudioCallbacks() const noexcept   { return numCallbacks.load (std::memory_order_relaxed); }
    double getFirstAudioCallbackTime() const noexcept   { return firstCallbackAt.load (std::memory_order_relaxed); }

    //==============================================================================
    // Another device in place of the chosen one

    /** One line for the user while a device other than the chosen one runs, saying which runs
        instead and why: the stored device was missing or would not open at start-up, or the
        device stopped by itself (a JACK server that shut down). Empty while the chosen device
        runs. A JACK device taken over so comes back by itself once its server answers again;
        choosing any device ends the state. Message thread. */
    const juce::String& getFallbackNotice() const noexcept { return fallbackNotice; }

    //==============================================================================
    // MIDI ports (by exact name)

    juce::StringArray getMidiInputDeviceNames() const  { return midiPorts.getInputNames(); }
    juce::StringArray getMidiOutputDeviceNames() const { return midiPorts.getOutputNames(); }

    /** Opens and starts, or stops and closes, the input of that name. Failures are silent.
        With saveAndNotify the setup record is rebuilt and a change message sent,
        unless the input was enabled already and stays so. */
    void setMidiInputEnabled (const juce::String& name, bool enabled, bool saveAndNotify = true);
    bool isMidiInputEnabled (const juce::String& name) const  { return midiPorts.isInputEnabled (name); }
    juce::StringArray getEnabledMidiInputs() const            { return midiPorts.getEnabledInputs(); }

    /** The same for an output. A disabled output is closed at once: a node that still holds
        its sink afterwards sends nothing, and never to a freed device. */
    void setMidiOutputEnabled (const juce::String& name, bool enabled, bool saveAndNotify = true);
    bool isMidiOutputEnabled (const juce::String& name) const  { return midiPorts.isOutputEnabled (name); }
    juce::StringArray getEnabledMidiOutputs() const            { return midiPorts.getEnabledOutputs(); }

    /** The enabled output of that name, or null. */
    MidiOutputSink::Ptr getMidiOutputSink (const juce::String& name) const  { return midiPorts.getOutputSink (name); }
    /** Every enabled output, in the order they were enabled. */
    juce::Array<MidiOutputSink::Ptr> getEnabledMidiOutputSinks() const      { return midiPorts.getEnabledOutputSinks(); }

    /** Registers the callback for the enabled input of that name ("" = every input); nothing
        happens when that input is not enabled. A pair is never registered twice. */
    void addMidiInputCallback (const juce::String& deviceName, juce::MidiInputCallback* callback);
    /** Unregisters the pair; a null callback removes every callback of that name. */
    void removeMidiInputCallback (const juce::String& deviceName, juce::MidiInputCallback* callback);

    /** How often MIDI ports opened and closed and input callbacks were registered and
        unregistered since the manager was made. Message thread. */
    EnabledMidiPorts::Activity getMidiPortActivity() const noexcept  { return midiPorts.getActivity(); }

    /** Delivers a message as if the enabled input of that name had received it
        (any thread but the audio thread). For tests and for feeding from elsewhere. */
    void handleIncomingMidiMessageInt (MidiInputPort& source, const juce::MidiMessage& message);

protected:
    /** Appends the device types: ALSA, JACK and "No audio hardware". Tests override it. */
    virtual void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types);

private:
    class CallbackHandler;
    friend class CallbackHandler;
    friend class DeviceSetupRecord;

    void audioDeviceIOCallbackInt (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                   int numSamples, const juce::AudioIODeviceCallbackContext& context);
    void audioDeviceAboutToStartInt (juce::AudioIODevice* device);
    void audioDeviceStoppedInt();
    void audioDeviceErrorInt (const juce::String& message);
    void audioDeviceListChanged();

    void insertDefaultDeviceNames (AudioDeviceSetup& setup) const;
    static juce::String scanErrorOf (juce::AudioIODeviceType* type);
    void deleteCurrentDevice();
    void readBackDeviceSetup();
    void updateXml();
    bool isDeviceRunning() const;
    juce::String openDefaultOfCurrentType (const juce::String& preferredName, const AudioDeviceSetup* preferred);
    juce::String openDevice (juce::AudioIODevice& device);

    /** The device the user chose, while another runs in its place. */
    struct ChosenDevice
    {
        juce::String typeName;
        AudioDeviceSetup setup;
    };

    void fallBack (const ChosenDevice& chosen, const juce::String& error, bool stopped, bool watchForReturn);
    void forgetFallback();
    void replaceStoppedDevice();
    void takeBackChosenDevice();
    juce::AudioIODeviceType* findType (const juce::String& typeName) const;

    class StoppedDeviceCheck;

    juce::OwnedArray<juce::AudioIODeviceType> availableDeviceTypes;
    AudioDeviceSetup currentSetup;
    std::unique_ptr<juce::AudioIODevice> currentAudioDevice;
    juce::Array<juce::AudioIODeviceCallback*> callbacks;
    int numInputChansNeeded = 2, numOutputChansNeeded = 2;
    juce::String currentDeviceType;
    std::unique_ptr<juce::XmlElement> lastExplicitSettings;
    bool listNeedsScanning = true;
    bool restoringRecord = false;   // a restore rebuilds the record but is no choice of the user's
    std::optional<ChosenDevice> chosenDevice;   // while another device runs in its place
    juce::String fallbackNotice;
    std::unique_ptr<JackServerWatch> serverWatch;   // while the chosen device is JACK's
    int looksWithoutDevice = 0;                     // the server answered, but without the chosen device
    juce::AudioBuffer<float> tempBuffer;

    EnabledMidiPorts midiPorts;
    juce::StringArray midiInsFromXml, midiOutsFromXml;   // the ports the restored record named

    juce::CriticalSection audioCallbackLock;
    LevelMeter::Ptr inputLevelGetter { new LevelMeter() };
    std::atomic<juce::int64> numCallbacks { 0 };
    std::atomic<double> firstCallbackAt { 0.0 };
    std::atomic<bool> channelsHidden { false };   // the device runs one channel only because it will not run none
    std::unique_ptr<CallbackHandler> callbackHandler;
    std::unique_ptr<StoppedDeviceCheck> stoppedDeviceCheck;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceManager)
};

} // namespace deduvave

/*
 * Runs one audio device at a time, feeds its blocks to a list of callbacks, and keeps the set-up
 * that describes it. A choice goes through setAudioDeviceSetup(), which creates, settles, opens
 * and starts the device, then reads back what it took. After that the device calls
 * CallbackHandler, which forwards to the Int methods; audioCallbackLock guards the callback list
 * and scratch buffer they share with the message thread. When a device stops by itself,
 * StoppedDeviceCheck leads to replaceStoppedDevice(), which runs another one and may watch for the
 * JACK server, ending in takeBackChosenDevice(). Device types are created and scanned on first
 * need.
 */
#include "devices/DeviceManager.h"
#include "devices/DeviceSetupRecord.h"
#include "devices/JackAudioDeviceType.h"
#include "devices/JackServerWatch.h"
#include "devices/NullAudioDevice.h"
#include "devices/NullAudioDeviceType.h"
#include "devices/QuietJackMessages.h"
#include "engine/threads/ThreadChecks.h"

#include <array>

namespace deduvave
{

namespace
{
    /** Runs every callback but the first into the scratch buffer and adds what it made to the
        outputs. Audio thread. */
    void mixInOtherCallbacks (const juce::Array<juce::AudioIODeviceCallback*>& all, juce::AudioBuffer<float>& temp,
                              const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                              int numSamples, const juce::AudioIODeviceCallbackContext& context) noexcept
    {
        // The scratch buffer was made when the device started; never grown here. A device that
        // hands over more than it announced gets the other callbacks run in pieces of that size.
        const int room = temp.getNumSamples();
        // Outputs beyond the scratch channels keep the first callback's sound alone, so the
        // scratch is not indexed past its end.
        const int numTemp = juce::jmin (numOutputs, temp.getNumChannels());
        auto* const* scratch = temp.getArrayOfWritePointers();

        // `start` shifts the destination alone: the caller has already shifted the inputs, and the
        // scratch is used from its beginning for each callback, so `n` must not exceed `room`.
        const auto runPiece = [&] (const float* const* ins, int numIns, int start, int n)
        {
            for (int i = 1; i < all.size(); ++i)
            {
                all.getUnchecked (i)->audioDeviceIOCallbackWithContext (ins, numIns, scratch, numTemp, n, context);

                // The scratch is not cleared between callbacks, so each callback has to fill all
                // the samples it is given; what it left unwritten would be added again from the
                // one before. A null output is skipped, though its callback has still run.
                for (int chan = 0; chan < numTemp; ++chan)
                    if (auto* dst = outputs[chan])
                        juce::FloatVectorOperations::add (dst + start, scratch[chan], n);
            }
        };

        // The usual case: the block fits, and the input pointers go through as they are, with no
        // limit on their number.
        if (numSamples <= room)
        {
            runPiece (inputs, numInputs, 0, numSamples);
            return;
        }

        constexpr int maxPieceChannels = 64;   // inputs the other callbacks see in a piece
        // A fixed array on the stack keeps the audio thread from allocating. The entries stay null
        // until filled, and a null input stays null in each piece.
        std::array<const float*, (size_t) maxPieceChannels> pieceInputs {};
        const int numPieceInputs = juce::jmin (numInputs, maxPieceChannels);

        // With room for 512 samples, a block of 1200 runs as pieces starting at 0, 512 and 1024,
        // of 512, 512 and 176 samples. audioDeviceAboutToStartInt() makes the buffer at least one
        // sample long, so the step is above zero and the loop ends.
        for (int start = 0; start < numSamples; start += room)
        {
            for (int chan = 0; chan < numPieceInputs; ++chan)
                pieceInputs[(size_t) chan] = inputs[chan] != nullptr ? inputs[chan] + start : nullptr;

            runPiece (pieceInputs.data(), numPieceInputs, start, juce::jmin (room, numSamples - start));
        }
    }
}

//==============================================================================
class DeviceManager::CallbackHandler final : public juce::AudioIODeviceCallback,
                                             public MidiInputPort::Listener,
                                             public juce::AudioIODeviceType::Listener
{
public:
    // The device, the MIDI inputs and the device types all hold a pointer to this handler, so it
    // has to outlive its ties to them; the manager's destructor undoes those first.
    explicit CallbackHandler (DeviceManager& m) noexcept : owner (m) {}

    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        owner.audioDeviceIOCallbackInt (ins, numIns, outs, numOuts, numSamples, context);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { owner.audioDeviceAboutToStartInt (device); }
    void audioDeviceStopped() override                                  { owner.audioDeviceStoppedInt(); }
    void audioDeviceError (const juce::String& message) override        { owner.audioDeviceErrorInt (message); }

    void handleIncomingMidiMessage (MidiInputPort& source, const juce::MidiMessage& message) override
    {
        owner.handleIncomingMidiMessageInt (source, message);
    }

    void audioDeviceListChanged() override { owner.audioDeviceListChanged(); }

private:
    DeviceManager& owner;
};

/** Looks at the device once the notification that it changed has returned: a device that
    stopped is deleted only then, never from inside its own notification. */
class DeviceManager::StoppedDeviceCheck final : private juce::AsyncUpdater
{
public:
    explicit StoppedDeviceCheck (DeviceManager& m) noexcept : owner (m) {}
    // A check that is still posted would otherwise run on an object that is gone.
    ~StoppedDeviceCheck() override { cancelPendingUpdate(); }

    // Several calls before the message thread gets round to it end in a single check.
    void check() { triggerAsyncUpdate(); }

private:
    // The state is looked at afresh here, so a device replaced in the meantime passes. One that is
    // stopped without an error was not lost and is left alone.
    void handleAsyncUpdate() override
    {
        if (auto* device = owner.currentAudioDevice.get(); device != nullptr && ! device->isPlaying()
                                                           && device->getLastError().isNotEmpty())
            owner.replaceStoppedDevice();
    }

    DeviceManager& owner;
};

//==============================================================================
bool DeviceManager::AudioDeviceSetup::operator== (const AudioDeviceSetup& other) const
{
    // Names compare exactly, case included. "Out" and "out" are two different set-ups here,
    // although deviceListContains() would accept either for the same device.
    return outputDeviceName == other.outputDeviceName
        && inputDeviceName == other.inputDeviceName
        && sampleRate == other.sampleRate
        && bufferSize == other.bufferSize
        && inputChannels == other.inputChannels
        && useDefaultInputChannels == other.useDefaultInputChannels
        && outputChannels == other.outputChannels
        && useDefaultOutputChannels == other.useDefaultOutputChannels;
}

void DeviceManager::LevelMeter::updateLevel (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // Works on a local copy and stores it once per block. The level is a lone number with no other
    // data published through it, so relaxed order is enough.
    auto current = level.load (std::memory_order_relaxed);

    if (numChannels <= 0)
    {
        current = 0.0f;
    }
    else
    {
        // A null channel still counts in the divisor, as silence: 0.8 on one of two channels, the
        // other null, reads as 0.4.
        const auto scale = 1.0f / (float) numChannels;

        for (int i = 0; i < numSamples; ++i)
        {
            float s = 0.0f;

            for (int c = 0; c < numChannels; ++c)
                if (channels[c] != nullptr)
                    s += std::abs (channels[c][i]);

            s *= scale;

            if (s > current)             current = s;
            else if (current > 0.001f)   current *= 0.99992f;
            else                         current = 0.0f;
        }
    }

    level.store (current, std::memory_order_relaxed);
}

//==============================================================================
DeviceManager::DeviceManager (MidiPortLayer::Backends midiBackends)
    : midiPorts (std::move (midiBackends)),
      callbackHandler (std::make_unique<CallbackHandler> (*this)),
      stoppedDeviceCheck (std::make_unique<StoppedDeviceCheck> (*this))
{
}

// The order matters. The pending check and the server watch go first, as both call back into the
// manager. The device is closed while the handler still exists, because stopping it notifies the
// callbacks through the handler.
DeviceManager::~DeviceManager()
{
    stoppedDeviceCheck.reset();
    serverWatch.reset();
    deleteCurrentDevice();

    // The inputs deliver to the handler, so they go before it.
    midiPorts.closeAll();

    for (auto* type : availableDeviceTypes)
        type->removeListener (callbackHandler.get());

    callbackHandler.reset();
    availableDeviceTypes.clear();
}

//==============================================================================
void DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    // The order is used twice: the first type becomes the current one, and initialiseDefault()
    // tries the others in this order, so the silent device comes last. The ALSA call gives null
    // where JUCE is built without ALSA; createDeviceTypesIfNeeded() drops such an entry.
    types.add (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    types.add (new JackAudioDeviceType());
    types.add (new NullAudioDeviceType());
}

// Fills the list once; later calls find it filled and return. Nothing is scanned yet, so the types
// may still have no device names.
void DeviceManager::createDeviceTypesIfNeeded()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    if (! availableDeviceTypes.isEmpty())
        return;

    juce::OwnedArray<juce::AudioIODeviceType> types;
    createAudioDeviceTypes (types);

    while (! types.isEmpty())
    {
        // removeAndReturn() hands over the object without deleting it, so ownership moves from the
        // local list to the member list, in the same order.
        if (auto* type = types.removeAndReturn (0))
        {
            availableDeviceTypes.add (type);
            type->addListener (callbackHandler.get());
        }
    }

    if (auto* first = availableDeviceTypes.getFirst())
        currentDeviceType = first->getTypeName();
}

void DeviceManager::scanDevicesIfNeeded()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    if (! listNeedsScanning)
        return;

    // Cleared before the scan, so a call that comes back here during it returns instead of
    // scanning again.
    listNeedsScanning = false;
    createDeviceTypesIfNeeded();

    const QuietJackMessages quiet;   // no server is no error: JACK is one device type of several
    for (auto* type : availableDeviceTypes)
    {
        type->scanForDevices();

        // A server that is not there is the usual case; one that does not answer is news.
        if (const auto error = scanErrorOf (type); error.isNotEmpty() && error != JackAudioDeviceType::notRunningMessage
                                                    && error != JackAudioDeviceType::notInstalledMessage)
            juce::Logger::writeToLog ("Looking for " + type->getTypeName() + " devices: " + error);
    }
}

// Empty for a null type, since a dynamic_cast of null gives null, and for types other than JACK.
// Callers can therefore pass the result of a lookup unchecked.
juce::String DeviceManager::scanErrorOf (juce::AudioIODeviceType* type)
{
    // A type that found nothing because its server is not there or did not answer says so.
    if (auto* jack = dynamic_cast<JackAudioDeviceType*> (type))
        return jack->getLastScanError();

    return {};
}

// The scan's own reason comes first; without one the text is generic, such as "No ALSA device was
// found".
juce::String DeviceManager::describeNoDevice (juce::AudioIODeviceType& type)
{
    if (const auto error = scanErrorOf (&type); error.isNotEmpty())
        return error;

    return "No " + type.getTypeName() + " device was found";
}

// Looks again even if a scan was already made. audioDeviceListChanged() is called directly, so the
// set-up is read back and listeners hear of it even when no type reports a change.
void DeviceManager::rescanDevices()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    listNeedsScanning = true;
    scanDevicesIfNeeded();
    audioDeviceListChanged();
}

// The first call may take as long as a full scan. The reference stays good until the manager is
// destroyed, as the list is filled once and emptied in the destructor.
const juce::OwnedArray<juce::AudioIODeviceType>& DeviceManager::getAvailableDeviceTypes()
{
    scanDevicesIfNeeded();
    return availableDeviceTypes;
}

// Falls back to the first type when the current name matches none, and gives null just while the
// list is empty. findType() is the strict lookup.
juce::AudioIODeviceType* DeviceManager::getCurrentDeviceTypeObject() const
{
    for (auto* type : availableDeviceTypes)
        if (type->getTypeName() == currentDeviceType)
            return type;

    return availableDeviceTypes.getFirst();
}

// Case and surrounding spaces are ignored, so "usb out " finds "USB Out". A null type lists
// nothing.
bool DeviceManager::deviceListContains (juce::AudioIODeviceType* type, bool isInput, const juce::String& name)
{
    if (type == nullptr)
        return false;

    for (auto& deviceName : type->getDeviceNames (isInput))
        if (deviceName.trim().equalsIgnoreCase (name.trim()))
            return true;

    return false;
}

namespace
{
    /** The type's own spelling of a name that deviceListContains() accepts, so that a stored name
        differing in case or spaces opens the device rather than failing to create it. */
    juce::String listedDeviceName (juce::AudioIODeviceType& type, bool isInput, const juce::String& name)
    {
        const auto names = type.getDeviceNames (isInput);

        // An exact match wins, so two listed names that differ just in case stay apart. An empty
        // name stays empty, meaning that this side has no device.
        if (name.isEmpty() || names.contains (name))
            return name;

        for (auto& deviceName : names)
            if (deviceName.trim().equalsIgnoreCase (name.trim()))
                return deviceName;

        return name;
    }
}

// Switches type and opens its default device. An unknown name, or the type already in use, changes
// nothing and returns no error. The old device is closed while its type is still the current one.
juce::String DeviceManager::setCurrentAudioDeviceType (const juce::String& typeName, bool treatAsChosenDevice)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    scanDevicesIfNeeded();

    const auto known = std::any_of (availableDeviceTypes.begin(), availableDeviceTypes.end(),
                                    [&] (auto* type) { return type->getTypeName() == typeName; });

    if (! known || typeName == currentDeviceType)
        return {};

    deleteCurrentDevice();
    currentDeviceType = typeName;

    // A type whose server did not answer at the last look gets another look: it may answer now.
    if (auto* type = getCurrentDeviceTypeObject(); scanErrorOf (type).isNotEmpty())
    {
        const QuietJackMessages quiet;
        type->scanForDevices();
    }

    AudioDeviceSetup setup;
    insertDefaultDeviceNames (setup);
    currentSetup.inputDeviceName.clear();
    currentSetup.outputDeviceName.clear();

    auto error = setAudioDeviceSetup (setup, treatAsChosenDevice);
    sendChangeMessage();

    // A type that offers no device leaves both names empty, which setAudioDeviceSetup() takes as a
    // wish for no device and not as a failure. The reason the scan gave is returned instead, so
    // the user learns why nothing runs.
    if (error.isEmpty() && currentAudioDevice == nullptr)
        error = scanErrorOf (getCurrentDeviceTypeObject());

    return error;
}

//==============================================================================
void DeviceManager::setNumChannelsNeeded (int numInputs, int numOutputs) noexcept
{
    // Negative counts become 0. A device that is already open is not touched; the counts are used
    // the next time a set-up is filled in or opened.
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    numInputChansNeeded = juce::jmax (0, numInputs);
    numOutputChansNeeded = juce::jmax (0, numOutputs);
}

juce::String DeviceManager::initialise (int numInputChannelsNeeded, int numOutputChannelsNeeded,
                                        const juce::XmlElement* savedState, bool selectDefaultDeviceOnFailure)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    return DeviceSetupRecord::restore (*this, savedState, numInputChannelsNeeded, numOutputChannelsNeeded,
                                       selectDefaultDeviceOnFailure);
}

// Fills in empty names and leaves given ones alone. With 2 inputs and 0 outputs needed, just the
// input is named; with 0 and 0, just the output. If the type lists no device, indexing the
// StringArray out of range gives an empty string and the name stays empty.
void DeviceManager::insertDefaultDeviceNames (AudioDeviceSetup& setup) const
{
    if (auto* type = getCurrentDeviceTypeObject())
    {
        // With no channel wanted at all the output device still opens, with no channel: the
        // graph, and the MIDI it carries, runs at its pace.
        const auto wantsOutput = numOutputChansNeeded > 0 || numInputChansNeeded == 0;

        if (wantsOutput && setup.outputDeviceName.isEmpty())
            setup.outputDeviceName = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];

        if (numInputChansNeeded > 0 && setup.inputDeviceName.isEmpty())
            setup.inputDeviceName = type->getDeviceNames (true)[type->getDefaultDeviceIndex (true)];
    }
}

// Builds the set-up in three layers: the preferred options, then the preferred name on each side
// that needs channels and lists it, then the type's defaults for what is still empty. It opens as
// not chosen by the user, so the stored record stays as it was.
juce::String DeviceManager::openDefaultOfCurrentType (const juce::String& preferredName, const AudioDeviceSetup* preferred)
{
    AudioDeviceSetup setup;

    if (preferred != nullptr)
        setup = *preferred;

    if (preferredName.isNotEmpty())
    {
        if (auto* type = getCurrentDeviceTypeObject())
        {
            if (numOutputChansNeeded > 0 && deviceListContains (type, false, preferredName))
                setup.outputDeviceName = preferredName;

            if (numInputChansNeeded > 0 && deviceListContains (type, true, preferredName))
                setup.inputDeviceName = preferredName;
        }
    }

    insertDefaultDeviceNames (setup);
    return setAudioDeviceSetup (setup, false);
}

bool DeviceManager::isDeviceRunning() const
{
    // A device that is open but has stopped does not count, which is what sends
    // initialiseDefault() on to the next type.
    return currentAudioDevice != nullptr && currentAudioDevice->isPlaying();
}

// Tries the current type first, then the others. If another type takes over, the result is empty;
// the first type's error is returned when none runs, as that is the one that was asked for.
juce::String DeviceManager::initialiseDefault (const juce::String& preferredDefaultDeviceName,
                                               const AudioDeviceSetup* preferredSetupOptions)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    scanDevicesIfNeeded();

    const auto firstError = openDefaultOfCurrentType (preferredDefaultDeviceName, preferredSetupOptions);

    if (isDeviceRunning())
        return firstError;

    // Nothing runs: try the other types in order; the last one is the silent device.
    const auto firstType = currentDeviceType;

    // With the types ALSA, JACK and silent, and JACK current, this tries ALSA and then the silent
    // device. The preferred name belongs to the first attempt and is not passed on, but the
    // preferred rate and block size are.
    for (auto* type : availableDeviceTypes)
    {
        if (type->getTypeName() == firstType)
            continue;

        // Set before opening, because the opening code looks up its type through this name.
        currentDeviceType = type->getTypeName();
        openDefaultOfCurrentType ({}, preferredSetupOptions);

        if (isDeviceRunning())
            return {};
    }

    // With no device left, the name of the type first asked for comes back rather than that of the
    // last one tried.
    if (currentAudioDevice == nullptr)
        currentDeviceType = firstType;

    return firstError;
}

//==============================================================================
void DeviceManager::deleteCurrentDevice()
{
    // currentSetup is left alone here, so restartLastAudioDevice() can open the same device again
    // after closeAudioDevice().
    if (currentAudioDevice != nullptr)
    {
        // Remembered so that an error the device already had before closing is not logged as one
        // of closing.
        const auto errorBefore = currentAudioDevice->getLastError();
        currentAudioDevice->stop();
        currentAudioDevice->close();

        // Closing has no caller to tell (a JACK server that stopped answering): the log hears it.
        if (const auto error = currentAudioDevice->getLastError(); error.isNotEmpty() && error != errorBefore)
            juce::Logger::writeToLog ("Closing the audio device \"" + currentAudioDevice->getName() + "\": " + error);

        currentAudioDevice.reset();
    }
}

// Replaces the wishes in currentSetup by what the device really runs with, as it may have settled
// on another rate, size or channel set. Without a device the last values stay.
void DeviceManager::readBackDeviceSetup()
{
    if (auto* device = currentAudioDevice.get())
    {
        currentSetup.sampleRate = device->getCurrentSampleRate();
        currentSetup.bufferSize = device->getCurrentBufferSizeSamples();
        currentSetup.inputChannels = device->getActiveInputChannels();
        currentSetup.outputChannels = device->getActiveOutputChannels();

        // A set-up without channels that runs on output 0 has the device report bit 0 as active.
        // Clearing both sets keeps that helper channel out of the set-up and of the record made
        // from it.
        if (channelsHidden.load())
        {
            currentSetup.inputChannels.clear();
            currentSetup.outputChannels.clear();
        }
    }
}

// Opens the device that newSetup names, or reopens the present one with other settings. An empty
// result means success, which includes closing the device when both names are empty. With
// treatAsChosenDevice a success also updates the stored record; a failed open returns before that.
juce::String DeviceManager::setAudioDeviceSetup (const AudioDeviceSetup& newSetup, bool treatAsChosenDevice)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // The shortcut needs a device: after closeAudioDevice() the set-up is still equal, yet it has
    // to be opened again.
    if (newSetup == currentSetup && currentAudioDevice != nullptr)
        return {};

    // The user's own choice ends any device that ran in place of an earlier one.
    if (treatAsChosenDevice && ! restoringRecord)
        forgetFallback();

    if (newSetup != currentSetup)
        sendChangeMessage();

    const QuietJackMessages quiet;   // a failed open says so in its own error
    createDeviceTypesIfNeeded();
    auto* type = getCurrentDeviceTypeObject();

    if (type == nullptr || (newSetup.inputDeviceName.isEmpty() && newSetup.outputDeviceName.isEmpty()))
    {
        deleteCurrentDevice();
        currentSetup.inputDeviceName.clear();
        currentSetup.outputDeviceName.clear();

        if (treatAsChosenDevice)
            updateXml();

        return {};
    }

    // Stopped before any setting changes, so no block runs while the device is being reopened or
    // deleted.
    if (currentAudioDevice != nullptr)
        currentAudioDevice->stop();

    auto setup = newSetup;

    // A new device object is needed for other names or when there is none. A change from 256 to
    // 512 samples alone skips this branch and reopens the same object further down.
    if (currentSetup.inputDeviceName != newSetup.inputDeviceName
         || currentSetup.outputDeviceName != newSetup.outputDeviceName
         || currentAudioDevice == nullptr)
    {
        // The current names are cleared before the attempt, so the early returns below leave a
        // set-up that names no device.
        deleteCurrentDevice();
        currentSetup.inputDeviceName.clear();
        currentSetup.outputDeviceName.clear();
        scanDevicesIfNeeded();
        type = getCurrentDeviceTypeObject();

        // Both sides are checked before anything is created. An empty name means the side is
        // unused and passes.
        for (auto isInput : { false, true })
        {
            const auto& name = isInput ? newSetup.inputDeviceName : newSetup.outputDeviceName;

            if (name.isNotEmpty() && ! deviceListContains (type, isInput, name))
            {
                const auto scanError = scanErrorOf (type);
                // The scan's reason takes precedence, as a server that is not there explains the
                // missing name. fallBack() recognises the words "No such device" at the start of
                // an error, so the two texts have to change together.
                return scanError.isNotEmpty() ? scanError : "No such device: " + name;
            }
        }

        setup.outputDeviceName = listedDeviceName (*type, false, newSetup.outputDeviceName);
        setup.inputDeviceName = listedDeviceName (*type, true, newSetup.inputDeviceName);

        currentAudioDevice.reset (type->createDevice (setup.outputDeviceName, setup.inputDeviceName));

        // Creation can fail in two ways: no object at all, which gets this general text, or an
        // object that already carries an error.
        const auto error = currentAudioDevice == nullptr
            ? juce::String ("Can't open the audio device!\n\n"
                            "This may be because another application is currently using the same device - "
                            "if so, you should close any other applications and try again!")
            : currentAudioDevice->getLastError();

        if (error.isNotEmpty())
        {
            deleteCurrentDevice();
            return error;
        }
    }

    currentSetup = setup;

    // An explicit channel set also decides how many channels are needed from now on: bits 2 and 3
    // set gives 2, and a later default set-up then takes channels 0 and 1.
    if (! currentSetup.useDefaultInputChannels)
        numInputChansNeeded = currentSetup.inputChannels.countNumberOfSetBits();

    if (! currentSetup.useDefaultOutputChannels)
        numOutputChansNeeded = currentSetup.outputChannels.countNumberOfSetBits();

    // An unnamed side gets no channel. A default side gets the first ones, so 2 needed channels
    // set bits 0 and 1. An explicit set stays as it is.
    const auto settleChannels = [] (const juce::String& deviceName, bool useDefault, int numNeeded, juce::BigInteger& channels)
    {
        if (deviceName.isEmpty())
        {
            channels.clear();
        }
        else if (useDefault)
        {
            channels.clear();
            channels.setRange (0, numNeeded, true);
        }
    };

    settleChannels (currentSetup.inputDeviceName, currentSetup.useDefaultInputChannels, numInputChansNeeded, currentSetup.inputChannels);
    settleChannels (currentSetup.outputDeviceName, currentSetup.useDefaultOutputChannels, numOutputChansNeeded, currentSetup.outputChannels);

    // No channel at all (a set-up for MIDI alone) still opens and starts the device: the graph
    // always runs.
    auto* device = currentAudioDevice.get();

    const auto rates = device->getAvailableSampleRates();
    // Takes the wanted rate if the device offers it, then the device's present rate if offered,
    // then the lowest from 44100 Hz up, then the first listed, or 0 for an empty list. With 96000,
    // 48000 and 22050 offered, 44100 wanted and no present rate, the result is 48000, whatever the
    // order of the list.
    const auto chooseRate = [&]
    {
        if (currentSetup.sampleRate > 0 && rates.contains (currentSetup.sampleRate))
            return currentSetup.sampleRate;

        const auto deviceRate = device->getCurrentSampleRate();

        if (deviceRate > 0 && rates.contains (deviceRate))
            return deviceRate;

        double lowestAbove = 0;

        for (auto r : rates)
            if (r >= 44100.0 && (lowestAbove == 0 || r < lowestAbove))
                lowestAbove = r;

        return lowestAbove > 0 ? lowestAbove : (rates.isEmpty() ? 0.0 : rates.getFirst());
    };

    currentSetup.sampleRate = chooseRate();

    // A size of 0 means no wish, and it gets the device's default just as a size the device does
    // not offer.
    if (! (currentSetup.bufferSize > 0 && device->getAvailableBufferSizes().contains (currentSetup.bufferSize)))
        currentSetup.bufferSize = device->getDefaultBufferSize();

    const auto error = openDevice (*device);

    if (error.isNotEmpty())
    {
        deleteCurrentDevice();
        currentSetup.inputDeviceName.clear();
        currentSetup.outputDeviceName.clear();
        return error;
    }

    // Taken from the device itself, since getCurrentDeviceTypeObject() may have fallen back to the
    // first type for an unknown name.
    currentDeviceType = device->getTypeName();
    device->start (callbackHandler.get());
    // Comes before updateXml(), so that the record holds what the device runs with and not what
    // was asked for.
    readBackDeviceSetup();

    if (treatAsChosenDevice)
        updateXml();

    return {};
}

// Opens the device with the settled values. For a set-up without channels there is a second try
// with one hidden channel; if that fails too, the error of the first try is returned, as it
// concerns what was asked for.
juce::String DeviceManager::openDevice (juce::AudioIODevice& device)
{
    // Cleared first, as the device may have been opened with a hidden channel before.
    channelsHidden = false;
    const auto ins = currentSetup.inputChannels, outs = currentSetup.outputChannels;
    const auto rate = currentSetup.sampleRate;
    const auto size = currentSetup.bufferSize;
    const auto error = device.open (ins, outs, rate, size);

    if (error.isEmpty() || ! ins.isZero() || ! outs.isZero())
        return error;

    // A device that will not run without a channel (ALSA) runs its first one, which the
    // callbacks never see and which stays silent.
    const auto hasOutputs = ! device.getOutputChannelNames().isEmpty();

    if (! hasOutputs && device.getInputChannelNames().isEmpty())
        return error;

    juce::BigInteger first;
    first.setBit (0);

    // Output 0 is preferred, and input 0 is used when the device has no output. open() returns an
    // error text, so a non-empty result means failure.
    if (device.open (hasOutputs ? juce::BigInteger() : first, hasOutputs ? first : juce::BigInteger(), rate, size).isNotEmpty())
        return error;

    // Set before the caller starts the device, so the first block is already treated as having no
    // channels.
    channelsHidden = true;
    return {};
}

void DeviceManager::closeAudioDevice()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    deleteCurrentDevice();
}

void DeviceManager::restartLastAudioDevice()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (currentAudioDevice == nullptr
         && (currentSetup.inputDeviceName.isNotEmpty() || currentSetup.outputDeviceName.isNotEmpty()))
    {
        // The copy is needed: setAudioDeviceSetup() takes a reference and clears the names in
        // currentSetup on its way, which would empty its own argument.
        const auto setup = currentSetup;
        setAudioDeviceSetup (setup, false);
    }
}

//==============================================================================
void DeviceManager::addAudioCallback (juce::AudioIODeviceCallback* callback)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // A null callback is ignored, and one already in the list is not added twice, so it gets each
    // block once.
    if (callback == nullptr || callbacks.contains (callback))
        return;

    // The callback learns of the device before it joins the list, so no block reaches it
    // unprepared. The lock is not held here, and a slow preparation does not hold up the audio
    // thread.
    if (currentAudioDevice != nullptr)
        callback->audioDeviceAboutToStart (currentAudioDevice.get());

    const juce::ScopedLock sl (audioCallbackLock);
    callbacks.add (callback);
}

void DeviceManager::removeAudioCallback (juce::AudioIODeviceCallback* callback)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    bool wasRunning = false;

    {
        // Taking the lock waits for a block in progress to end. Once the callback is out of the
        // list no further block reaches it, and it can be told to stop after the lock is released.
        const juce::ScopedLock sl (audioCallbackLock);
        wasRunning = currentAudioDevice != nullptr && callbacks.contains (callback);
        callbacks.removeFirstMatchingValue (callback);
    }

    if (wasRunning)
        callback->audioDeviceStopped();
}

// Handles one block on the device's thread and holds the lock throughout, so neither the callback
// list nor the scratch buffer changes under it. The first callback writes straight into the
// outputs; the others are added on top.
void DeviceManager::audioDeviceIOCallbackInt (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                              int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    const ScopedAudioThread audioThread;
    const juce::ScopedNoDenormals noDenormals;
    const juce::ScopedLock sl (audioCallbackLock);

    if (channelsHidden.load (std::memory_order_relaxed))
    {
        // The channel the device runs only because it needs one: silent, and no callback sees it.
        for (int i = 0; i < numOutputs; ++i)
            if (outputs[i] != nullptr)
                juce::zeromem (outputs[i], sizeof (float) * (size_t) numSamples);

        // The callbacks still run, just with no channels, so the graph keeps its pace. The meter
        // reads 0 and mixing has nothing to add.
        numInputs = 0;
        numOutputs = 0;
    }

    // The manager holds one reference itself, so a count above 1 means someone else is looking at
    // the level. Otherwise the work per sample is spared.
    if (inputLevelGetter->getReferenceCount() > 1)
        inputLevelGetter->updateLevel (inputs, numInputs, numSamples);

    if (callbacks.isEmpty())
    {
        // With no callback to write them, the buffers would be played with whatever they held.
        for (int i = 0; i < numOutputs; ++i)
            if (outputs[i] != nullptr)
                juce::zeromem (outputs[i], sizeof (float) * (size_t) numSamples);

        return;
    }

    // fetch_add() returns the count before this block, so the time is stored on the block that
    // finds it at 0. Blocks without callbacks have returned above and do not count.
    if (numCallbacks.fetch_add (1, std::memory_order_relaxed) == 0)
        firstCallbackAt.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);

    callbacks.getUnchecked (0)->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);

    if (callbacks.size() > 1)
        mixInOtherCallbacks (callbacks, tempBuffer, inputs, numInputs, outputs, numOutputs, numSamples, context);
}

// Prepares the scratch buffer and then each callback before the first block. The buffer gets at
// least one channel and one sample, even for a device that reports none, because
// mixInOtherCallbacks() steps by its length.
void DeviceManager::audioDeviceAboutToStartInt (juce::AudioIODevice* device)
{
    {
        const juce::ScopedLock sl (audioCallbackLock);

        // Room for the other callbacks' output in one block of the announced size.
        tempBuffer.setSize (juce::jmax (1, device->getActiveOutputChannels().countNumberOfSetBits()),
                            juce::jmax (1, device->getCurrentBufferSizeSamples()), false, true, false);

        for (int i = callbacks.size(); --i >= 0;)
            callbacks.getUnchecked (i)->audioDeviceAboutToStart (device);
    }

    sendChangeMessage();
}

// The change message is posted and handled later on the message thread, so listeners do not run
// inside the device's own notification.
void DeviceManager::audioDeviceStoppedInt()
{
    sendChangeMessage();

    const juce::ScopedLock sl (audioCallbackLock);

    for (int i = callbacks.size(); --i >= 0;)
        callbacks.getUnchecked (i)->audioDeviceStopped();
}

// Passes the error on and takes no action itself; a device that has stopped is found through
// audioDeviceListChanged().
void DeviceManager::audioDeviceErrorInt (const juce::String& message)
{
    const juce::ScopedLock sl (audioCallbackLock);

    for (int i = callbacks.size(); --i >= 0;)
        callbacks.getUnchecked (i)->audioDeviceError (message);
}

// Reached when a type reports a change and at the end of rescanDevices(). The set-up is read back
// because the device may now run at another rate or block size. The check is merely posted, so the
// device still exists when this returns.
void DeviceManager::audioDeviceListChanged()
{
    // A device that stopped by itself (its JACK server shut down) gives way to one that runs.
    stoppedDeviceCheck->check();
    readBackDeviceSetup();
    sendChangeMessage();
}

//==============================================================================
juce::AudioIODeviceType* DeviceManager::findType (const juce::String& typeName) const
{
    // Unlike getCurrentDeviceTypeObject(), this gives null for an unknown name, so callers can
    // tell that a type is absent.
    for (auto* type : availableDeviceTypes)
        if (type->getTypeName() == typeName)
            return type;

    return nullptr;
}

// Needs a current device, which StoppedDeviceCheck has made sure of. The silent device is tried
// first, and initialiseDefault() goes on to the other types if it does not run.
void DeviceManager::replaceStoppedDevice()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    // Read now, since deleting the device takes its error text along.
    const auto why = currentAudioDevice->getLastError();
    // If a substitute was already running, the user's earlier choice is kept: when A was chosen, B
    // ran in its place and B stops, A remains the one to take back.
    const auto chosen = chosenDevice.value_or (ChosenDevice { currentDeviceType, currentSetup });

    // The silent device goes on at the same pace, so the graph and its MIDI keep running.
    AudioDeviceSetup pace;
    pace.sampleRate = currentSetup.sampleRate;
    pace.bufferSize = currentSetup.bufferSize;

    deleteCurrentDevice();
    currentSetup.inputDeviceName.clear();
    currentSetup.outputDeviceName.clear();

    if (findType (NullAudioDeviceType::typeName) != nullptr)
        currentDeviceType = NullAudioDeviceType::typeName;

    initialiseDefault ({}, &pace);
    fallBack (chosen, why, true, true);
}

// Call this once the replacement has been tried, as it compares what runs now with what was
// chosen. With "Desk" of ALSA missing and "Built-in" running, the notice reads: The audio device
// "Desk" (ALSA) is missing. "Built-in" (ALSA) runs instead. `stopped` selects the wording, and
// watchForReturn asks for a watch on the server.
void DeviceManager::fallBack (const ChosenDevice& chosen, const juce::String& error, bool stopped, bool watchForReturn)
{
    auto* running = currentAudioDevice.get();
    const auto& wanted = chosen.setup;
    // One name stands for the device in the notice: the output's, or the input's if there is no
    // output.
    const auto chosenName = wanted.outputDeviceName.isNotEmpty() ? wanted.outputDeviceName : wanted.inputDeviceName;

    // The chosen type's own default, for a record that named no device, is what was asked for.
    if (running != nullptr && running->getTypeName() == chosen.typeName
         && (chosenName.isEmpty() || running->getName().trim().equalsIgnoreCase (chosenName.trim())))
    {
        forgetFallback();
        return;
    }

    chosenDevice = chosen;

    // The closing full stop goes, because the text is placed inside brackets in the sentence built
    // below.
    const auto why = error.trim().trimCharactersAtEnd (".");
    const auto device = "The audio device \"" + chosenName + "\" (" + chosen.typeName + ")";
    juce::String what;

    if (stopped)
        what = device + " stopped (" + why + ")";
    else if (chosenName.isEmpty())
        what = findType (chosen.typeName) != nullptr ? describeNoDevice (*findType (chosen.typeName)).trimCharactersAtEnd (".") : why;
    else if (error.startsWith ("No such device"))
        what = device + " is missing";
    else
        what = device + " did not open (" + why + ")";

    auto* jack = dynamic_cast<JackAudioDeviceType*> (findType (chosen.typeName));
    // Any earlier watch ends and the count of looks starts again, so each new fallback gets its
    // full number of tries.
    serverWatch.reset();
    looksWithoutDevice = 0;

    // Other types have no server whose return could be awaited, so they get no watch whatever the
    // caller asked for.
    if (watchForReturn && jack != nullptr)
        serverWatch = std::make_unique<JackServerWatch> (jack->getServerName(), [this] { takeBackChosenDevice(); });

    fallbackNotice = what + ". "
                   + (running != nullptr ? "\"" + running->getName() + "\" (" + running->getTypeName() + ") runs instead"
                                         : juce::String ("No audio device runs"))
                   + (serverWatch != nullptr ? " until the JACK server is back." : ".");

    juce::Logger::writeToLog (fallbackNotice);
    sendChangeMessage();
}

// Ends the watch and drops the remembered choice. Listeners are told just when there was a notice
// to remove, so calling this on an ordinary choice stays quiet.
void DeviceManager::forgetFallback()
{
    serverWatch.reset();
    chosenDevice.reset();

    if (fallbackNotice.isNotEmpty())
    {
        fallbackNotice.clear();
        sendChangeMessage();
    }
}

// Run by the server watch. It scans the chosen type again, completes and checks the names, and
// opens the device in place of the substitute. If opening fails it restores the substitute and
// gives up watching.
void DeviceManager::takeBackChosenDevice()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    auto* type = chosenDevice.has_value() ? findType (chosenDevice->typeName) : nullptr;

    if (type == nullptr)
        return;

    // A copy, because fallBack() assigns to chosenDevice or resets it while this value is still in
    // use.
    const auto chosen = *chosenDevice;
    auto setup = chosen.setup;

    {
        const QuietJackMessages quiet;
        type->scanForDevices();
    }

    if (setup.outputDeviceName.isEmpty() && setup.inputDeviceName.isEmpty())
    {
        // insertDefaultDeviceNames() works on the current type, so the chosen one is put in its
        // place for this call; leaving the scope restores the name of the type that runs.
        const juce::ScopedValueSetter<juce::String> typeToFill (currentDeviceType, chosen.typeName);
        insertDefaultDeviceNames (setup);
    }

    // An empty name counts as listed, since that side is not wanted.
    const auto listed = [&] (bool isInput)
    {
        const auto& name = isInput ? setup.inputDeviceName : setup.outputDeviceName;
        return name.isEmpty() || deviceListContains (type, isInput, name);
    };

    // The server answers but the device is not among its clients (yet: a server that has just
    // started may still be adding them). A few more looks, then what runs stays and the user chooses.
    if ((setup.outputDeviceName.isEmpty() && setup.inputDeviceName.isEmpty()) || ! listed (false) || ! listed (true))
    {
        constexpr int maxLooksWithoutDevice = 5;

        // Counted before comparing: looks 1 to 4 each start another watch, and the fifth settles
        // for the substitute with no watch. fallBack() starts a watch for a JACK type alone, so
        // the cast finds one.
        if (++looksWithoutDevice < maxLooksWithoutDevice)
            serverWatch = std::make_unique<JackServerWatch> (dynamic_cast<JackAudioDeviceType&> (*type).getServerName(),
                                                             [this] { takeBackChosenDevice(); });
        else
            fallBack (chosen, "No such device", false, false);

        return;
    }

    // Both are kept as copies, because the attempt below overwrites them and they are needed to
    // bring the substitute back.
    const auto runningType = currentDeviceType;
    const auto runningSetup = currentSetup;
    currentDeviceType = chosen.typeName;
    // Not treated as a new choice, so chosenDevice and the notice survive in case this fails.
    const auto error = setAudioDeviceSetup (setup, false);

    // An open without an error is not enough: a device that does not play counts as failed too.
    if (error.isEmpty() && isDeviceRunning())
    {
        juce::Logger::writeToLog ("The audio device \"" + currentAudioDevice->getName() + "\" (" + chosen.typeName + ") runs again.");
        forgetFallback();
        return;
    }

    // It did not open after all: back to the device that ran, and the user chooses.
    deleteCurrentDevice();
    currentDeviceType = runningType;
    setAudioDeviceSetup (runningSetup, false);

    // The substitute may not open again either, in which case any type that runs will do.
    if (! isDeviceRunning())
        initialiseDefault();

    // No watch this time, so a device that keeps failing to open is not tried over and over.
    fallBack (chosen, error.isNotEmpty() ? error : "it did not start", false, false);
}

//==============================================================================
void DeviceManager::setMidiInputEnabled (const juce::String& name, bool enabled, bool saveAndNotify)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // The handler is passed as the receiver, and messages from the port come back through
    // handleIncomingMidiMessageInt(). The record and the listeners are updated when the ports
    // object returns true and the caller wants it.
    if (midiPorts.setInputEnabled (name, enabled, *callbackHandler) && saveAndNotify)
    {
        updateXml();
        sendChangeMessage();
    }
}

void DeviceManager::setMidiOutputEnabled (const juce::String& name, bool enabled, bool saveAndNotify)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (midiPorts.setOutputEnabled (name, enabled) && saveAndNotify)
    {
        updateXml();
        sendChangeMessage();
    }
}

void DeviceManager::addMidiInputCallback (const juce::String& deviceName, juce::MidiInputCallback* callback)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    midiPorts.addCallback (deviceName, callback);
}

void DeviceManager::removeMidiInputCallback (const juce::String& deviceName, juce::MidiInputCallback* callback)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    midiPorts.removeCallback (deviceName, callback);
}

// Goes straight back to the ports object, where addMidiInputCallback() registers the receivers.
void DeviceManager::handleIncomingMidiMessageInt (MidiInputPort& source, const juce::MidiMessage& message)
{
    midiPorts.deliver (source, message);
}

//==============================================================================
void DeviceManager::updateXml()
{
    // Keeps a snapshot of the present state, which createStateXml() later copies; changes made
    // without updateXml() do not show up in it.
    lastExplicitSettings = DeviceSetupRecord::create (*this);

    // While a record is being restored the listener is not called, as the settings come from that
    // record and not from the user.
    if (onSetupChosen != nullptr && ! restoringRecord)
        onSetupChosen (*lastExplicitSettings);
}

// Returns a deep copy that the caller owns, or null as long as no settings have been recorded.
std::unique_ptr<juce::XmlElement> DeviceManager::createStateXml() const
{
    return lastExplicitSettings != nullptr ? std::make_unique<juce::XmlElement> (*lastExplicitSettings) : nullptr;
}

} // namespace deduvave

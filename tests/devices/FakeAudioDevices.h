/*
 * Lets device tests run without audio hardware, with every audio block under the test's control. A
 * manager built here creates its own device types, and the fake type turns a list of options into
 * devices that refuse, fail or report as those options say. A fake device has no thread: after
 * open() and start(), audio moves only when the test calls process() or processInto(), which call
 * the registered callback directly. The managers share their virtual MIDI backend with the test,
 * so the test can feed inputs and read outputs of the ports the manager sees. The listener and
 * callback helpers count what reaches them.
 */
#pragma once

#include "devices/DeviceManager.h"
#include "devices/NullAudioDeviceType.h"
#include "devices/VirtualMidiBackend.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

/** What one fake device offers and how it misbehaves. */
struct FakeDeviceOptions
{
    juce::String name;
    juce::StringArray inputChannelNames { "In 1", "In 2" };
    juce::StringArray outputChannelNames { "Out 1", "Out 2" };
    juce::Array<double> sampleRates { 44100.0, 48000.0, 96000.0 };
    juce::Array<int> bufferSizes { 64, 128, 256, 512 };
    int defaultBufferSize = 256;
    double rateBeforeOpen = 0;            // what getCurrentSampleRate() says before the first open
    bool hasControlPanel = false;
    bool failToCreate = false;            // the type returns no device
    juce::String createError;             // getLastError() right after creation
    juce::Array<double> refusedRates;     // open() fails with these
    bool refuseNoChannels = false;        // open() fails without a channel, as ALSA's does
};

/** A device driven by the test: process() runs one callback with the given input. */
class FakeAudioDevice final : public juce::AudioIODevice
{
public:
    // The device is named after its output, or after its input when it has no output name. Both
    // names are kept, because the type looks up each direction separately.
    FakeAudioDevice (const FakeDeviceOptions& s, const juce::String& outName, const juce::String& inName,
                     const juce::String& typeName = "Fake")
        : juce::AudioIODevice (outName.isNotEmpty() ? outName : inName, typeName),
          options (s), outputName (outName), inputName (inName), rate (s.rateBeforeOpen) {}

    juce::StringArray getOutputChannelNames() override { return options.outputChannelNames; }
    juce::StringArray getInputChannelNames() override  { return options.inputChannelNames; }
    juce::Array<double> getAvailableSampleRates() override { return options.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return options.bufferSizes; }
    int getDefaultBufferSize() override { return options.defaultBufferSize; }

    // Refusals come before any state changes, so a failed open() leaves the rate, buffer size,
    // channels and open flag as they were. The attempt still counts in numOpens. The rate is
    // checked first, so its message wins when both refusals apply.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double newRate, int newSize) override
    {
        ++numOpens;

        if (options.refusedRates.contains (newRate))
            return "Rate refused: " + juce::String (newRate);

        if (options.refuseNoChannels && ins.isZero() && outs.isZero())
            return "no channels";

        rate = newRate;
        bufferSize = newSize;
        activeIns = ins;
        // Drops requested channels the device does not have. With two input names, a request of
        // binary 1111 becomes 0011, because 1024 bits from bit 2 upwards are cleared.
        activeIns.setRange (options.inputChannelNames.size(), 1024, false);
        activeOuts = outs;
        activeOuts.setRange (options.outputChannelNames.size(), 1024, false);
        opened = true;
        return {};
    }

    // Stopping comes first, so the callback hears audioDeviceStopped() while isOpen() is still
    // true.
    void close() override { stop(); opened = false; }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        // A start on a closed device, without a callback, or while another callback is playing is
        // ignored; a new callback needs a stop() first.
        if (! opened || cb == nullptr || callback != nullptr)
            return;

        // The callback prepares before it is stored, so isPlaying() is still false while it does
        // and no block can reach it unprepared.
        cb->audioDeviceAboutToStart (this);
        callback = cb;
    }

    void stop() override
    {
        // The pointer is cleared before the callback is told, so isPlaying() is already false
        // inside audioDeviceStopped(), and a second stop() tells nobody.
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    // Holds the creation error for the device's whole life; a refused open() reports only through
    // its return value.
    juce::String getLastError() override { return options.createError; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    bool hasControlPanel() const override { return options.hasControlPanel; }

    /** Runs one callback; every active input channel carries `inputValue`. Returns the outputs. */
    juce::AudioBuffer<float> process (int numSamples, float inputValue = 0.0f)
    {
        // Buffers hold the active channels only, packed together. If just the second input is
        // active (binary 10), numIns is 1 and its samples are in channel 0.
        const auto numIns = activeIns.countNumberOfSetBits();
        const auto numOuts = activeOuts.countNumberOfSetBits();
        // At least one channel is made, so the fills below have a channel 0 to write to. The
        // callback is still given the true count, which may be 0.
        juce::AudioBuffer<float> in (juce::jmax (1, numIns), numSamples), out (juce::jmax (1, numOuts), numSamples);

        for (int c = 0; c < in.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (in.getWritePointer (c), inputValue, numSamples);

        out.clear();
        // Only the first channel gets the stale value; the others start silent. Without a
        // callback, or with no active output, the returned buffer still shows 99 there.
        juce::FloatVectorOperations::fill (out.getWritePointer (0), 99.0f, numSamples);   // stale data the callback must replace

        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), numIns, out.getArrayOfWritePointers(),
                                                        numOuts, numSamples, {});
        return out;
    }

    /** Runs one callback on buffers the caller made (allocates nothing itself). */
    void processInto (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, int numSamples)
    {
        // The caller's buffers need at least as many channels as are active, and numSamples
        // samples in each. Without a callback, `out` stays untouched.
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), activeIns.countNumberOfSetBits(),
                                                        out.getArrayOfWritePointers(), activeOuts.countNumberOfSetBits(),
                                                        numSamples, {});
    }

    // A copy, so editing the type's list later does not change a device that already exists.
    const FakeDeviceOptions options;
    const juce::String outputName, inputName;
    int numOpens = 0;

private:
    bool opened = false;
    double rate = 0;
    int bufferSize = 0;
    juce::BigInteger activeIns, activeOuts;
    // Not owned; set from start() until stop().
    juce::AudioIODeviceCallback* callback = nullptr;
};

// Offers the same list of devices for input and for output. The list is public, so a test can
// alter an entry between two creations, for example to make the next one fail.
class FakeAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (std::vector<FakeDeviceOptions> optionsList, const juce::String& typeName = "Fake")
        : juce::AudioIODeviceType (typeName), devices (std::move (optionsList)) {}

    // Only counts. The list is complete from construction on and needs no scan to be read.
    void scanForDevices() override { ++numScans; }

    juce::StringArray getDeviceNames (bool) const override
    {
        juce::StringArray names;

        for (auto& d : devices)
            names.add (d.name);

        return names;
    }

    int getDefaultDeviceIndex (bool) const override { return devices.empty() ? -1 : 0; }

    // Uses the name given for the asked direction. With devices A and B, one created with output B
    // and input A has index 1 as output and 0 as input. A device of another class gives -1.
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        if (auto* d = dynamic_cast<FakeAudioDevice*> (device))
            return getDeviceNames (asInput).indexOf (asInput ? d->inputName : d->outputName);

        return -1;
    }

    bool hasSeparateInputsAndOutputs() const override { return true; }

    // The output name picks the options, and the input name does so only when there is no output
    // name. Creating output A with input B therefore follows A's options alone. With duplicate
    // names the first entry wins. The caller owns the result.
    juce::AudioIODevice* createDevice (const juce::String& outName, const juce::String& inName) override
    {
        for (auto& d : devices)
        {
            if (d.name == (outName.isNotEmpty() ? outName : inName))
            {
                if (d.failToCreate)
                    return nullptr;

                return new FakeAudioDevice (d, outName, inName, getTypeName());
            }
        }

        return nullptr;
    }

    // Changes the list silently; listeners hear of it only through notifyListChanged(), so a test
    // can separate the two moments.
    void addDevice (const FakeDeviceOptions& options) { devices.push_back (options); }
    void notifyListChanged() { callDeviceChangeListeners(); }

    std::vector<FakeDeviceOptions> devices;
    int numScans = 0;
};

/** A manager whose only device type is a fake one, with its own virtual MIDI ports. */
class TestDeviceManager : public DeviceManager
{
public:
    // The base class is initialised first and takes its copy of the pointer before midiPorts moves
    // it, so both refer to the same backend.
    explicit TestDeviceManager (std::vector<FakeDeviceOptions> optionsList,
                                std::shared_ptr<VirtualMidiBackend> midi = std::make_shared<VirtualMidiBackend>())
        : DeviceManager ({ midi }), midiPorts (std::move (midi)), fakeOptions (std::move (optionsList)) {}

    // Makes sure the types exist before taking the first one, which createAudioDeviceTypes() below
    // makes a fake.
    FakeAudioDeviceType& fakeType()
    {
        createDeviceTypesIfNeeded();
        return *dynamic_cast<FakeAudioDeviceType*> (getAvailableDeviceTypes().getFirst());
    }

    // Null when no device is current.
    FakeAudioDevice* fakeDevice() const { return dynamic_cast<FakeAudioDevice*> (getCurrentAudioDevice()); }

    const std::shared_ptr<VirtualMidiBackend> midiPorts;

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        // The type gets a copy of the options; later changes belong in fakeType().devices.
        types.add (new FakeAudioDeviceType (fakeOptions));
    }

private:
    std::vector<FakeDeviceOptions> fakeOptions;
};

/** A manager whose only device type is the silent one ("No audio hardware"). */
class SilentOnlyDeviceManager : public DeviceManager
{
public:
    explicit SilentOnlyDeviceManager (std::shared_ptr<VirtualMidiBackend> midi = std::make_shared<VirtualMidiBackend>())
        : DeviceManager ({ midi }), midiPorts (std::move (midi)) {}

    const std::shared_ptr<VirtualMidiBackend> midiPorts;

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add (new NullAudioDeviceType());
    }
};

/** Counts the change messages a broadcaster delivers. */
struct ChangeCounter final : public juce::ChangeListener
{
    // The broadcaster must outlive this counter, whose destructor unregisters from it.
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }

    // JUCE merges change messages sent before delivery, so this counts deliveries, not sends:
    // three quick changes may add only 1.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    /** Delivers what is pending and returns the count. */
    int settle() { deliverPendingMessages(); return count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

/** Adds a constant to every output sample and counts its calls. */
struct ConstantCallback final : public juce::AudioIODeviceCallback
{
    explicit ConstantCallback (float v = 0.0f) : value (v) {}

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outs, int numOuts, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        // Overwrites the buffers, so the 99 that process() puts into the first output is replaced.
        for (int c = 0; c < numOuts; ++c)
            juce::FloatVectorOperations::fill (outs[c], value, numSamples);

        ++numCalls;
        samples += numSamples;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* d) override { ++numStarts; device = d; }
    void audioDeviceStopped() override { ++numStops; }

    const float value;
    // Atomic, because a real device runs the callback on its own thread while the test reads the
    // counts.
    std::atomic<int> numCalls { 0 };
    std::atomic<juce::int64> samples { 0 };
    int numStarts = 0, numStops = 0;
    // Still set after the device stops, so it may be used only while that device lives.
    juce::AudioIODevice* device = nullptr;
};

inline FakeDeviceOptions fakeDevice (const juce::String& name)
{
    FakeDeviceOptions options;
    options.name = name;
    return options;
}

} // namespace deduvave::test

/*
 * Simulates a sound card with a thread that calls the audio callback once per block period. open()
 * checks the format and prepares buffers and channel pointers, start() hands over the callback and
 * launches the thread, and stop() ends the thread before letting the callback go. The pacing works
 * from absolute deadlines, so the time a callback takes does not add up as drift.
 */
#include "devices/NullAudioDevice.h"
#include "devices/NullAudioDeviceType.h"

#include <algorithm>
#include <chrono>
#include <thread>

#if JUCE_LINUX
 #include <cerrno>
 #include <time.h>
#endif

namespace deduvave
{

NullAudioDevice::NullAudioDevice (const juce::String& outputName, const juce::String& inputName)
    : juce::AudioIODevice (outputName.isNotEmpty() ? outputName : inputName, NullAudioDeviceType::typeName),
      // Linux keeps at most 15 characters of a thread's name and refuses a longer one.
      juce::Thread ("silent device"),
      usedAsInput (inputName.isNotEmpty()),
      usedAsOutput (outputName.isNotEmpty())
{
}

NullAudioDevice::~NullAudioDevice()
{
    close();
}

juce::StringArray NullAudioDevice::getOutputChannelNames()
{
    return { "Output 1", "Output 2" };
}

juce::StringArray NullAudioDevice::getInputChannelNames()
{
    return { "Input 1", "Input 2" };
}

juce::Array<double> NullAudioDevice::getAvailableSampleRates()
{
    return { 44100.0, 48000.0, 88200.0, 96000.0 };
}

juce::Array<int> NullAudioDevice::getAvailableBufferSizes()
{
    return { 32, 64, 128, 256, 512, 1024, 2048 };
}

juce::String NullAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                    double newSampleRate, int newBufferSize)
{
    // The thread must have ended before the buffers it uses are resized.
    close();

    if (! getAvailableSampleRates().contains (newSampleRate))
        return lastError = "Sample rate not supported: " + juce::String (newSampleRate) + " Hz";

    // Sizes between the listed ones are accepted too, for example 300.
    if (newBufferSize <= 0 || newBufferSize > 8192)
        return lastError = "Buffer size not supported: " + juce::String (newBufferSize) + " samples";

    lastError.clear();
    sampleRate = newSampleRate;
    bufferSize = newBufferSize;

    activeInputs = inputChannels;
    // Clears requested channels beyond the two that exist: with bits 0 to 4 set, the highest is 4,
    // so 3 bits from bit 2 go. An empty set has highest bit -1, and jmax keeps the length at 0.
    activeInputs.setRange (numChannels, juce::jmax (0, activeInputs.getHighestBit() + 1 - numChannels), false);
    activeOutputs = outputChannels;
    activeOutputs.setRange (numChannels, juce::jmax (0, activeOutputs.getHighestBit() + 1 - numChannels), false);

    const auto numIns = activeInputs.countNumberOfSetBits();
    const auto numOuts = activeOutputs.countNumberOfSetBits();
    // The buffers keep at least one channel, while the pointer lists below hold just the active
    // ones and may be empty.
    inputBuffer.setSize (juce::jmax (1, numIns), bufferSize);
    outputBuffer.setSize (juce::jmax (1, numOuts), bufferSize);
    // Clearing once is enough: the callback receives the inputs through const pointers.
    inputBuffer.clear();

    inputPointers.clearQuick();
    outputPointers.clearQuick();

    // Taken after setSize(), which may move the sample memory.
    for (int i = 0; i < numIns; ++i)
        inputPointers.add (inputBuffer.getReadPointer (i));

    for (int i = 0; i < numOuts; ++i)
        outputPointers.add (outputBuffer.getWritePointer (i));

    opened = true;
    return {};
}

void NullAudioDevice::close()
{
    stop();
    opened = false;
}

void NullAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == nullptr || isThreadRunning())
        return;

    // The callback prepares itself before the thread can call it.
    newCallback->audioDeviceAboutToStart (this);
    callback = newCallback;

    juce::Thread::RealtimeOptions options;
    options.priority = 9;

    // Real-time scheduling may be refused, for instance for lack of permission; a normal thread
    // then does the work.
    if (! startRealtimeThread (options))
        startThread (juce::Thread::Priority::highest);
}

void NullAudioDevice::stop()
{
    if (! isThreadRunning())
        return;

    // Waits up to five seconds for run() to leave, so that audioDeviceStopped() follows the last
    // block.
    stopThread (5000);

    if (auto* old = std::exchange (callback, nullptr))
        old->audioDeviceStopped();
}

void NullAudioDevice::run()
{
    using Clock = std::chrono::steady_clock;
    // 256 samples at 48000 Hz give about 5.33 ms.
    const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (bufferSize / sampleRate));

    // Late by less than this: catch up, so the blocks keep to the clock that MIDI is stamped with
    // (a loaded machine often wakes the thread a few milliseconds late). Later than this, the
    // machine stalled: count it and start afresh rather than burst.
    const auto maxLateness = std::max (Clock::duration (4 * period),
                                       std::chrono::duration_cast<Clock::duration> (std::chrono::milliseconds (50)));
    auto deadline = Clock::now();

    while (! threadShouldExit())
    {
        // The block is stamped with its planned time, not the actual wake, so stamps stay one
        // period apart despite jitter.
        const auto hostTimeNs = (uint64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (deadline.time_since_epoch()).count();
        juce::AudioIODeviceCallbackContext context;
        context.hostTimeNs = &hostTimeNs;

        callback->audioDeviceIOCallbackWithContext (inputPointers.getRawDataPointer(), inputPointers.size(),
                                                    outputPointers.getRawDataPointer(), outputPointers.size(),
                                                    bufferSize, context);

        deadline += period;
        const auto now = Clock::now();

        // The deadline is already the next block's. At 256 samples and 48000 Hz, four periods are
        // about 21 ms, so the 50 ms floor applies; at 2048 and 44100 Hz the limit is about 186 ms.
        // Below it, a passed deadline makes the sleep return at once.
        if (now > deadline + maxLateness)
        {
            xruns.fetch_add (1, std::memory_order_relaxed);
            deadline = now;
            continue;
        }

        sleepUntil (deadline);
    }
}

void NullAudioDevice::sleepUntil (std::chrono::steady_clock::time_point deadline)
{
   #if JUCE_LINUX
    // One system call and one wake per block: the library's sleep_until reads the clock again
    // and sleeps for a relative time, in a loop.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds> (deadline.time_since_epoch()).count();
    timespec at;
    at.tv_sec = (time_t) (ns / 1000000000);
    at.tv_nsec = (long) (ns % 1000000000);
    // The time is absolute, so a wait interrupted by a signal can be repeated without sleeping
    // longer.
    while (clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
   #else
    std::this_thread::sleep_until (deadline);
   #endif
}

} // namespace deduvave

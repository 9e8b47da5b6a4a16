/*
 * Downloads the bytes at a web address on a background thread and hands them, or an error text, to
 * a callback on the message thread. fetch() ends an earlier download, stores the address and
 * limits and starts run(), which leaves its result in shared fields and triggers
 * handleAsyncUpdate() to deliver it. One lock guards the request, the result and the pointer to
 * the live stream.
 */
#include "blocks/audio/UrlFetch.h"

namespace deduvave
{

UrlFetch::Limits UrlFetch::defaultLimits;

UrlFetch::UrlFetch (Callback whenDone)
    : juce::Thread ("Sound fetch"), callback (std::move (whenDone))
{
}

UrlFetch::~UrlFetch()
{
    abandon();
    // Comes after the thread has ended: while it ran, it could still trigger another update.
    cancelPendingUpdate();
}

void UrlFetch::abandon()
{
    // Raised before the lock is taken: run() checks it under the same lock before setting
    // `active`, so either run() sees the flag or the stream is cancelled here.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (lock);
        if (active != nullptr)
            active->cancel();
    }
    // Waits without a limit, so a blocked connect or read has to be cancelled first.
    stopThread (-1);
}

void UrlFetch::fetch (const juce::String& newUrl, Limits newLimits)
{
    abandon();
    cancelPendingUpdate();
    {
        const juce::ScopedLock sl (lock);
        url = newUrl;
        limits = newLimits;
    }
    waiting = true;
    startThread();
}

bool UrlFetch::isBusy() const
{
    return waiting.load();
}

void UrlFetch::run()
{
    juce::String address;
    Limits l;
    {
        const juce::ScopedLock sl (lock);
        address = url;
        l = limits;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) l.timeoutMs;
    const auto tooLate = [&] { return juce::Time::getMillisecondCounter() > deadline; };

    juce::MemoryBlock bytes;
    juce::String error;
    const auto tooLong = "The web address \"" + address + "\" took too long to answer";
    // Whole KB, rounded down: a limit of 100000 bytes reads as 97 KB.
    const auto tooLarge = "The sound at \"" + address + "\" is larger than " + juce::String (l.maxBytes / 1024) + " KB";

    juce::WebInputStream stream (juce::URL (address), false);
    stream.withConnectionTimeout (l.timeoutMs);
    {
        // From here on abandon() can cancel the stream, also while it connects.
        const juce::ScopedLock sl (lock);
        if (threadShouldExit())
            return;
        active = &stream;
    }
    const auto connected = stream.connect (nullptr);

    if (threadShouldExit())
    {
        const juce::ScopedLock sl (lock);
        active = nullptr;
        return;
    }

    if (! connected || stream.isError())
    {
        error = tooLate() ? tooLong : "The web address \"" + address + "\" could not be reached";
    }
    else if (stream.getStatusCode() >= 400)
    {
        error = "The web address \"" + address + "\" answered " + juce::String (stream.getStatusCode());
    }
    else if (stream.getTotalLength() > l.maxBytes)
    {
        // An unknown length is -1 and passes, so the loop below counts the bytes itself.
        error = tooLarge;
    }
    else
    {
        char chunk[16384];
        while (error.isEmpty() && ! stream.isExhausted() && ! threadShouldExit())
        {
            if (tooLate())
            {
                error = tooLong;
                break;
            }

            const auto n = stream.read (chunk, (int) sizeof (chunk));
            if (n <= 0)
                break;

            if ((juce::int64) bytes.getSize() + n > l.maxBytes)
                error = tooLarge;
            else
                bytes.append (chunk, (size_t) n);
        }
    }

    {
        const juce::ScopedLock sl (lock);
        // The stream is a local of this method: abandon() must not find it once run() returns.
        active = nullptr;
    }
    if (threadShouldExit())
        return;

    if (error.isEmpty() && bytes.isEmpty())
        error = "The web address \"" + address + "\" sent nothing";

    {
        const juce::ScopedLock sl (lock);
        resultUrl = address;
        resultError = error;
        resultBytes = error.isEmpty() ? std::move (bytes) : juce::MemoryBlock();
    }
    triggerAsyncUpdate();
}

void UrlFetch::handleAsyncUpdate()
{
    juce::String u, e;
    juce::MemoryBlock b;
    {
        const juce::ScopedLock sl (lock);
        u = resultUrl;
        e = resultError;
        b = std::move (resultBytes);
    }
    // Cleared before the callback, which may start another fetch that sets it again.
    waiting = false;
    if (callback)
        callback (u, std::move (b), e);
}

} // namespace deduvave

/*
 * Carries a plug-in's slow work off the audio thread through two byte rings and a semaphore.
 * schedule() queues a request and wakes the thread, run() passes it to the plug-in's work(),
 * respond() queues the answers, and afterRun() delivers them. The interface pointer doubles as the
 * switch: while it is null, requests are refused and afterRun() does nothing.
 */
#include "app/lv2/Lv2Worker.h"

namespace deduvave
{

Lv2Worker::Lv2Worker()
    : juce::Thread ("LV2 worker"),
      requestScratch ((size_t) ringBytes),
      responseScratch ((size_t) ringBytes)
{
    sem_init (&wake, 0, 0);
}

Lv2Worker::~Lv2Worker()
{
    stop();
    sem_destroy (&wake);
}

void Lv2Worker::start (const LV2_Worker_Interface* workerInterface, LV2_Handle instanceHandle)
{
    stop();

    if (workerInterface == nullptr || workerInterface->work == nullptr)
        return;

    handle = instanceHandle;
    iface = workerInterface;
    startThread();
}

void Lv2Worker::stop()
{
    if (isThreadRunning())
    {
        // The flag is set before the post, so the woken thread sees it. Without the post it would
        // sleep in sem_wait() and stopThread (-1), which has no time limit, would not return.
        signalThreadShouldExit();
        sem_post (&wake);
        stopThread (-1);
    }

    iface = nullptr;
    handle = nullptr;
    requests.reset();
    responses.reset();
}

LV2_Worker_Status Lv2Worker::schedule (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
{
    auto& self = *static_cast<Lv2Worker*> (h);

    if (self.iface.load() == nullptr)
        return LV2_WORKER_ERR_UNKNOWN;

    if (! self.requests.push (nullptr, 0, data, size))
        return LV2_WORKER_ERR_NO_SPACE;

    sem_post (&self.wake);   // never blocks
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status Lv2Worker::respond (LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
{
    auto& self = *static_cast<Lv2Worker*> (h);
    return self.responses.push (nullptr, 0, data, size) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

void Lv2Worker::run()
{
    while (! threadShouldExit())
    {
        sem_wait (&wake);

        // Empties the ring on one wake; posts left over from requests already served merely find
        // it empty.
        while (! threadShouldExit())
        {
            const auto size = requests.pop (requestScratch.data(), (juce::uint32) requestScratch.size());
            if (size == 0)
                break;

            if (auto* w = iface.load())
                w->work (handle, respond, this, size, requestScratch.data());
        }
    }
}

void Lv2Worker::afterRun() noexcept
{
    auto* w = iface.load();

    if (w == nullptr)
        return;

    if (w->work_response != nullptr)
        while (const auto size = responses.pop (responseScratch.data(), (juce::uint32) responseScratch.size()))
            w->work_response (handle, size, responseScratch.data());

    if (w->end_run != nullptr)
        w->end_run (handle);
}

} // namespace deduvave

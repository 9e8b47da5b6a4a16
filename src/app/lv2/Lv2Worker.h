#pragma once

#include "app/lv2/Lv2ByteRing.h"

#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <semaphore.h>
#include <atomic>

namespace deduvave
{

/** The worker an LV2 instance schedules slow work on. The plug-in keeps the schedule feature's
    handle, which is this object: it lives as long as the instance that holds it, through every
    re-instantiation. Requests from run() go to a thread of their own; its responses are handed
    to the plug-in on the audio thread after run(), from a ring made up front. */
class Lv2Worker : private juce::Thread
{
public:
    Lv2Worker();
    ~Lv2Worker() override;

    /** The feature to pass at instantiation; valid for this object's life. */
    const LV2_Feature* getFeature() const noexcept     { return &feature; }

    /** Serves this instance's worker interface (null: the plug-in has none). Message thread,
        with the audio thread kept out of the instance. */
    void start (const LV2_Worker_Interface* workerInterface, LV2_Handle instanceHandle);

    /** Stops the thread and drops what is pending; before the instance is freed. */
    void stop();

    /** After run(): hands the responses to the plug-in, then tells it the cycle ended. Audio thread. */
    void afterRun() noexcept;

private:
    static LV2_Worker_Status schedule (LV2_Worker_Schedule_Handle, uint32_t size, const void* data);
    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle, uint32_t size, const void* data);
    void run() override;

    static constexpr int ringBytes = 1 << 18;
    Lv2ByteRing requests { ringBytes }, responses { ringBytes };
    std::vector<juce::uint8> requestScratch, responseScratch;
    sem_t wake;
    std::atomic<const LV2_Worker_Interface*> iface { nullptr };
    LV2_Handle handle = nullptr;

    LV2_Worker_Schedule schedulerData { this, schedule };
    LV2_Feature feature { LV2_WORKER__schedule, &schedulerData };
};

} // namespace deduvave

#include "app/ScriptHostRequests.h"

#include "app/MainHostWindow.h"
#include "engine/threads/HandOverPoll.h"
#include "scripting/lua/LuaLink.h"
#include "scripting/lua/ScriptHandOver.h"

#include <cstring>
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

static_assert ((ScriptHostRequests::capacity & (ScriptHostRequests::capacity - 1)) == 0, "the queue's index wraps by mask");
static_assert (std::is_trivially_copyable_v<ScriptHostRequests::Request>, "a record is copied whole, without allocating");

ScriptHostRequests::ScriptHostRequests() noexcept
{
    // A cell's sequence says whose turn it is: equal to a push's position, the cell is free for
    // it; one past, it holds that push's record for the pop at the same position.
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

ScriptHostRequests& ScriptHostRequests::get() noexcept
{
    // Never destroyed: a script's call during shut-down, after the statics, still finds it.
    static auto* requests = new ScriptHostRequests();
    return *requests;
}

namespace
{
    /** The scripting layer's way onto the main window's frames: the HandOverPoll. */
    struct ScriptFramePoll final : ScriptHandOver::Poll
    {
        void addClient (ScriptHandOver::Client client) override   { HandOverPoll::addClient (client); }
        void retain() override                                    { HandOverPoll::retain(); }
        void release() override                                   { HandOverPoll::release(); }
    };
}

void ScriptHostRequests::install (Applier toApply, MainHostWindow& window)
{
    jassert (ThreadChecks::isMessageThread());
    // Never destroyed, as the HandOverPoll: a script's link deleted at shut-down still releases it.
    static auto* framePoll = new ScriptFramePoll();
    ScriptHandOver::install (*framePoll);
    applier.store (toApply);
    window.addComponentListener (this);
    // No retain: the records are for a main window, whose frames drive the poll while it shows.
    HandOverPoll::addClient (&ScriptHostRequests::pickUp);
}

bool ScriptHostRequests::copyText (char* into, std::size_t size, const char* text) noexcept
{
    into[0] = 0;
    if (text == nullptr)
        return true;
    const auto length = ::strnlen (text, size);
    if (length == size)
        return false;
    std::memcpy (into, text, length + 1);
    return true;
}

void ScriptHostRequests::refuseForText() noexcept
{
    refusedForText.fetch_add (1, std::memory_order_relaxed);
    LuaLink::countRefusedHostCall();
}

bool ScriptHostRequests::push (const Request& request) noexcept
{
    constexpr auto mask = (std::size_t) capacity - 1;
    auto at = pushAt.load (std::memory_order_relaxed);
    Cell* cell = nullptr;
    for (;;)
    {
        cell = &cells[at & mask];
        const auto sequence = cell->sequence.load (std::memory_order_acquire);
        const auto lead = (std::intptr_t) sequence - (std::intptr_t) at;
        if (lead == 0)
        {
            if (pushAt.compare_exchange_weak (at, at + 1, std::memory_order_relaxed))
                break;
        }
        else if (lead < 0)
        {
            // The cell still holds a record a lap behind: full.
            refusedForFull.fetch_add (1, std::memory_order_relaxed);
            LuaLink::countRefusedHostCall();
            return false;
        }
        else
        {
            at = pushAt.load (std::memory_order_relaxed);
        }
    }

    cell->request = request;
    cell->request.windowsDeleted = windowsDeleted.load (std::memory_order_acquire);
    cell->sequence.store (at + 1, std::memory_order_release);
    // Raised after the record: a pick-up that lowers the flag first then finds it.
    raised.store (true, std::memory_order_release);
    return true;
}

bool ScriptHostRequests::pop (Request& request) noexcept
{
    constexpr auto mask = (std::size_t) capacity - 1;
    const auto at = popAt.load (std::memory_order_relaxed);   // the message thread alone pops
    auto& cell = cells[at & mask];
    if (cell.sequence.load (std::memory_order_acquire) != at + 1)
        return false;   // empty, or a push still writing this cell: the raise after it comes again
    request = cell.request;
    popAt.store (at + 1, std::memory_order_relaxed);
    cell.sequence.store (at + capacity, std::memory_order_release);
    return true;
}

bool ScriptHostRequests::isLiveWindow (MainHostWindow* window)
{
    // By address among the windows on the desktop: a window that was deleted is not there, and
    // nothing is read through the record's pointer before it was found.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* shown = dynamic_cast<MainHostWindow*> (desktop.getComponent (i)); shown != nullptr && shown == window)
            return shown->getDocument() != nullptr && ! shown->isQuitting();
    return false;
}

bool ScriptHostRequests::pickUp()
{
    auto& q = get();
    if (! q.raised.exchange (false, std::memory_order_acquire))
        return false;

    // One record at a time from the queue's own storage: an applied request may add more (a
    // block's script, compiled as it is made, calling from the message thread acts at once).
    Request request;
    auto* apply = q.applier.load();
    while (q.pop (request))
    {
        if (apply == nullptr || request.windowsDeleted != q.windowsDeleted.load() || ! isLiveWindow (request.window))
        {
            q.droppedForGoneWindow.fetch_add (1, std::memory_order_relaxed);
            continue;
        }
        apply (*request.window, request);
    }
    return true;
}

void ScriptHostRequests::componentBeingDeleted (juce::Component& window)
{
    window.removeComponentListener (this);
    windowsDeleted.fetch_add (1, std::memory_order_release);
}

} // namespace deduvave

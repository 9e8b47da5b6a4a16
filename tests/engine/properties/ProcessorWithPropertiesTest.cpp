#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <thread>
#include <vector>

#include "inspector/EditorWithProperties.h"
#include "engine/properties/ProcessorWithProperties.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/PropertyMonitor.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

using namespace deduvave;

namespace
{
    struct Call
    {
        juce::String name;
        juce::var value;
        bool onMessageThread;
    };

    struct RecordingProcessor : ProcessorWithProperties
    {
        void onPropertySet (const juce::String& name, const juce::var& value) override
        {
            calls.push_back ({ name, value, juce::MessageManager::existsAndIsCurrentThread() });
        }
        std::vector<Call> calls;
    };

    struct RecordingEditor : EditorWithProperties
    {
        using EditorWithProperties::EditorWithProperties;
        void onPropertySet (const juce::String& name, const juce::var& value) override
        {
            calls.push_back ({ name, value, juce::MessageManager::existsAndIsCurrentThread() });
        }
        std::vector<Call> calls;
    };

    struct CountingListener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    /** A minimal inspector row. */
    struct TestRow : juce::PropertyComponent, PropertyMonitor
    {
        TestRow (WithProperties* t, const juce::String& n) : juce::PropertyComponent (n), PropertyMonitor (t, n) {}
        bool shouldBeRefreshed() override { return true; }
        void refresh() override { ++refreshes; }
        int refreshes = 0;
    };

    /** Runs a function on a fresh thread and waits for it. */
    void runOnOtherThread (std::function<void()> f)
    {
        struct Runner : juce::Thread
        {
            explicit Runner (std::function<void()> fn) : juce::Thread ("props test"), function (std::move (fn)) {}
            void run() override { function(); }
            std::function<void()> function;
        } runner (std::move (f));
        runner.startThread();
        runner.waitForThreadToExit (5000);
    }
}

TEST (ProcessorWithProperties, GetReturnsTheStoredValueOrTheDefault)
{
    RecordingProcessor p;
    EXPECT_TRUE (p.getProperty ("missing").isVoid());
    EXPECT_EQ ((int) p.getProperty ("missing", 7), 7);

    p.setProperty ("a", 3);
    p.setProperty ("b", "text");
    p.setProperty ("a", 4.5);
    EXPECT_EQ ((double) p.getProperty ("a", 0), 4.5);

    p.setProperty ({}, 1);   // no name: ignored
    EXPECT_TRUE (p.calls.size() == 3u);

    const auto all = p.getProperties();
    ASSERT_EQ (all.size(), 2);
    EXPECT_EQ (all.getName (0).toString(), "a");
    EXPECT_EQ (all.getName (1).toString(), "b");
}

TEST (ProcessorWithProperties, OnlyAChangeOfTextFormCallsTheHook)
{
    struct Case { const char* what; juce::var before, after; bool expectHook; };
    const Case cases[] = {
        { "int 5 after string 5",       juce::var ("5"), juce::var (5),     false },
        { "same double",                juce::var (2.5), juce::var (2.5),   false },
        { "double 0.0 after int 0",     juce::var (0),   juce::var (0.0),   true  },
        { "other text",                 juce::var ("x"), juce::var ("y"),   true  },
        { "bool true after int 1",      juce::var (1),   juce::var (true),  false },
    };

    for (auto& c : cases)
    {
        RecordingProcessor p;
        p.setProperty ("v", c.before, false);
        p.setProperty ("v", c.after);
        EXPECT_EQ (! p.calls.empty(), c.expectHook) << c.what;
        EXPECT_EQ (p.getProperty ("v").toString(), c.after.toString()) << c.what;
    }
}

TEST (ProcessorWithProperties, NotifyFalseStoresAndUpdatesValuesButTellsNobody)
{
    RecordingProcessor p;
    juce::Value bound;
    p.attachVar ("level", bound);

    p.setProperty ("level", 0.25, false);
    EXPECT_EQ ((double) bound.getValue(), 0.25);
    EXPECT_TRUE (p.calls.empty());

    // The broadcaster exists from the first set, even without notification.
    auto* broadcaster = p.getPropertyBroadcaster ("level");
    ASSERT_NE (broadcaster, nullptr);
    CountingListener listener;
    broadcaster->addChangeListener (&listener);

    p.setProperty ("level", 0.5, false);
    test::pumpMessages (30);   // time for a notification, which must not come
    EXPECT_EQ (listener.count, 0);

    p.setProperty ("level", 0.75);
    EXPECT_EQ (p.calls.size(), 1u);
    EXPECT_TRUE (test::pumpUntil ([&] { return listener.count == 1; }));
    EXPECT_EQ ((double) bound.getValue(), 0.75);
    broadcaster->removeChangeListener (&listener);
}

TEST (ProcessorWithProperties, ASetFromAnotherThreadIsDeliveredOnTheMessageThreadWithItsValue)
{
    RecordingProcessor p;
    juce::Value bound;
    p.attachVar ("x", bound);
    p.setProperty ("x", 0, false);

    runOnOtherThread ([&]
    {
        p.setProperty ("x", 1);
        p.setProperty ("x", 2);
        p.setProperty ("x", 2);     // no change
        p.setProperty ("y", "new", false);
    });

    EXPECT_TRUE (p.calls.empty());   // nothing was called on the setting thread
    EXPECT_EQ ((int) p.getProperty ("x"), 2);

    ASSERT_TRUE (test::pumpUntil ([&] { return p.calls.size() >= 2; }));
    test::pumpMessages (20);   // time for another call, which must not come
    ASSERT_EQ (p.calls.size(), 2u);
    EXPECT_EQ ((int) p.calls[0].value, 1);
    EXPECT_EQ ((int) p.calls[1].value, 2);
    EXPECT_TRUE (p.calls[0].onMessageThread && p.calls[1].onMessageThread);
    EXPECT_EQ ((int) bound.getValue(), 2);
    EXPECT_NE (p.getPropertyBroadcaster ("y"), nullptr);
}

TEST (ProcessorWithProperties, ChangingAnExistingPropertyOffTheMessageThreadDoesNotAllocate)
{
    RecordingProcessor p;
    const juce::String name ("gain");
    p.setProperty (name, 0.0);

    // More changes than the hand-over queue holds: the ones that fit arrive one by one, the rest
    // coalesced, and the last one always. The queue starts small and grows on the message
    // thread after an overflow, so a second burst arrives almost all one by one.
    for (const auto first : { 0, 1000 })
    {
        size_t allocations = 999;
        runOnOtherThread ([&]
        {
            const test::ScopedAllocationCounter counter;
            for (int i = 0; i < 200; ++i)
                p.setProperty (name, (double) (first + i));
            allocations = counter.getCount();
        });

        const auto last = (double) (first + 199);
        EXPECT_EQ (allocations, 0u);
        ASSERT_TRUE (test::pumpUntil ([&] { return ! p.calls.empty() && (double) p.calls.back().value == last; }));
        test::pumpMessages (20);   // time for another call, which must not come
        EXPECT_EQ ((double) p.calls.back().value, last);
        for (size_t i = 1; i < p.calls.size(); ++i)
            EXPECT_LT ((double) p.calls[i - 1].value, (double) p.calls[i].value);

        if (first > 0)
        {
            EXPECT_GT (p.calls.size(), 100u) << "the queue grew after the first overflow";
        }
        p.calls.clear();
    }
}

TEST (ProcessorWithProperties, ChangesOfManyObjectsArriveBeforeAndAfterEachHasSlotsOfItsOwn)
{
    // An object keeps no hand-over slots until another thread first changes it: its first
    // changes go to a store all objects share. More objects than that store holds, each
    // changed twice: the first ones' changes arrive one by one, every object's final value
    // arrives, and each is told only of changes, in order, on the message thread.
    constexpr int numObjects = 300;
    std::vector<std::unique_ptr<RecordingProcessor>> objects;
    for (int i = 0; i < numObjects; ++i)
    {
        objects.push_back (std::make_unique<RecordingProcessor>());
        objects.back()->setProperty ("x", 0, false);
    }

    const auto changeAll = [&objects] (int first)
    {
        runOnOtherThread ([&objects, first]
        {
            for (auto& o : objects)
            {
                o->setProperty ("x", first);
                o->setProperty ("x", first + 1);
            }
        });
    };

    const auto allHold = [&objects] (int value)
    {
        return test::pumpUntil ([&objects, value]
        {
            for (auto& o : objects)
                if (o->calls.empty() || (int) o->calls.back().value != value)
                    return false;
            return true;
        });
    };

    changeAll (1);
    ASSERT_TRUE (allHold (2));
    test::pumpMessages (20);   // time for another call, which must not come
    ASSERT_EQ (objects.front()->calls.size(), 2u);
    EXPECT_EQ ((int) objects.front()->calls[0].value, 1);

    for (auto& o : objects)
    {
        ASSERT_LE (o->calls.size(), 2u);
        for (size_t i = 0; i < o->calls.size(); ++i)
        {
            EXPECT_TRUE (o->calls[i].onMessageThread);
            if (i > 0)
            {
                EXPECT_LT ((int) o->calls[i - 1].value, (int) o->calls[i].value);
            }
        }
        o->calls.clear();
    }

    // Now every object has slots of its own: both changes arrive one by one.
    changeAll (3);
    ASSERT_TRUE (allHold (4));
    test::pumpMessages (20);   // time for another call, which must not come
    for (auto& o : objects)
    {
        ASSERT_EQ (o->calls.size(), 2u);
        EXPECT_EQ ((int) o->calls[0].value, 3);
        EXPECT_EQ ((int) o->calls[1].value, 4);
    }
}

TEST (ProcessorWithProperties, QuietChangesStayQuietWhenTheHandOverQueueOverflows)
{
    RecordingProcessor p;
    juce::Value bound;
    p.attachVar ("meter", bound);
    p.setProperty ("meter", -1, false);

    // Far more changes than the queue holds, all without notification.
    runOnOtherThread ([&] { for (int i = 0; i < 1000; ++i) p.setProperty ("meter", i, false); });

    EXPECT_TRUE (test::pumpUntil ([&] { return (int) bound.getValue() == 999; }));
    test::pumpMessages (20);   // time for another call, which must not come
    EXPECT_TRUE (p.calls.empty());

    // Lost changes that asked to be announced are announced, with the final value last.
    runOnOtherThread ([&] { for (int i = 0; i < 1000; ++i) p.setProperty ("meter", 1000 + i, i % 2 == 0); });
    EXPECT_TRUE (test::pumpUntil ([&] { return ! p.calls.empty() && (int) p.calls.back().value == 1999; }));
    EXPECT_EQ ((int) bound.getValue(), 1999);
}

TEST (ProcessorWithProperties, ConcurrentWritesAndReadsStayConsistent)
{
    RecordingProcessor p;
    for (auto* n : { "a", "b", "c" })
        p.setProperty (n, 0);

    std::atomic<bool> done { false };
    struct Writer : juce::Thread
    {
        Writer (RecordingProcessor& pr, std::atomic<bool>& d) : juce::Thread ("writer"), p (pr), done (d) {}
        void run() override
        {
            const juce::String names[] = { "a", "b", "c" };
            for (int i = 0; i < 20000; ++i)
                p.setProperty (names[i % 3], i % 2 == 0 ? juce::var (i) : juce::var (juce::String (i)), false);
            done = true;
        }
        RecordingProcessor& p;
        std::atomic<bool>& done;
    } writer (p, done);

    writer.startThread();
    int reads = 0;
    while (! done)
    {
        const auto all = p.getProperties();
        ASSERT_EQ (all.size(), 3);
        const auto text = p.getProperty ("b").toString();
        ASSERT_TRUE (text.containsOnly ("0123456789")) << text;
        ++reads;
        test::pumpMessages (0);
    }
    writer.waitForThreadToExit (5000);
    EXPECT_GT (reads, 0);
    EXPECT_EQ (p.getProperty ("a").toString(), "19998");
}

TEST (ProcessorWithProperties, ACopyTakenWhileNamesAreAddedIsAlwaysAWholePrefix)
{
    // The copy sizes its room outside the lock, so the set may grow in between: every copy
    // must still hold the names in insertion order, whole, and never shrink.
    RecordingProcessor p;
    constexpr int numNames = 3000;
    juce::StringArray names;
    for (int i = 0; i < numNames; ++i)
        names.add ("n" + juce::String (i));

    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        for (int i = 0; i < numNames; ++i)
            p.setProperty (names[i], i, false);
        done = true;
    });

    int lastSize = 0, copies = 0;
    while (! done || copies == 0)
    {
        const auto all = p.getProperties();
        ASSERT_GE (all.size(), lastSize);
        for (int i = 0; i < all.size(); ++i)
        {
            ASSERT_EQ (all.getName (i).toString(), names[i]);
            ASSERT_EQ ((int) *all.getVarPointerAt (i), i);
        }
        lastSize = all.size();
        ++copies;
    }
    writer.join();
    test::pumpMessages (0);
    EXPECT_EQ (p.getProperties().size(), numNames);
}

TEST (ProcessorWithProperties, QueuedDeliveryIsSkippedWhenTheObjectIsGone)
{
    // The count lives outside the object, so a delivery to the dead object would show.
    struct CountingProcessor : ProcessorWithProperties
    {
        explicit CountingProcessor (std::atomic<int>& c) : count (c) {}
        void onPropertySet (const juce::String&, const juce::var&) override { ++count; }
        std::atomic<int>& count;
    };

    std::atomic<int> delivered { 0 };
    auto p = std::make_unique<CountingProcessor> (delivered);
    runOnOtherThread ([&] { for (int i = 0; i < 600; ++i) p->setProperty ("x", i); });   // overflows the queue too
    p.reset();
    test::pumpMessages (50);   // must not touch the deleted object
    EXPECT_EQ (delivered.load(), 0);

    // The same changes reach a living object.
    CountingProcessor alive (delivered);
    runOnOtherThread ([&] { for (int i = 0; i < 600; ++i) alive.setProperty ("x", i); });
    EXPECT_TRUE (test::pumpUntil ([&] { return (int) alive.getProperty ("x") == 599 && delivered.load() > 0; }));
}

TEST (ProcessorWithProperties, RowsAreRefreshedAndForgottenWhenDeleted)
{
    RecordingProcessor p;
    PropertyListBuilder builder;
    auto* row = new TestRow (&p, "width");
    builder.add (row);
    builder.add (new TestRow (&p, "height"));
    p.init (builder.getMonitors());
    ASSERT_EQ (p.getMonitor ("width"), row);

    p.setProperty ("width", 10);
    EXPECT_EQ (row->refreshes, 1);

    p.updatePropertyComponent ("width");
    EXPECT_EQ (row->refreshes, 2);

    // A refresh posted from another thread lands on the message thread.
    runOnOtherThread ([&] { row->updateAsync(); });
    EXPECT_TRUE (test::pumpUntil ([&] { return row->refreshes == 3; }));

    builder.clear();
    EXPECT_EQ (p.getMonitor ("width"), nullptr);
    EXPECT_EQ (p.getMonitor ("height"), nullptr);
    p.setProperty ("width", 11);   // would crash on a dead row
}

TEST (ProcessorWithProperties, APostedRefreshOfADeletedRowIsSkipped)
{
    struct CountingRow : juce::PropertyComponent, PropertyMonitor
    {
        CountingRow (WithProperties* t, int& c) : juce::PropertyComponent ("w"), PropertyMonitor (t, "w"), count (c) {}
        bool shouldBeRefreshed() override { return true; }
        void refresh() override { ++count; }
        int& count;
    };

    RecordingProcessor p;
    int refreshes = 0;
    auto row = std::make_unique<CountingRow> (&p, refreshes);
    runOnOtherThread ([&] { row->updateAsync(); });
    row.reset();
    test::pumpMessages (30);   // time for the posted refresh, which must not run
    EXPECT_EQ (refreshes, 0);

    // A living row gets the same posted refresh.
    CountingRow living (&p, refreshes);
    runOnOtherThread ([&] { living.updateAsync(); });
    EXPECT_TRUE (test::pumpUntil ([&] { return refreshes == 1; }));
}

TEST (EditorWithProperties, InitDeliversAndSubscribesAndOwnChangesArriveTwice)
{
    RecordingProcessor block;
    block.setProperty ("a", 1, false);
    block.setProperty ("b", "two", false);

    {
        RecordingEditor editor (&block);
        editor.initProperties();
        ASSERT_EQ (editor.calls.size(), 2u);
        EXPECT_EQ (editor.calls[0].name, "a");
        EXPECT_EQ (editor.calls[1].value.toString(), "two");
        editor.calls.clear();

        // A change the block makes reaches the editor through the broadcaster.
        block.setProperty ("a", 5);
        EXPECT_TRUE (test::pumpUntil ([&] { return editor.calls.size() == 1; }));
        EXPECT_EQ ((int) editor.calls[0].value, 5);
        editor.calls.clear();

        // The editor's own change: once directly, once through the broadcaster.
        editor.setProperty ("b", "three");
        EXPECT_EQ (editor.calls.size(), 1u);
        EXPECT_TRUE (test::pumpUntil ([&] { return editor.calls.size() >= 2; }));
        test::deliverPendingMessages();   // a third call would have arrived too
        EXPECT_EQ (editor.calls.size(), 2u);
        EXPECT_EQ (block.calls.back().value.toString(), "three");
        EXPECT_EQ (editor.getProperty ("b").toString(), "three");
        editor.calls.clear();

        // Names first set after initProperties are not subscribed.
        block.setProperty ("c", 1);
        test::pumpMessages (30);   // time for another call, which must not come
        EXPECT_TRUE (editor.calls.empty());
    }

    // After the editor is gone, changes reach nobody but the block.
    block.setProperty ("a", 6);
    test::pumpMessages (30);   // time for a call to the gone editor, which must not come
    EXPECT_EQ ((int) block.getProperty ("a"), 6);
}

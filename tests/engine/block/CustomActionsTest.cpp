/*
 * Exercises the way from a raised flag to an action run on the message thread. A block's
 * CustomActions register atomic flags with the shared GlobalTimer; a raise sets a flag, and a
 * later poll serves it, so the tests raise first and then pump messages until the effect shows.
 * GlobalTimer::globalTimer is static state that exists while flags are registered, which is why
 * some tests count its flags or expect it to be null once their blocks are gone. Listeners live on
 * the test's stack and are removed again before they go out of scope.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/threads/HandOverPoll.h"
#include "engine/block/InternalPlugin.h"
#include "support/MessagePump.h"
#include "support/TestBlock.h"

using namespace deduvave;
using test::TestBlock;
using GlobalTimer = InternalPlugin::CustomActions::GlobalTimer;

namespace
{
    struct MessageCounter : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override
        {
            messages.add (message);
            // Once false it stays false, so a single check at the end covers all messages received
            // so far.
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        }
        juce::StringArray messages;
        bool onMessageThread = true;
    };

    /** A block type's own actions with a flag of their own. */
    struct ThisCustomActions : InternalPlugin::CustomActions
    {
        explicit ThisCustomActions (InternalPlugin& owner) : CustomActions (owner)
        {
            // Comes on top of the flag the base class registers for the label, so a block with
            // these actions counts two. The text is what reset gets as its argument when the flag
            // is served.
            registerFlag (resetFlag, &ThisCustomActions::reset, "from flag");
        }

        void reset (const juce::String& argument)
        {
            arguments.add (argument);
            ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        }

        std::atomic<bool> resetFlag { false };
        juce::StringArray arguments;
        bool ranOnMessageThread = false;
    };

    void raiseFromAnotherThread (std::function<void()> raise)
    {
        // Joined before returning: the raises are complete when the test begins to pump, and what
        // the lambda captured by reference outlives the thread.
        std::thread t (std::move (raise));
        t.join();
    }
}

TEST (CustomActions, ManyRaisesBeforeATickGiveOneRefreshLabel)
{
    TestBlock block;
    MessageCounter listener;
    block.getCustomActions().addActionListener (&listener);

    // The test's thread waits in the join and pumps nothing meanwhile, so no poll can serve the
    // flag between two raises. All 1000 fall on the same flag and fold into one action.
    raiseFromAnotherThread ([&] { for (int i = 0; i < 1000; ++i) block.getCustomActions().refreshLabel(); });

    ASSERT_TRUE (test::pumpUntil ([&] { return listener.messages.size() > 0; }));
    test::pumpMessages (200);   // a few more polls
    EXPECT_EQ (listener.messages, juce::StringArray ("refreshLabel"));
    EXPECT_TRUE (listener.onMessageThread);
    block.getCustomActions().removeActionListener (&listener);
}

TEST (CustomActions, TheRecordsLiveWhileFlagsAreRegisteredAndKeepThePollRunning)
{
    // Other tests' blocks are gone by now; this test owns the records' life.
    ASSERT_EQ (GlobalTimer::globalTimer, nullptr);
    // A baseline rather than zero: what counts is that the blocks add to the number and give back
    // what they added.
    const auto retainedBefore = HandOverPoll::getNumRetained();
    {
        auto first = std::make_unique<TestBlock>();
        ASSERT_NE (GlobalTimer::globalTimer, nullptr);
        EXPECT_GT (HandOverPoll::getNumRetained(), retainedBefore);
        EXPECT_TRUE (HandOverPoll::isTimerRunning()) << "no window drives the poll here";

        TestBlock second;
        // One flag for each block, the label's. When the first block goes, its record goes too,
        // but the second's keeps the timer alive.
        EXPECT_EQ (GlobalTimer::globalTimer->getNumFlags(), 2);
        first.reset();
        EXPECT_EQ (GlobalTimer::globalTimer->getNumFlags(), 1);
    }
    EXPECT_EQ (GlobalTimer::globalTimer, nullptr);
    EXPECT_EQ (HandOverPoll::getNumRetained(), retainedBefore);

    TestBlock again;
    ASSERT_NE (GlobalTimer::globalTimer, nullptr);
    EXPECT_TRUE (HandOverPoll::isTimerRunning());
}

TEST (CustomActions, AFlagSetWithoutARaiseWaitsForTheNextRaise)
{
    // A poll at rest looks at the one shared flag, not at every record: a record's flag set
    // behind the poll's back acts only once some raise makes the poll walk the records.
    TestBlock block;
    block.replaceCustomActions (std::make_unique<ThisCustomActions> (block));
    auto& actions = static_cast<ThisCustomActions&> (block.getCustomActions());

    actions.resetFlag.store (true);
    // Counting polls shows that three have really gone by with the flag set; a fixed wait could
    // end without a single one.
    const auto polls = HandOverPoll::getPollsSoFar();
    ASSERT_TRUE (test::pumpUntil ([&] { return HandOverPoll::getPollsSoFar() >= polls + 3; }));
    EXPECT_TRUE (actions.arguments.isEmpty());

    // refreshLabel raises this other block's flag. The walk that follows reaches the first block's
    // record as well and finds resetFlag still set.
    TestBlock other;
    other.getCustomActions().refreshLabel();
    ASSERT_TRUE (test::pumpUntil ([&] { return actions.arguments.size() == 1; }));
}

TEST (CustomActions, ReplacedActionsStillRefreshTheLabelAndRunTheirOwnFlags)
{
    TestBlock block;

    // Built before the old ones go: removal by registrant keeps the new object's flags.
    block.replaceCustomActions (std::make_unique<ThisCustomActions> (block));
    auto& actions = static_cast<ThisCustomActions&> (block.getCustomActions());
    // The label's flag and resetFlag, both of the new object; the old object's record left with
    // it.
    EXPECT_EQ (GlobalTimer::globalTimer->getNumFlags(), 2);

    MessageCounter listener;
    actions.addActionListener (&listener);

    raiseFromAnotherThread ([&]
    {
        actions.refreshLabel();
        GlobalTimer::raise (actions.resetFlag);
    });

    ASSERT_TRUE (test::pumpUntil ([&] { return listener.messages.size() == 1 && actions.arguments.size() == 1; }));
    EXPECT_EQ (listener.messages[0], "refreshLabel");
    EXPECT_EQ (actions.arguments[0], "from flag");
    EXPECT_TRUE (actions.ranOnMessageThread);

    // A raise during the wait before the next poll runs the action once more, not more.
    GlobalTimer::raise (actions.resetFlag);
    GlobalTimer::raise (actions.resetFlag);
    // One run from the other thread's raise and one for the two raises above make 2. Waiting for
    // at least 2, and checking for exactly 2 after more polls, catches a late third run.
    ASSERT_TRUE (test::pumpUntil ([&] { return actions.arguments.size() >= 2; }));
    test::pumpMessages (250);   // later polls must not run it again
    EXPECT_EQ (actions.arguments.size(), 2);
    actions.removeActionListener (&listener);
}

TEST (CustomActions, FlagsOfActionsNotInstalledDoNotActOnTheInstalledOnes)
{
    struct Pending : InternalPlugin::CustomActions
    {
        explicit Pending (InternalPlugin& owner) : CustomActions (owner)
        {
            // Served by the base class's own method, so the text goes out as a message to the
            // listeners of whichever object sends it.
            registerFlag (flag, &CustomActions::sendActionNow, "from pending");
        }
        std::atomic<bool> flag { false };
    };

    TestBlock block;
    MessageCounter installedListener, pendingListener;
    block.getCustomActions().addActionListener (&installedListener);

    // Made for the block but not handed to it: the flag is registered while the block still holds
    // its first actions.
    auto pending = std::make_unique<Pending> (block);
    pending->addActionListener (&pendingListener);
    GlobalTimer::raise (pending->flag);

    // Polls have run once another block's raise has come through: a loaded machine may run none
    // in a fixed time.
    TestBlock witness;
    MessageCounter witnessListener;
    witness.getCustomActions().addActionListener (&witnessListener);
    witness.getCustomActions().refreshLabel();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! witnessListener.messages.isEmpty(); }));
    test::pumpMessages (200);   // a few more polls
    test::deliverPendingMessages();
    witness.getCustomActions().removeActionListener (&witnessListener);
    EXPECT_TRUE (installedListener.messages.isEmpty());
    EXPECT_TRUE (pendingListener.messages.isEmpty());

    // Installed, it acts.
    auto* raw = pending.get();
    // Has to come before the replacement, which destroys the actions this listener is attached to.
    block.getCustomActions().removeActionListener (&installedListener);
    block.replaceCustomActions (std::move (pending));
    // The pointer is still good after the move, since the block now owns the same object.
    GlobalTimer::raise (raw->flag);
    ASSERT_TRUE (test::pumpUntil ([&] { return pendingListener.messages.size() == 1; }));
    EXPECT_EQ (pendingListener.messages[0], "from pending");
    raw->removeActionListener (&pendingListener);
}

TEST (CustomActions, ABlockDeletedByAnActionDoesNotUpsetTheTimer)
{
    struct SelfDeleting : InternalPlugin::CustomActions
    {
        // Takes the test's own pointer by reference, so that go can empty it from within the
        // actions it leads to.
        SelfDeleting (InternalPlugin& owner, std::unique_ptr<TestBlock>& holderToUse)
            : CustomActions (owner), holder (holderToUse)
        {
            registerFlag (goFlag, &SelfDeleting::go, {});
        }
        // Runs while the timer is serving this very record. The record vanishes during the call
        // and, as no other block is left, so does the timer; neither may be touched once the
        // action returns.
        void go (const juce::String&) { holder.reset(); }   // deletes the block and these actions
        std::atomic<bool> goFlag { false };
        std::unique_ptr<TestBlock>& holder;
    };

    std::unique_ptr<TestBlock> holder = std::make_unique<TestBlock>();
    holder->replaceCustomActions (std::make_unique<SelfDeleting> (*holder, holder));
    GlobalTimer::raise (static_cast<SelfDeleting&> (holder->getCustomActions()).goFlag);

    ASSERT_TRUE (test::pumpUntil ([&] { return holder == nullptr; }));
    EXPECT_EQ (GlobalTimer::globalTimer, nullptr);

    TestBlock next;
    EXPECT_NE (GlobalTimer::globalTimer, nullptr);
}

TEST (CustomActions, BlocksGoneInAnyOrderLeaveTheOthersRecordsActing)
{
    // Every third block goes, from the middle outwards: the rest keep their records, and
    // their raises still act.
    std::vector<std::unique_ptr<TestBlock>> blocks;
    for (int i = 0; i < 300; ++i)
        blocks.push_back (std::make_unique<TestBlock>());
    const auto before = GlobalTimer::globalTimer->getNumFlags();

    int gone = 0;
    // The step goes 0, 3, up to 147, giving the pairs 150 and 149, 153 and 146, and last 297 and
    // 2. That is 100 blocks with no index twice, and the first and last block stay for the raises
    // below.
    for (int step = 0; step < 150; step += 3)
        for (const auto i : { 150 + step, 149 - step })
        {
            blocks[(size_t) i].reset();
            ++gone;
        }
    EXPECT_EQ (GlobalTimer::globalTimer->getNumFlags(), before - gone);

    MessageCounter first, last;
    blocks.front()->getCustomActions().addActionListener (&first);
    blocks.back()->getCustomActions().addActionListener (&last);
    blocks.front()->getCustomActions().refreshLabel();
    blocks.back()->getCustomActions().refreshLabel();
    ASSERT_TRUE (test::pumpUntil ([&] { return first.messages.size() == 1 && last.messages.size() == 1; }));
    blocks.front()->getCustomActions().removeActionListener (&first);
    blocks.back()->getCustomActions().removeActionListener (&last);

    // The slots emptied above hold null, so this destroys the remaining 200 blocks and with them
    // the last records.
    blocks.clear();
    EXPECT_EQ (GlobalTimer::globalTimer, nullptr);
}

#include <gtest/gtest.h>

#include "engine/block/InternalPluginFrame.h"

#include <vector>

using namespace deduvave;

namespace
{
    std::vector<juce::MidiBuffer*> pointersOf (const MidiBuffers& list)
    {
        return { list.begin(), list.end() };
    }
}

// The graph hands blocks views of the pointers it keeps; a block or a test that keeps a copy
// must get pointers of its own, or the graph's next prepare would change (or free) them under it.
TEST (EventBufferList, AViewReadsThePointersItLooksAtAndACopyOfItOwnsItsOwn)
{
    juce::MidiBuffer a, b, c;
    juce::MidiBuffer* kept[] = { &a, &b };
    MidiBuffers view (kept, 2);

    EXPECT_TRUE (view.isView());
    EXPECT_EQ (view.size(), 2);
    EXPECT_EQ (view[1], &b);
    EXPECT_EQ (view[2], nullptr);    // out of range reads null, as the library's arrays do
    EXPECT_EQ (view[-1], nullptr);
    EXPECT_TRUE (view.contains (&a));
    EXPECT_FALSE (view.contains (&c));

    kept[1] = &c;                    // the graph points a pin elsewhere when it prepares again
    EXPECT_EQ (view.getUnchecked (1), &c);

    MidiBuffers copy (view);
    EXPECT_FALSE (copy.isView());
    copy.add (&a);
    kept[0] = &b;
    EXPECT_EQ (pointersOf (copy), (std::vector<juce::MidiBuffer*> { &a, &c, &a }));
    EXPECT_EQ (pointersOf (view), (std::vector<juce::MidiBuffer*> { &b, &c }));

    MidiBuffers assigned { &c };
    assigned = view;
    kept[1] = &a;
    EXPECT_EQ (pointersOf (assigned), (std::vector<juce::MidiBuffer*> { &b, &c }));

    view.clearQuick();               // a view is dropped, the pointers it looked at stay
    EXPECT_TRUE (view.isEmpty());
    EXPECT_EQ (kept[0], &b);
}

TEST (EventBufferList, AListOfItsOwnGrowsKeepsItsRoomWhenEmptiedAndMovesWhole)
{
    std::vector<ValueBuffer> buffers (20, ValueBuffer (4));
    ValueBuffers list;
    list.ensureStorageAllocated (2);

    for (auto& b : buffers)
        list.add (&b);

    ASSERT_EQ (list.size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (list.getUnchecked (i), &buffers[(size_t) i]);
    EXPECT_EQ (list.getFirst(), &buffers.front());
    EXPECT_EQ (list.getLast(), &buffers.back());

    // Emptied for reuse on the audio thread: the room stays, so adding back does not allocate.
    const auto* room = list.data();
    list.clearQuick();
    list.add (&buffers[3]);
    EXPECT_EQ (list.data(), room);
    EXPECT_EQ (list[0], &buffers[3]);

    ValueBuffers moved (std::move (list));
    EXPECT_EQ (moved.data(), room);
    EXPECT_TRUE (list.isEmpty());
    list.add (&buffers[0]);          // a moved-from list is an empty list of its own
    EXPECT_EQ (list.size(), 1);

    moved.clear();
    EXPECT_TRUE (moved.isEmpty());
    EXPECT_EQ (moved.data(), nullptr);
}

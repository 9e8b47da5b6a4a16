/*
 * Tests how a document adds plug-ins and keeps their positions. addPlugin answers through a
 * completion callback delivered by the message loop, so the tests pump messages before they check.
 * A failed creation raises an alert instead of completing, and one that finishes after its project
 * or document is gone is dropped. The position test hands a ready instance to addFilterCallback
 * and needs no pumping.
 */
#include "document/DocumentFixture.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
using ID = NodeID;

juce::PluginDescription unknownInternal()
{
    juce::PluginDescription d;
    d.name = d.descriptiveName = d.fileOrIdentifier = "No Such Block";
    d.pluginFormatName = "Internal";
    return d;
}
}

TEST (AddPlugin, CompletionGetsTheNewIdAndTheNodeItsFirstProperties)
{
    DocumentFixture f;
    juce::Array<ID> completed;
    // An empty ID leaves the choice to the graph, which gives 1 here as it is still empty; an
    // explicit ID such as 7 is kept.
    f.doc->addPlugin (f.fake->describe ("A"), { 10, 20 }, ID(), [&] (ID id) { completed.add (id); });
    f.doc->addPlugin (f.fake->describe ("B"), { 0, 0 }, ID (7), [&] (ID id) { completed.add (id); });
    pumpUntil ([&] { return completed.size() == 2; });

    ASSERT_EQ (completed.size(), 2);
    EXPECT_EQ (completed[0], ID (1));
    EXPECT_EQ (completed[1], ID (7));

    auto* node = f.doc->getGraph().getNodeForId (completed[0]);
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (f.doc->getNodePosition (node->nodeID), juce::Point<int> (10, 20));
    EXPECT_FALSE ((bool) node->getProperty ("bypassed"));
    EXPECT_FALSE (node->isBypassed());

    const auto uuid = node->getProperty ("uuid").toString();
    EXPECT_EQ (uuid.length(), 32);
    EXPECT_TRUE (uuid.containsOnly ("0123456789abcdef"));
    EXPECT_NE (uuid, f.doc->getGraph().getNodeForId (ID (7))->getProperty ("uuid").toString());
}

TEST (AddPlugin, FailureAlertsOnceAndNeverCompletes)
{
    DocumentFixture f;
    int completions = 0;
    f.doc->addPlugin (unknownInternal(), {}, ID(), [&] (ID) { ++completions; });
    f.doc->addPlugin (unknownInternal(), {}, ID (7), [&] (ID) { ++completions; });
    // Two failed calls must end in two alerts, one for each call.
    EXPECT_TRUE (pumpUntil ([&] { return f.alerts.size() == 2; })) << f.alerts.joinIntoString ("\n");

    EXPECT_EQ (completions, 0);
    ASSERT_EQ (f.alerts.size(), 2);
    EXPECT_EQ (f.alerts[0], "Couldn't create filter: Invalid internal filter name");
    EXPECT_EQ (f.doc->getGraph().getNumNodes(), 0);
}

TEST (AddPlugin, ACreationFinishingAfterAnotherProjectOpenedIsDropped)
{
    DocumentFixture f;
    int completions = 0;

    // The hosted format delivers on the message loop, so the open below comes first.
    f.doc->addPlugin (f.fake->describe ("Late"), {}, ID(), [&] (ID) { ++completions; });
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("next.ndg", "<FILTERGRAPH/>")).wasOk());
    deliverPendingMessages();   // the creation has finished by now

    EXPECT_EQ (completions, 0);
    EXPECT_EQ (f.doc->getGraph().getNumNodes(), 0);
    // Zero here shows that the late instance was destroyed, not just left out of the graph.
    EXPECT_EQ (f.fake->instancesAlive, 0);

    // And one finishing after the document is gone touches nothing.
    f.doc->addPlugin (f.fake->describe ("Orphan"), {}, ID(), [&] (ID) { ++completions; });
    // The document goes while its creation is still pending, so the delivery that follows must
    // manage without it.
    f.doc.reset();
    deliverPendingMessages();
    EXPECT_EQ (completions, 0);
}

TEST (AddPlugin, NodePositions)
{
    DocumentFixture f;
    ID id;
    ASSERT_TRUE (f.doc->addFilterCallback (std::make_unique<FakeFormatInstance> (f.fake->describe ("P"), f.fake->instancesAlive),
                                           {}, { 3, 4 }, id));
    f.doc->setNodePosition (id, { -5, 20 });
    // A negative coordinate is clamped, so x = -5 becomes 0 while y = 20 passes; an unknown id
    // gives the origin.
    EXPECT_EQ (f.doc->getNodePosition (id), juce::Point<int> (0, 20));
    EXPECT_EQ (f.doc->getNodePosition (ID (999)), juce::Point<int>());

    // An emptied property reads back as position 0.
    f.doc->getGraph().getNodeForId (id)->setProperty ("xAsInt", juce::var(), false);
    EXPECT_EQ (f.doc->getNodePosition (id).x, 0);
}

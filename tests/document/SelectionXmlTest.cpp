#include "document/DocumentFixture.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
struct SelectionFixture : DocumentFixture
{
    SelectionFixture()
    {
        const auto wire = [] (int s, int sc, int d, int dc, int vs, int vd, const char* colour)
        {
            return "<CONNECTION srcFilter=\"" + juce::String (s) + "\" srcChannel=\"" + juce::String (sc)
                 + "\" dstFilter=\"" + juce::String (d) + "\" dstChannel=\"" + juce::String (dc)
                 + "\" VsrcFilter=\"" + juce::String (vs) + "\" VdstFilter=\"" + juce::String (vd)
                 + "\" colour=\"" + colour + "\"/>";
        };

        EXPECT_TRUE (open (*doc, writeFile ("sel.ndg", "<FILTERGRAPH BPM=\"99\" panelWidth=\"5\">"
            + fakeFilter ("A", 1, "a") + fakeFilter ("B", 2, "b") + fakeFilter ("C", 3, "c")
            + wire (2, 0, 1, 0, 0, 0, "ff000000")    // listed ends, no visible ends
            + wire (1, 1, 2, 1, 1, 3, "0")           // visible destination outside the list
            + wire (3, 0, 1, 1, 2, 1, "ffffffff")    // real source outside the list
            + wire (1, 0, 3, 0, 0, 0, "ff0000ff")
            + "<TABS/></FILTERGRAPH>")).wasOk());
    }

    using Ids = juce::Array<NodeID>;
};
}

TEST (SelectionXml, EmptyListGivesOnlyProcessingEnabled)
{
    SelectionFixture f;
    auto xml = f.doc->createXml (SelectionFixture::Ids());
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               "<FILTERGRAPH processingEnabled=\"1\"/>");

    f.doc->setProcessingEnabled (false);
    EXPECT_EQ (f.doc->createXml (SelectionFixture::Ids())->getStringAttribute ("processingEnabled"), "0");
}

TEST (SelectionXml, ListedNodesInGraphOrderAndOnlyWiresAmongThem)
{
    SelectionFixture f;
    using ID = NodeID;
    auto xml = f.doc->createXml (SelectionFixture::Ids ({ ID (2), ID (1), ID (42) }));

    EXPECT_EQ (xml->getNumAttributes(), 1);
    juce::StringArray uuids;
    for (auto* e : xml->getChildWithTagNameIterator ("FILTER"))
        uuids.add (e->getStringAttribute ("uuid"));
    EXPECT_EQ (uuids, juce::StringArray ({ "a", "b" }));

    juce::Array<juce::XmlElement*> wires;
    for (auto* e : xml->getChildWithTagNameIterator ("CONNECTION"))
        wires.add (e);

    ASSERT_EQ (wires.size(), 1);
    EXPECT_EQ (wires[0]->getStringAttribute ("srcFilter"), "2");
    EXPECT_EQ (wires[0]->getStringAttribute ("colour"), "ff000000");
    EXPECT_EQ (wires[0]->getNumAttributes(), 11);
    EXPECT_FALSE (wires[0]->hasAttribute ("mutable"));
    EXPECT_EQ (xml->getChildByName ("TABS"), nullptr);
}

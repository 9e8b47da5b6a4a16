#include "document/DocumentFixture.h"

using namespace deduvave;
using namespace deduvave::test;

/** A save writes exactly the bytes the writer that built each element before writing it wrote
    for the same project ("rich-saved.ndg" was saved by that writer from "rich.ndg"): the example
    project with a macro holding a port, a constant wired to it, labels, a note and tab texts
    that need escaping and wrapping (quotes, '&', '<', line breaks, an accent, an emoji), window
    keys, document properties, tabs and a preset. */
TEST (SavedBytes, ARichProjectSavesToTheSameBytesAsBefore)
{
    const auto fixtures = juce::File (DEDUVAVE_SOURCE_DIR).getChildFile ("tests/document/fixtures");
    DocumentFixture f;
    auto& doc = *f.doc;
    ASSERT_TRUE (f.open (doc, fixtures.getChildFile ("rich.ndg")).wasOk());
    ASSERT_EQ (doc.getGraph().getNumNodes(), 12);
    ASSERT_EQ (doc.presets.elements.size(), 1);

    const auto saved = f.folder.getChildFile ("saved.ndg");
    ASSERT_TRUE (doc.saveDocument (saved).wasOk());
    juce::MemoryBlock bytes, expected;
    ASSERT_TRUE (saved.loadFileAsData (bytes));
    ASSERT_TRUE (fixtures.getChildFile ("rich-saved.ndg").loadFileAsData (expected));

    EXPECT_EQ (bytes.toString(), expected.toString());
    EXPECT_TRUE (bytes == expected);
}

#include "document/ProjectXmlHelpers.h"
#include "document/ProjectXmlValues.h"

#include <gtest/gtest.h>

using namespace deduvave;

namespace
{
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        auto element = juce::XmlDocument (text).getDocumentElement();
        EXPECT_NE (element, nullptr) << text;
        return element;
    }

    /** An element of `count` attributes "a0".."a<count-1>", then the given ones. */
    juce::String elementText (int count, const juce::String& more)
    {
        juce::String text ("<E");
        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"" << i << "\"";
        return text + " " + more + "/>";
    }
}

TEST (ProjectXmlHelpers, AttributeValuesAreWhatTheElementGivesForEachName)
{
    // Few attributes (by index) and many (one pass), either side of where one gives way to the
    // other; a name given twice (the parser keeps both: the first counts); names absent, empty
    // and differing only in case; a "base64:" name, which the one pass must not decode.
    for (const int others : { 0, 5, 11, 12, 40 })
    {
        const auto element = parse (elementText (others, "x=\"1\" y=\"\" x=\"2\" Z=\"3\" base64:q=\"AAAA\""));
        const std::array<juce::Identifier, 7> names { "x", "y", "z", "Z", "missing", "base64:q", "q" };
        const ProjectXmlHelpers::AttributeValues<7> values (*element, names);

        for (size_t n = 0; n < names.size(); ++n)
        {
            EXPECT_EQ (values.values[n].has_value(), element->hasAttribute (names[n])) << others << " " << names[n].toString();
            EXPECT_EQ (values (n, "absent"), element->getStringAttribute (names[n], "absent")) << others << " " << names[n].toString();
        }

        EXPECT_EQ (values (0), "1");
    }
}

TEST (ProjectXmlHelpers, PluginDescriptionReadsAsTheLibraryReadsIt)
{
    const juce::String full = "name=\"Comp\" descriptiveName=\"A compressor\" format=\"VST3\" category=\"Fx|Dynamics\" "
                              "manufacturer=\"Maker\" version=\"1.2\" file=\"/p/Comp.vst3\" uniqueId=\"1f2e3d4c\" "
                              "isInstrument=\" yes\" fileTime=\"18a0b1c2d3e\" infoUpdateTime=\"-5\" numInputs=\"2\" "
                              "numOutputs=\" 6x\" isShell=\"T\" hasARAExtension=\"0\" uid=\"ABCDEF01\"";
    const juce::String cases[] = {
        "<FILTER><PLUGIN " + full + "/></FILTER>",
        // Defaults: no descriptive name (the name stands in), no numbers, no flags.
        "<FILTER><PLUGIN name=\"Bare\"/></FILTER>",
        "<FILTER><PLUGIN/></FILTER>",
        // Values the library reads loosely: hex with junk, a bool spelt out, numbers with signs.
        "<FILTER><PLUGIN name=\"N\" uniqueId=\"zz12\" uid=\"0x10\" isInstrument=\"true\" isShell=\"no\" numInputs=\"-3\"/></FILTER>",
        // The first element of the tag in any case, after text and another element; a name given twice.
        "<FILTER>text<LAYOUT/><plugin name=\"first\" name=\"second\" format=\"Internal\"/><PLUGIN name=\"later\"/></FILTER>",
        // Many attributes: read by name.
        "<FILTER><PLUGIN " + full + elementText (40, {}).fromFirstOccurrenceOf ("<E", false, false).upToLastOccurrenceOf ("/>", false, false) + "/></FILTER>",
    };

    for (const auto& text : cases)
    {
        const auto filter = parse (text);
        juce::PluginDescription ours, library;
        ours.name = library.name = "before";

        ASSERT_TRUE (ProjectXmlHelpers::readPluginDescription (*filter, ours)) << text;

        for (auto* child : filter->getChildIterator())
            if (! child->isTextElement() && library.loadFromXml (*child))
                break;

        EXPECT_EQ (ours.createXml()->toString(), library.createXml()->toString()) << text;
        EXPECT_EQ (ours.descriptiveName, library.descriptiveName) << text;
    }

    juce::PluginDescription none;
    EXPECT_FALSE (ProjectXmlHelpers::readPluginDescription (*parse ("<FILTER>text<LAYOUT name=\"x\"/></FILTER>"), none));
}

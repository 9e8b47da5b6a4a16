/*
 * Sets up a document with its formats, settings and window host around a temporary folder, and
 * takes them down again in a fixed order. The text helpers build project elements by hand, which a
 * test can write to a file in that folder and open in the document. After loading, nodeNames and
 * graphText turn the graph back into text, so that two graphs can be compared as strings.
 */
#include "document/DocumentFixture.h"
#include "catalogue/IOPluginFormat.h"
#include "catalogue/InternalPluginFormat.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace deduvave::test
{

DocumentFixture::DocumentFixture()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-doc-" + juce::Uuid().toString()))
{
    folder.createDirectory();

    juce::PropertiesFile::Options options;
    options.applicationName = "DocumentTest";
    options.filenameSuffix = "settings";
    // An absolute path here replaces the user's settings folder, because juce::File::getChildFile
    // returns absolute paths as they are. The test's settings thus stay in the temporary folder.
    options.folderName = folder.getFullPathName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    settings.setStorageParameters (options);

    formats.addFormat (new InternalPluginFormat (&settings));
    formats.addFormat (new IOPluginFormat (&settings));
    // The format manager owns the format; the plain pointer is kept so that tests and fakeFilter
    // can reach it, and is valid as long as the manager is.
    fake = new FakeHostedFormat (folder.getChildFile ("plugins"));
    formats.addFormat (fake);
    doc = makeDocument();
}

DocumentFixture::~DocumentFixture()
{
    // The document goes first, and messages still pending then run while the formats, windows and
    // settings exist. The settings are closed before the folder is deleted, since closing may
    // still write their file.
    doc.reset();
    deliverPendingMessages();
    settings.closeFiles();
    folder.deleteRecursively();
}

// The hooks capture the fixture and the document is given its window host, so a document made here
// must not outlive the fixture.
std::unique_ptr<GraphHolderDocument> DocumentFixture::makeDocument()
{
    auto d = std::make_unique<GraphHolderDocument> (formats, nullptr, settings);
    d->setPluginWindowHost (&windows);
    d->showAlert = [this] (const juce::String& title, const juce::String& message) { alerts.add (title + ": " + message); };
    // Scripts of the hand-written files stay held unless a test trusts them.
    d->askToTrustScripts = [this] (const juce::String& fileName, std::function<void (bool)>) { trustAsked.add (fileName); };
    return d;
}

AudioProcessorGraph& DocumentFixture::prepareGraph (int numInputs, int numOutputs, double sampleRate, int blockSize)
{
    auto& graph = doc->getGraph();
    graph.setPlayConfigDetails (numInputs, numOutputs, sampleRate, blockSize);
    graph.prepareToPlay (sampleRate, blockSize);
    return graph;
}

juce::File DocumentFixture::writeFile (const juce::String& name, const juce::String& text) const
{
    auto f = folder.getChildFile (name);
    f.replaceWithText (text);
    return f;
}

// load() runs only if loadFrom succeeded, so a failure of the first step is returned as it is.
juce::Result DocumentFixture::open (GraphHolderDocument& d, const juce::File& file)
{
    const auto result = d.loadFrom (file, false, false);
    return result.wasOk() ? d.load() : result;
}

// copyXmlToBinary puts a short header before the XML, and toBase64Encoding is JUCE's own form with
// the size in front, not standard Base64. The text must be well-formed, as the parsed element is
// dereferenced.
juce::String DocumentFixture::stateText (const juce::String& xml)
{
    juce::MemoryBlock binary;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), binary);
    return binary.toBase64Encoding();
}

// The arguments go into the markup unescaped, so quotes, ampersands and angle brackets in them
// must already be written as entities; stateXml is exempt, as it is encoded first.
juce::String DocumentFixture::blockFilter (int uid, const juce::String& uuid, const juce::String& type,
                                           const juce::String& category, const juce::String& stateXml)
{
    return "<FILTER uid=\"" + juce::String (uid) + "\" uuid=\"" + uuid + "\"><PLUGIN name=\"" + type
         + "\" descriptiveName=\"" + type + "\" format=\"Internal\" category=\"" + category + "\" manufacturer=\"Deduvave\""
         + " version=\"1.5.3\" file=\"" + type + "\" uid=\"0\" isInstrument=\"1\" numInputs=\"0\" numOutputs=\"0\" isShell=\"0\"/>"
         + (stateXml.isEmpty() ? juce::String() : "<STATE>" + stateText (stateXml) + "</STATE>") + "</FILTER>";
}

juce::String DocumentFixture::fakeFilter (const juce::String& name, int uid, const juce::String& uuid,
                                          const juce::String& extraAttributes, const juce::String& state) const
{
    auto plugin = fake->describe (name).createXml();
    juce::String stateXml;

    if (state.isNotEmpty())
    {
        // The state's bare UTF-8 bytes without the terminating null, and without the header that
        // stateText adds.
        juce::MemoryBlock block (state.toRawUTF8(), state.getNumBytesAsUTF8());
        stateXml = "<STATE>" + block.toBase64Encoding() + "</STATE>";
    }

    return "<FILTER uid=\"" + juce::String (uid) + "\"" + (uuid.isNotEmpty() ? " uuid=\"" + uuid + "\"" : juce::String())
         + " " + extraAttributes + ">" + plugin->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine())
         + stateXml + "</FILTER>";
}

juce::String DocumentFixture::nodeNames (const AudioProcessorGraph& graph)
{
    juce::StringArray names;

    for (auto* node : graph.getNodes())
        names.add ("[" + node->getProcessor()->getName() + "]");

    return names.joinIntoString (", ");
}

namespace
{
    /** Attributes in the order of their names: their order means nothing in a project file,
        and a block's settings found both in its state and on its element are taken in
        either order (a setting of a made-up name in a damaged state, say). */
    void sortAttributes (juce::XmlElement& element)
    {
        std::vector<std::pair<juce::String, juce::String>> attributes;

        for (int i = 0; i < element.getNumAttributes(); ++i)
            attributes.emplace_back (element.getAttributeName (i), element.getAttributeValue (i));

        std::sort (attributes.begin(), attributes.end());
        // Setting an attribute that exists keeps its old place, so they are all removed first and
        // then added in sorted order.
        element.removeAllAttributes();

        for (const auto& [name, value] : attributes)
            element.setAttribute (name, value);

        for (auto* child : element.getChildIterator())
            sortAttributes (*child);
    }
}

juce::String DocumentFixture::graphText (GraphHolderDocument& doc)
{
    auto xml = doc.createXml();

    for (auto* child : xml->getChildIterator())
        if (auto* plugin = child->getChildByName ("PLUGIN"))
            plugin->removeAttribute ("infoUpdateTime");

    sortAttributes (*xml);
    return xml->toString (juce::XmlElement::TextFormat().withoutHeader());
}

} // namespace deduvave::test

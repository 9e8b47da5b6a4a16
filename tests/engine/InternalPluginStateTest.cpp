/*
 * Saves and restores a block's state: one XML element tagged after the block's name, with
 * parameters as attributes and properties in a PROPERTIES child, packed into JUCE's binary form.
 * The helper block records what a restore reports, so the tests see both the values that arrive
 * and the calls made on the way. A state for another block or one that cannot be parsed changes
 * nothing, yet the ports hook still runs once for it.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/InternalPlugin.h"
#include "support/MessagePump.h"
#include "support/TestBlock.h"

using namespace deduvave;
using test::TestBlock;

namespace
{
    /** A test block whose pins follow its properties: counts its pin-change hook calls and
        records what reached onPropertySet. */
    struct StatefulBlock : TestBlock
    {
        explicit StatefulBlock (const juce::String& n = "Test Block") : TestBlock (n)
        {
            getCustomActions().portsHook = [this] (const juce::String& argument)
            {
                portsHookArguments.add (argument);
                return juce::String();
            };
        }

        void onPropertySet (const juce::String& propertyName, const juce::var& value) override
        {
            heard.set (propertyName, value);
        }

        juce::StringArray portsHookArguments;
        juce::NamedValueSet heard;
    };

    juce::MemoryBlock blobOf (const juce::XmlElement& xml)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (xml, blob);
        return blob;
    }

    juce::MemoryBlock stateOf (InternalPlugin& block)
    {
        juce::MemoryBlock blob;
        block.getStateInformation (blob);
        return blob;
    }
}

TEST (InternalPluginState, TagIsTheBlockNameWithoutPunctuation)
{
    // Blanks go along with the punctuation: the blank, the - and the > all drop out, leaving
    // Switch12. A name with nothing left, such as "+" below, gets an underscore instead.
    EXPECT_EQ (InternalPlugin::stateTagFor ("Switch 1->2"), "PLUGINSETTINGSSwitch12");
    EXPECT_EQ (InternalPlugin::stateTagFor ("MIDI Store\\Recall"), "PLUGINSETTINGSMIDIStoreRecall");
    EXPECT_EQ (InternalPlugin::stateTagFor ("A (b) <c>/d"), "PLUGINSETTINGSAbcd");

    // Characters XML does not allow in a tag would make the state unreadable.
    EXPECT_EQ (InternalPlugin::stateTagFor ("+"), "PLUGINSETTINGS_");
    EXPECT_TRUE (juce::XmlElement::isValidXmlName (InternalPlugin::stateTagFor ("!=")));

    StatefulBlock block ("Switch 1->2");
    // One temporary gives the data and another the size; both live to the end of the statement,
    // and an unchanged block yields the same state twice.
    auto xml = juce::AudioProcessor::getXmlFromBinary (stateOf (block).getData(), (int) stateOf (block).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSSwitch12");
}

TEST (InternalPluginState, RoundTripRestoresParametersAndPropertiesAsText)
{
    StatefulBlock source;
    source.gain->setValueNotifyingHost (0.75f);
    source.mode->setValueNotifyingHost (0.3f);
    source.setProperty ("level", 0.5, false);
    source.setProperty ("count", 3, false);
    source.setProperty ("label", "hello world", false);

    auto xml = juce::AudioProcessor::getXmlFromBinary (stateOf (source).getData(), (int) stateOf (source).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("gain"), juce::var (0.75).toString());
    ASSERT_NE (xml->getChildByName ("PROPERTIES"), nullptr);
    EXPECT_EQ (xml->getChildByName ("PROPERTIES")->getStringAttribute ("level"), "0.5");

    StatefulBlock target;
    target.setProperty ("count", "3", false);   // same text: not a change
    const auto blob = stateOf (source);
    target.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (target.gain->get(), 0.75f);
    EXPECT_NEAR (target.mode->get(), 0.3f, 1e-6);
    // A property comes back as text whatever type it was set with: level went in as the double
    // 0.5. Code reading a restored property has to convert it.
    EXPECT_TRUE (target.getProperty ("level").isString());
    EXPECT_EQ (target.getProperty ("level").toString(), "0.5");
    EXPECT_EQ (target.getProperty ("label").toString(), "hello world");
    EXPECT_TRUE (target.heard.contains ("level"));
    // This rests on two things: setting count with false above was not reported, and restoring the
    // text 3 over 3 is no change.
    EXPECT_FALSE (target.heard.contains ("count"));
    // A list holding one empty string, not an empty list: the hook ran exactly once, with an empty
    // argument.
    EXPECT_EQ (target.portsHookArguments, juce::StringArray (""));
}

TEST (InternalPluginState, AwkwardTextInPropertiesSurvivesTheRoundTrip)
{
    // Under the XML rules, raw line breaks and tabs in an attribute are read back as blanks, and
    // character 1 is not allowed in XML 1.0 at all, so these survive only if they are escaped on
    // writing. The byte escapes cover UTF-8 sequences of two, three and four bytes.
    const juce::String texts[] = {
        "quotes \" and ' and <tags> & ampersands",
        "two\nlines\r\nand\ttabs",
        juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9"),
        juce::String::charToString ((juce::juce_wchar) 1) + "control",
        "   leading and trailing blanks   ",
        "",
    };

    StatefulBlock source;
    for (int i = 0; i < (int) std::size (texts); ++i)
        source.setProperty ("text" + juce::String (i), texts[i], false);

    const auto blob = stateOf (source);
    StatefulBlock target;
    target.setStateInformation (blob.getData(), (int) blob.getSize());

    for (int i = 0; i < (int) std::size (texts); ++i)
        EXPECT_EQ (target.getProperty ("text" + juce::String (i)).toString(), texts[i]) << i;
}

TEST (InternalPluginState, ReadingIgnoresLetterCaseOfTagAndPropertiesChild)
{
    juce::XmlElement xml ("pluginsettingstest block");
    // The default name "Test Block" gives the tag PLUGINSETTINGSTestBlock; this has the same
    // letters in another case, so the state must be accepted.
    xml.setTagName ("pluginsettingsTESTBLOCK");
    xml.setAttribute ("gain", "0.25");
    xml.setAttribute ("mode", "not a number");
    xml.createNewChildElement ("properties")->setAttribute ("colour", "red");
    xml.createNewChildElement ("PROPERTIES")->setAttribute ("ignored", "second child");

    StatefulBlock block;
    const auto blob = blobOf (xml);
    block.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (block.gain->get(), 0.25f);
    EXPECT_FLOAT_EQ (block.mode->get(), 0.0f);   // text that is not a number reads as 0
    EXPECT_EQ (block.getProperty ("colour").toString(), "red");
    EXPECT_TRUE (block.getProperty ("ignored").isVoid());
}

TEST (InternalPluginState, MissingPartsKeepWhatTheBlockHas)
{
    StatefulBlock block;
    block.mode->setValueNotifyingHost (0.6f);
    block.setProperty ("keep", "me", false);

    juce::XmlElement xml (block.getStateTag());
    xml.setAttribute ("gain", 1.0);
    // Unlike the unreadable text in the test above, which counts as 0, "nan" does parse, but to a
    // value that is no number, and mode must then stay at 0.6.
    xml.setAttribute ("mode", "nan");
    const auto blob = blobOf (xml);
    block.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (block.gain->get(), 1.0f);
    EXPECT_FLOAT_EQ (block.mode->get(), 0.6f);
    EXPECT_EQ (block.getProperty ("keep").toString(), "me");

    // A parameter the state does not mention keeps its value, and its listeners still hear it.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override   { values.add (v); }
        void parameterGestureChanged (int, bool) override    {}
        juce::Array<float> values;
    } modeListener;
    block.mode->addListener (&modeListener);

    juce::XmlElement gainOnly (block.getStateTag());
    gainOnly.setAttribute ("gain", 0.5);
    const auto gainBlob = blobOf (gainOnly);
    block.setStateInformation (gainBlob.getData(), (int) gainBlob.getSize());

    // modeListener is declared after block and so destroyed before it; left registered, it would
    // leave the parameter with a dangling pointer.
    block.mode->removeListener (&modeListener);
    EXPECT_FLOAT_EQ (block.gain->get(), 0.5f);
    EXPECT_FLOAT_EQ (block.mode->get(), 0.6f);
    ASSERT_EQ (modeListener.values.size(), 1);
    // Listeners receive the normalised value from 0 to 1. The base class's getValue gives that
    // same scale, while get() gives the value in the parameter's own range.
    EXPECT_FLOAT_EQ (modeListener.values[0], static_cast<juce::AudioProcessorParameter*> (block.mode)->getValue());
}

TEST (InternalPluginState, ForeignTruncatedOrGarbageBlobsChangeNothing)
{
    StatefulBlock other ("Other Block");
    other.gain->setValueNotifyingHost (0.9f);
    other.setProperty ("x", 1, false);
    // Well formed, but tagged PLUGINSETTINGSOtherBlock, so it does not belong to a block named
    // "Test Block".
    const auto foreign = stateOf (other);

    StatefulBlock source;
    source.gain->setValueNotifyingHost (0.9f);
    for (int i = 0; i < 20; ++i)
        source.setProperty ("p" + juce::String (i), i, false);
    const auto good = stateOf (source);

    StatefulBlock block;
    const auto before = stateOf (block);
    int attempts = 0;

    // Comparing whole saved states catches a change to any parameter or property. An ASSERT leaves
    // only this lambda, so later inputs are still tried after a failure, and attempts goes up
    // before the checks to stay in step with the hook calls.
    auto expectUnchanged = [&] (const void* data, int size)
    {
        block.setStateInformation (data, size);
        ++attempts;
        ASSERT_EQ (stateOf (block), before) << "size " << size;
        ASSERT_EQ (block.portsHookArguments.size(), attempts) << "size " << size;
    };

    expectUnchanged (foreign.getData(), (int) foreign.getSize());
    expectUnchanged (nullptr, 100);
    expectUnchanged (good.getData(), 0);
    expectUnchanged (good.getData(), -3);

    // Every truncation of a good state's text: refused whole, never half applied. (Only the
    // final 0 byte may go: the text is complete without it.)
    for (int size = 1; size < (int) good.getSize() - 1; ++size)
        expectUnchanged (good.getData(), size);

    // Random bytes, and random bytes behind a valid header.
    std::mt19937 rng (7);
    for (int round = 0; round < 200; ++round)
    {
        juce::MemoryBlock junk ((size_t) (rng() % 300 + 1));
        for (size_t i = 0; i < junk.getSize(); ++i)
            junk[i] = (char) (rng() & 0xff);
        // The first 8 bytes of a good blob are JUCE's magic number and text length. With them in
        // front, every other round passes the header check and has to be refused by the XML
        // parsing; without them the header itself is wrong.
        if (round % 2 == 0 && junk.getSize() > 8)
            junk.copyFrom (good.getData(), 0, 8);
        expectUnchanged (junk.getData(), (int) junk.getSize());
    }
}

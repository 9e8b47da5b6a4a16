/*
 * Pins down the saved form of a block's state and what reading one does. A state is an XML element
 * tagged after the block's name, with parameters as attributes and properties in a "PROPERTIES"
 * child, wrapped in JUCE's binary form. The first tests pass states through getStateInformation
 * and setStateInformation of StatefulBlock, which records the property changes and pin hook calls
 * a read causes. The later ones compare BlockStateWriter's bytes with those JUCE makes from an
 * equal element, first for made-up elements and then for the catalogue's block types. The last
 * holds three types to text written by hand.
 */
#include <gtest/gtest.h>

#include <random>

#include "catalogue/InternalPluginFormat.h"
#include "document/DocumentFixture.h"
#include "formats/BlockStateWriter.h"
#include "engine/block/InternalPlugin.h"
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
                // The tests expect one call with an empty argument for each setStateInformation,
                // whether the state was taken or refused.
                portsHookArguments.add (argument);
                return juce::String();
            };
        }

        void onPropertySet (const juce::String& propertyName, const juce::var& value) override
        {
            // Keeps the last value under each name. A name missing here means that no change of
            // that property reached the block.
            heard.set (propertyName, value);
        }

        juce::StringArray portsHookArguments;
        juce::NamedValueSet heard;
    };

    // Lets a test hand a block an element it has built itself, including forms the block would not
    // write.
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
    // The space, the hyphen and the > are dropped and the rest joins the prefix with its letter
    // case kept, which leaves Switch12. A name of which nothing remains, such as "+", gets an
    // underscore instead.
    EXPECT_EQ (BlockStateFormat::tagFor ("Switch 1->2"), "PLUGINSETTINGSSwitch12");
    EXPECT_EQ (BlockStateFormat::tagFor ("MIDI Store\\Recall"), "PLUGINSETTINGSMIDIStoreRecall");
    EXPECT_EQ (BlockStateFormat::tagFor ("A (b) <c>/d"), "PLUGINSETTINGSAbcd");

    // Characters XML does not allow in a tag would make the state unreadable.
    EXPECT_EQ (BlockStateFormat::tagFor ("+"), "PLUGINSETTINGS_");
    EXPECT_TRUE (juce::XmlElement::isValidXmlName (BlockStateFormat::tagFor ("!=")));

    StatefulBlock block ("Switch 1->2");
    // Both temporaries live until the call has returned, so the data pointer holds that long.
    // Pointer and size come from two separate states, which agree because an unchanged block
    // writes the same bytes each time.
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
    // 0.75 is exact in a float, so widening it to double adds no digits to the text. A value such
    // as 0.3f would come out with a tail of further digits.
    EXPECT_EQ (xml->getStringAttribute ("gain"), juce::var (0.75).toString());
    ASSERT_NE (xml->getChildByName ("PROPERTIES"), nullptr);
    EXPECT_EQ (xml->getChildByName ("PROPERTIES")->getStringAttribute ("level"), "0.5");

    StatefulBlock target;
    target.setProperty ("count", "3", false);   // same text: not a change
    const auto blob = stateOf (source);
    target.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (target.gain->get(), 0.75f);
    // The value passes through decimal text on its way, hence a tolerance instead of an exact
    // match.
    EXPECT_NEAR (target.mode->get(), 0.3f, 1e-6);
    // An attribute holds text, so the type is lost on the way: the double 0.5 comes back as the
    // string "0.5".
    EXPECT_TRUE (target.getProperty ("level").isString());
    EXPECT_EQ (target.getProperty ("level").toString(), "0.5");
    EXPECT_EQ (target.getProperty ("label").toString(), "hello world");
    EXPECT_TRUE (target.heard.contains ("level"));
    // heard is not cleared between the calls, so this covers both the direct set above, made with
    // false, and the read, where the number 3 arrives as the same text "3".
    EXPECT_FALSE (target.heard.contains ("count"));
    // An array of one empty string, not an empty array: the hook ran exactly once for the whole
    // read, although several properties changed.
    EXPECT_EQ (target.portsHookArguments, juce::StringArray (""));
}

TEST (InternalPluginState, AwkwardTextInPropertiesSurvivesTheRoundTrip)
{
    // Each text strains the escaping in another way. Line ends and tabs matter because XML lets a
    // reader turn them into blanks within an attribute unless they are written as character
    // references; the blanks at both ends must not be trimmed.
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
    // Differs from the block's own tag, PLUGINSETTINGSTestBlock, in letter case alone.
    xml.setTagName ("pluginsettingsTESTBLOCK");
    xml.setAttribute ("gain", "0.25");
    xml.setAttribute ("mode", "not a number");
    xml.createNewChildElement ("properties")->setAttribute ("colour", "red");
    // The exact spelling gets no preference. The first child that matches without regard to case
    // is read, so the lower-case one above wins and this one is passed over.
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
    // Text that is merely not a number reads as 0, as the test above shows, but "nan" leaves the
    // parameter at its 0.6.
    xml.setAttribute ("mode", "nan");
    const auto blob = blobOf (xml);
    block.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (block.gain->get(), 1.0f);
    EXPECT_FLOAT_EQ (block.mode->get(), 0.6f);
    // The state has no "PROPERTIES" child at all, which leaves the properties as they are instead
    // of clearing them.
    EXPECT_EQ (block.getProperty ("keep").toString(), "me");

    // A parameter the state does not mention keeps its value, and its listeners still hear it.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override   { values.add (v); }
        void parameterGestureChanged (int, bool) override    {}
        juce::Array<float> values;
    } modeListener;
    // The listener is declared after the block and so is destroyed before it; it has to be removed
    // by hand, or the parameter would keep a dangling pointer.
    block.mode->addListener (&modeListener);

    juce::XmlElement gainOnly (block.getStateTag());
    gainOnly.setAttribute ("gain", 0.5);
    const auto gainBlob = blobOf (gainOnly);
    block.setStateInformation (gainBlob.getData(), (int) gainBlob.getSize());

    block.mode->removeListener (&modeListener);
    EXPECT_FLOAT_EQ (block.gain->get(), 0.5f);
    EXPECT_FLOAT_EQ (block.mode->get(), 0.6f);
    ASSERT_EQ (modeListener.values.size(), 1);
    // Listeners are given the normalised value, so it is compared with getValue() and not with
    // get(). The cast is needed because JUCE's typed parameter classes make their override of
    // getValue private.
    EXPECT_FLOAT_EQ (modeListener.values[0], static_cast<juce::AudioProcessorParameter*> (block.mode)->getValue());
}

TEST (InternalPluginState, ForeignTruncatedOrGarbageBlobsChangeNothing)
{
    // Has the same parameters as the blocks below and differs in its name, so the tag is what must
    // get its state refused.
    StatefulBlock other ("Other Block");
    other.gain->setValueNotifyingHost (0.9f);
    other.setProperty ("x", 1, false);
    const auto foreign = stateOf (other);

    StatefulBlock source;
    source.gain->setValueNotifyingHost (0.9f);
    // Twenty properties lengthen the text, so that the cuts below fall in many different places:
    // within tags, names and values.
    for (int i = 0; i < 20; ++i)
        source.setProperty ("p" + juce::String (i), i, false);
    const auto good = stateOf (source);

    StatefulBlock block;
    const auto before = stateOf (block);
    int attempts = 0;

    // Tests both halves of a refusal: the block's state is the same byte for byte, and the pin
    // hook has still run once more, so its calls keep pace with the attempts. A failing ASSERT
    // leaves just this lambda, so the loops below carry on with the next blob.
    auto expectUnchanged = [&] (const void* data, int size)
    {
        block.setStateInformation (data, size);
        ++attempts;
        ASSERT_EQ (stateOf (block), before) << "size " << size;
        ASSERT_EQ (block.portsHookArguments.size(), attempts) << "size " << size;
    };

    expectUnchanged (foreign.getData(), (int) foreign.getSize());
    // A null pointer that claims 100 bytes. The two calls after it turn this round, with good data
    // and a size of zero or less.
    expectUnchanged (nullptr, 100);
    expectUnchanged (good.getData(), 0);
    expectUnchanged (good.getData(), -3);

    // Every truncation of a good state's text: refused whole, never half applied. (Only the
    // final 0 byte may go: the text is complete without it.)
    for (int size = 1; size < (int) good.getSize() - 1; ++size)
        expectUnchanged (good.getData(), size);

    // Random bytes, and random bytes behind a valid header.
    std::mt19937 rng (7);
    // The generator's fixed seed gives the same 200 blobs in each run, so a failure can be
    // repeated. Their sizes lie between 1 and 300 bytes.
    for (int round = 0; round < 200; ++round)
    {
        juce::MemoryBlock junk ((size_t) (rng() % 300 + 1));
        for (size_t i = 0; i < junk.getSize(); ++i)
            junk[i] = (char) (rng() & 0xff);
        // Even rounds get the first 8 bytes of the good state, its magic number and text length,
        // so that the noise behind them is taken for the text and reaches the XML parser. A blob
        // of 8 bytes or fewer has nothing behind a header and stays as it is.
        if (round % 2 == 0 && junk.getSize() > 8)
            junk.copyFrom (good.getData(), 0, 8);
        expectUnchanged (junk.getData(), (int) junk.getSize());
    }
}

//==============================================================================
// The state written as text, without an element

namespace
{
    // The yardstick for the writer: the bytes JUCE itself makes of the element.
    juce::MemoryBlock libraryBytes (const juce::XmlElement& e)
    {
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (e, bytes);
        return bytes;
    }

    /** The same element through the writer, attributes and children in order. */
    void write (BlockStateWriter& w, const juce::XmlElement& e)
    {
        w.startElement (e.getTagName());

        // Attributes belong in the opening tag, which has to be closed before a child can begin,
        // so they are written before any child.
        for (int i = 0; i < e.getNumAttributes(); ++i)
            w.attribute (e.getAttributeName (i), e.getAttributeValue (i));

        for (auto* child : e.getChildIterator())
            write (w, *child);

        w.endElement();
    }

    juce::MemoryBlock writerBytes (const juce::XmlElement& e)
    {
        BlockStateWriter w;
        write (w, e);
        juce::MemoryBlock bytes;
        w.copyTo (bytes);
        return bytes;
    }

    // For failure messages: skips the 8 header bytes, the magic number and the text length, and
    // gives the XML behind them. With fewer than 9 bytes there is no text to show.
    juce::String shown (const juce::MemoryBlock& bytes)
    {
        return bytes.getSize() < 9 ? juce::String ("(short)")
                                   : juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + 8, (int) bytes.getSize() - 8);
    }
}

TEST (BlockStateWriter, WritesTheLibrarysBytesForEveryKindOfText)
{
    // The last text is 21 characters forty times over, 840 in all, so a long value is compared
    // along with the short and the escaped ones.
    const juce::String texts[] = {
        "", "plain words 0-9 .,;:()_+=?!$#@[]/|*%~{}'\\", "a & b < c > d \"e\"", "line\nbreak\r\nand\ttab",
        juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9"), juce::String::charToString (1) + "control",
        juce::String::repeatedString ("long attribute value ", 40)
    };

    for (const auto& text : texts)
    {
        // The same text is placed at three depths: on the root, on a child and on a grandchild.
        // Between them stand an element with nothing in it and one that has a child but no
        // attributes, so the ways of closing a tag are compared too.
        juce::XmlElement e ("PLUGINSETTINGSTest");
        e.setAttribute ("value", text);
        e.setAttribute ("other", "x");
        auto* child = e.createNewChildElement ("PROPERTIES");
        child->setAttribute ("note", text);
        e.createNewChildElement ("EMPTY");
        auto* nested = e.createNewChildElement ("ROWS");
        nested->createNewChildElement ("ROW")->setAttribute ("a", text);

        EXPECT_EQ (writerBytes (e), libraryBytes (e)) << shown (libraryBytes (e));
    }

    // No attributes, no children; and no children with attributes.
    EXPECT_EQ (writerBytes (juce::XmlElement ("A")), libraryBytes (juce::XmlElement ("A")));
    juce::XmlElement withOnlyAttributes ("B");
    withOnlyAttributes.setAttribute ("k", "v");
    EXPECT_EQ (writerBytes (withOnlyAttributes), libraryBytes (withOnlyAttributes));
}

TEST (BlockStateWriter, WritesValuesAsTheirTextForms)
{
    // Covers the greatest 32-bit int, a number beyond that range, doubles that need an exponent,
    // text to be escaped and a void var, whose text is empty. The element gets value.toString(),
    // so the writer's own conversion must agree with juce::var for each kind.
    const juce::var values[] = { 0, -7, 2147483647, (juce::int64) -9000000000LL, true, false, 0.1, 1.0, -2.5e-9, 1.0e300,
                                 "text & <more>", juce::var() };

    for (const auto& value : values)
    {
        juce::XmlElement e ("V");
        e.setAttribute ("value", value.toString());

        BlockStateWriter w;
        w.startElement ("V");
        w.attributeAsText ("value", value);
        w.endElement();
        juce::MemoryBlock bytes;
        w.copyTo (bytes);

        EXPECT_EQ (bytes, libraryBytes (e)) << value.toString();
    }
}

TEST (BlockStateWriter, AWriterStartedWhileAnotherWritesKeepsBothApart)
{
    juce::XmlElement outer ("OUTER"), inner ("INNER");
    outer.setAttribute ("a", "1");
    outer.createNewChildElement ("PROPERTIES")->setAttribute ("b", "2");
    inner.setAttribute ("c", "3");

    // Stays open, its first tag begun and one attribute written, while writerBytes runs a second
    // writer from start to finish on the same thread. If both wrote to one buffer then, the text
    // of INNER would end up within that of OUTER.
    BlockStateWriter first;
    first.startElement ("OUTER");
    first.attribute ("a", "1");

    // A block whose state holds another's (a macro, say) writes that one meanwhile.
    EXPECT_EQ (writerBytes (inner), libraryBytes (inner));

    first.startElement ("PROPERTIES");
    first.attribute ("b", "2");
    first.endElement();
    first.endElement();
    juce::MemoryBlock bytes;
    first.copyTo (bytes);
    EXPECT_EQ (bytes, libraryBytes (outer));

    // The thread's buffer serves the next writer as before.
    EXPECT_EQ (writerBytes (outer), libraryBytes (outer));
}

TEST (BlockStateWriter, EveryBlockTypesStateIsTheBytesItsElementGave)
{
    // Block types whose state has a form of their own (rows of a table as elements, a value
    // tree, a script's binary frame), written as before.
    const juce::StringArray ownForms { "MIDI Map", "MIDI Store\\Recall", "MIDI Controller", "MIDI Monitor", "MIDI Curve",
                                       "LUA Script" };

    test::DocumentFixture f;
    juce::Array<juce::PluginDescription> types;

    // Takes the types from the catalogue instead of a list kept here, so a type added to it is
    // compared as well unless ownForms names it.
    for (int i = 0; i < f.formats.getNumFormats(); ++i)
        if (auto* internal = dynamic_cast<InternalPluginFormat*> (f.formats.getFormat (i)))
            internal->getAllTypes (types);

    int compared = 0;

    for (const auto& type : types)
    {
        juce::String error;
        auto instance = f.formats.createPluginInstance (type, 44100.0, 256, error);
        auto* block = dynamic_cast<InternalPlugin*> (instance.get());

        if (block == nullptr || ownForms.contains (type.name))
            continue;

        // Its own properties, and some of every kind a file can bring.
        block->setProperty ("note", juce::String::fromUTF8 ("a & b <c> \"d\"\nline caf\xc3\xa9 \xf0\x9f\x8e\xb9"), false);
        block->setProperty ("count", 7, false);
        // The cast binds before the shift, so the shift is done in 64 bits: the value is
        // 1099511627776, which no 32-bit int can hold.
        block->setProperty ("big", (juce::int64) 1 << 40, false);
        block->setProperty ("flag", true, false);
        block->setProperty ("ratio", 0.1, false);
        block->setProperty ("empty", "", false);

        juce::MemoryBlock written;
        block->getStateInformation (written);

        // The element the state was made from before: the block's tag, parameters and
        // properties, then the attributes its type adds.
        juce::XmlElement element (block->getStateTag());
        BlockStateFormat::write (*block, *block, element);
        // Comes after the "PROPERTIES" child has been made, yet these attributes still appear in
        // the opening tag, behind the parameters, because XmlElement keeps attributes and children
        // in separate lists. Their order among themselves counts, as the bytes are compared.
        block->addStateAttributes ([&element] (juce::StringRef name, const juce::String& value)
        {
            element.setAttribute (juce::Identifier (juce::String (name)), value);
        });

        EXPECT_EQ (written, libraryBytes (element)) << type.name << "\n" << shown (written) << "\n" << shown (libraryBytes (element));
        ++compared;
    }

    // The loop passes over types that could not be made, so without a lower limit the test could
    // succeed having compared nothing.
    EXPECT_GT (compared, 60);
}

TEST (InternalPluginState, StatesAreWrittenInTheirSavedFormAndReadBackToTheSameBytes)
{
    // What projects and presets hold, written here by hand: the library's binary wrapping (magic
    // number, the text's length, the text, a 0 byte) around one element tagged after the type,
    // the parameters as normalised values, the type's own attributes, then "PROPERTIES".
    struct Case
    {
        // The name by which make finds the type in the catalogue. The tag within the text follows
        // from it, as tagFor shows.
        const char* type;
        std::function<void (InternalPlugin&)> set;
        const char* text;
    };

    // Parameters stand in the order of getParameters(), so index 1 in the first case is the second
    // attribute, ChannelA. Values the case does not set are spelled out too, such as StatusA at
    // 0.5, so a changed name, default or order of parameters breaks the match with states already
    // saved.
    const Case cases[] = {
        // Parameters only (ChannelA at its top), and an empty "PROPERTIES".
        { "Switch 1->2",
          [] (InternalPlugin& b) { b.getParameters()[1]->setValueNotifyingHost (1.0f); },
          R"(<?xml version="1.0" encoding="UTF-8"?> <PLUGINSETTINGSSwitch12 StatusA="0.5" ChannelA="1.0" Data1MinA="0.0")"
          R"( Data1MaxA="1.0" Data2MinA="0.0" Data2MaxA="1.0" StatusB="0.5" ChannelB="0.0" Data1MinB="0.0" Data1MaxB="1.0")"
          R"( Data2MinB="0.0" Data2MaxB="1.0"><PROPERTIES/></PLUGINSETTINGSSwitch12>)" },
        // A property only.
        { "Constant",
          [] (InternalPlugin& b) { b.setProperty ("Value", 2.5, true); },
          R"(<?xml version="1.0" encoding="UTF-8"?> <PLUGINSETTINGSConstant><PROPERTIES Value="2.5"/></PLUGINSETTINGSConstant>)" },
        // The type's own attribute before "PROPERTIES"; properties in the order set, escaped.
        { "Expression",
          [] (InternalPlugin& b) { b.setProperty ("note", "a & b <\"c\">", false); },
          R"(<?xml version="1.0" encoding="UTF-8"?> <PLUGINSETTINGSExpression expression="in1+in2+in3+in4+in5+in6+in7+in8">)"
          R"(<PROPERTIES Value="0" SendOnInput="1" note="a &amp; b &lt;&quot;c&quot;&gt;"/></PLUGINSETTINGSExpression>)" },
    };

    test::DocumentFixture f;
    juce::Array<juce::PluginDescription> types;
    for (int i = 0; i < f.formats.getNumFormats(); ++i)
        if (auto* internal = dynamic_cast<InternalPluginFormat*> (f.formats.getFormat (i)))
            internal->getAllTypes (types);

    // Gives null for a name the catalogue does not have. The dynamic_cast of a null pointer is
    // null as well, so the ASSERT_NE after each call catches this together with a type that could
    // not be created.
    const auto make = [&] (const juce::String& name) -> std::unique_ptr<juce::AudioPluginInstance>
    {
        for (const auto& type : types)
            if (type.name == name)
            {
                juce::String error;
                return f.formats.createPluginInstance (type, 44100.0, 256, error);
            }
        return {};
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto instance = make (c.type);
        auto* block = dynamic_cast<InternalPlugin*> (instance.get());
        ASSERT_NE (block, nullptr);
        c.set (*block);

        const auto text = juce::String::fromUTF8 (c.text);
        juce::MemoryOutputStream handWritten;
        handWritten.writeInt (0x21324356);
        // Counts UTF-8 bytes, not characters, and leaves out the closing 0 byte written below. A
        // length that included it would differ from the block's own header.
        handWritten.writeInt ((int) text.getNumBytesAsUTF8());
        handWritten.write (c.text, text.getNumBytesAsUTF8());
        handWritten.writeByte (0);

        EXPECT_EQ (stateOf (*block), handWritten.getMemoryBlock()) << shown (stateOf (*block));

        // Given to a new block of the type, the hand-written state is written back byte for byte.
        auto fresh = make (c.type);
        // A second instance, to which c.set was not applied: the values the case changed can reach
        // it through the state alone, so equal bytes show that they were really read.
        auto* restored = dynamic_cast<InternalPlugin*> (fresh.get());
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (handWritten.getData(), (int) handWritten.getDataSize());
        EXPECT_EQ (stateOf (*restored), handWritten.getMemoryBlock()) << shown (stateOf (*restored));
    }
}

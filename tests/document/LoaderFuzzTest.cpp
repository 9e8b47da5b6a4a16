// Mutated projects open as far as they can or fail leaving the graph. DEDUVAVE_FUZZ_FILES sets
// how many (400 by default), DEDUVAVE_FUZZ_SEED picks others.

#include "document/DocumentFixture.h"
#include "document/ProjectMutator.h"
#include "support/GraphHarness.h"
#include "support/BuildFolders.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
/** Mutates project text the ways damaged or hostile files differ from good ones. */
juce::String mutate (const juce::String& text, juce::Random& random)
{
    // None of these fits every attribute: a value goes in wherever the mutation lands, so a number
    // may meet text, a sign or a size it does not expect. The angle bracket is written as an
    // entity, so it reaches the loader as a character of the value and not as markup.
    static const char* hostileValues[] = {
        "-1", "0", "2147483647", "-2147483648", "99999999999999999999", "", "nan", "inf", "1e308", "-0.5",
        "0x7fffffff", "L R", "disabled", "65", "-3", "abc", "&lt;", "\xc3\xa9", "12.ABCDEFGHIJ", "-5.xyz", "4096", "8192", "8193",
    };

    auto s = text;
    // One to four edits are stacked, each working on what the one before left. The loop also ends
    // when a truncation leaves no text, because a random position needs a length above zero.
    const int edits = 1 + random.nextInt (4);

    for (int i = 0; i < edits && s.isNotEmpty(); ++i)
    {
        const int pos = random.nextInt (s.length());

        // Cases 0 to 3 and 6 have a draw each, while 4 and 5 both fall to the default, so
        // replacing a quoted value comes up twice as often as any other edit (2 in 7 against 1 in
        // 7).
        switch (random.nextInt (7))
        {
            case 6:   // a block's state changed within its framing, for the block's own reader
            {
                // The mutator works on UTF-8 bytes, not characters, so its position is drawn from
                // the byte count; `pos` counts characters and would fall short in text with
                // accents.
                auto bytes = s.toStdString();
                ProjectMutator (random).mutateStateContent (bytes, (size_t) random.nextInt ((int) bytes.size()));
                s = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
                break;
            }
            case 0:  s = s.substring (0, pos); break;                                           // truncated
            // Drops 1 to 40 characters; near the end it takes what is left.
            case 1:  s = s.substring (0, pos) + s.substring (pos + 1 + random.nextInt (40)); break; // a piece missing
            // Repeats up to 199 characters in place: with "abcdef", position 2 and length 3 the
            // result is "abcdecdef". A length of 0 leaves the text as it was.
            case 2:  s = s.substring (0, pos) + s.substring (pos, pos + random.nextInt (200)) + s.substring (pos); break;
            // Overwrites one character with a printable ASCII one, codes 32 to 126.
            case 3:  s = s.substring (0, pos) + juce::String::charToString ((juce::juce_wchar) (32 + random.nextInt (95)))
                         + s.substring (pos + 1); break;
            default:
            {
                // A quoted attribute value replaced by a hostile one.
                const int quote = s.indexOfChar (pos, '"');
                // Without an opening or a closing quote `end` is -1, which is never above `quote`,
                // so the text stays as it is.
                const int end = quote >= 0 ? s.indexOfChar (quote + 1, '"') : -1;

                if (end > quote)
                    s = s.substring (0, quote + 1) + hostileValues[random.nextInt (juce::numElementsInArray (hostileValues))]
                        + s.substring (end);
                break;
            }
        }
    }

    return s;
}

// The preset's own graph holds B again with another state and a block D that the main graph lacks,
// so mutations reach the preset reader too. Only A, B and C count as nodes once it is open.
juce::String seedProject (DocumentFixture& f)
{
    juce::MemoryBlock state ("state", 5);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH processingEnabled=\"1\" BPM=\"120.0\" timeSigN=\"4\" "
           "timeSigD=\"4\" panelX=\"0\" panelY=\"0\" panelWidth=\"800\" panelHeight=\"600\" windowBounds=\"1 2 3 4\">"
         + f.fakeFilter ("A", 1, "a", "xAsInt=\"10\" yAsInt=\"20\" uiopen_Generic=\"1\" uiLastX_Generic=\"5\"", "one")
               .replace ("</FILTER>", "<LAYOUT><INPUTS><BUS index=\"0\" layout=\"L R\"/></INPUTS>"
                                      "<OUTPUTS><BUS index=\"0\" layout=\"L R\"/></OUTPUTS></LAYOUT></FILTER>")
         + f.fakeFilter ("B", 2, "b", "x=\"0.25\" y=\"0.5\" bypassed=\"1\" parentMacro=\"1\"", "two")
         + f.fakeFilter ("C", 3, "c", "compactView=\"1\"")
         + "<CONNECTION srcFilter=\"1\" srcChannel=\"0\" dstFilter=\"2\" dstChannel=\"0\" VsrcFilter=\"1\" VsrcChannel=\"0\" "
           "VdstFilter=\"2\" VdstChannel=\"0\" colour=\"ff00ff00\" tension=\"3\" hidden=\"0\" mutable=\"0\"/>"
           "<CONNECTION srcFilter=\"2\" srcChannel=\"1\" dstFilter=\"3\" dstChannel=\"1\" colour=\"ffffffff\" mutable=\"1\"/>"
           "<CONNECTION srcFilter=\"3\" srcChannel=\"8192\" dstFilter=\"1\" dstChannel=\"8193\"/>"
           "<TABS><TAB name=\"t\"/></TABS><FilterPresets>"
           "<FilterPreset FilterPresetName=\"p\" WithPreload=\"1\" WithStatePreload=\"1\" Uuid=\"P\" PlayingStatus=\"2\"><FILTERGRAPH>"
         + f.fakeFilter ("B", 2, "b", {}, "preset") + f.fakeFilter ("D", 4, "d")
         + "</FILTERGRAPH></FilterPreset></FilterPresets></FILTERGRAPH>";
}
}

TEST (LoaderFuzz, MutatedProjectsOpenAsFarAsTheyCanOrFailLeavingTheGraph)
{
    DocumentFixture f;
    auto& doc = *f.doc;
    auto& graph = f.prepareGraph (2, 2, 44100.0, 256);

    // Two seeds: hosted plug-ins with layouts, presets and preloading; and the example
    // project's blocks (their own state format) and device nodes.
    const juce::StringArray seeds { seedProject (f),
                                    test::sourceFolder().getChildFile ("resources/Resources/Examples/Welcome.ndg")
                                        .loadFileAsString() };
    // The plain seed opens first, which shows that it is valid and gives a refusal in the very
    // first round a graph to leave alone.
    ASSERT_TRUE (f.open (doc, f.writeFile ("seed.ndg", seeds[0])).wasOk());
    ASSERT_EQ (graph.getNumNodes(), 3);

    const auto count = juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_FUZZ_FILES", "400").getIntValue();
    // One generator serves all rounds, so the same seed gives the same texts, and a larger file
    // count only adds to the end of the series.
    juce::Random random (juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_FUZZ_SEED", "20261213").getLargeIntValue());
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    int opened = 0, refused = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto text = mutate (seeds[i % 2], random);
        // The document carries over between rounds, so a refused file is compared with whatever
        // the last successful open left, not with the seed.
        const auto before = doc.createXml()->toString();
        const auto result = f.open (doc, f.writeFile ("fuzz.ndg", text));

        if (result.failed())
        {
            ++refused;
            EXPECT_EQ (result.getErrorMessage(), "Not a valid Veduroz file") << text;
            EXPECT_EQ (doc.createXml()->toString(), before) << "a failed open changed the graph:\n" << text;
        }
        else
        {
            ++opened;
            EXPECT_LE (graph.getNumNodes(), 10) << text;
        }

        // Whatever opened must run and save.
        graph.rebuildNow();
        // The buffers serve every round; clearing them keeps one round's output from becoming the
        // next one's input.
        audio.clear();
        midi.clear();
        deduvave::test::GraphHarness::render (graph, audio, midi);
        EXPECT_TRUE (doc.saveDocument (f.folder.getChildFile ("resaved.ndg")).wasOk());
        deliverPendingMessages();
    }

    std::cout << "[ FUZZ     ] " << count << " files: " << opened << " opened, " << refused << " refused" << std::endl;
    // Both outcomes must be common, or one branch above goes untested: with 400 files the bound is
    // 30, so at least 31 must open and 31 be refused. A count of 0 fails here, as 0 is not above
    // 0.
    EXPECT_GT (opened, count / 13);
    EXPECT_GT (refused, count / 13);
    graph.releaseResources();
}

// A project whose hosted block holds a state or a bus layout the plug-in cannot take opens with
// the refusal in the load report, plays with the plug-in's own, and saves the file's texts back
// as they came.
#include "app/lv2/Lv2PluginFormat.h"
#include "document/DocumentFixture.h"
#include "engine/threads/ThreadChecks.h"
#include "support/BuildFolders.h"
#include "support/Installed.h"

#include <gtest/gtest.h>
#include <cmath>

namespace deduvave::test::refused_elements_path_test
{

namespace
{
// The uids 3 here and 4 in the output block are the ones the connections in project() name.
const juce::String audioInput =
    "<FILTER xAsInt=\"0\" yAsInt=\"0\" bypassed=\"0\" uid=\"3\" parentMacro=\"0\" compactView=\"0\" uuid=\"c3cc2282b86140d18595271468805cc9\">"
    "<PLUGIN name=\"Audio Input\" format=\"I/O\" category=\"Audio Input\" manufacturer=\"Deduvave\" version=\"1.5.3\" file=\"\" uniqueId=\"731c4800\""
    " isInstrument=\"0\" fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"0\" numOutputs=\"2\" isShell=\"0\" hasARAExtension=\"0\" uid=\"731c4800\"/></FILTER>";
const juce::String audioOutput =
    "<FILTER xAsInt=\"600\" yAsInt=\"0\" bypassed=\"0\" uid=\"4\" parentMacro=\"0\" compactView=\"0\" uuid=\"9ddd7763ed5e463f9b832896473893f2\">"
    "<PLUGIN name=\"Audio Output\" format=\"I/O\" category=\"Audio Output\" manufacturer=\"Deduvave\" version=\"1.5.3\" file=\"\" uniqueId=\"8d3eb916\""
    " isInstrument=\"0\" fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"2\" numOutputs=\"0\" isShell=\"0\" hasARAExtension=\"0\" uid=\"8d3eb916\"/></FILTER>";

/** Audio Input -> the block (uid 7, channel 0) -> Audio Output. */
juce::String project (const juce::String& block)
{
    // Just channel 0 is wired on either side of the block, which suits both a one-channel and a
    // two-channel plug-in. The block handed in must carry uid 7, or the connections lead nowhere.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH processingEnabled=\"1\" BPM=\"120.0\" timeSigN=\"4\" timeSigD=\"4\">"
           + audioInput + block + audioOutput
           + "<CONNECTION srcFilter=\"3\" srcChannel=\"0\" dstFilter=\"7\" dstChannel=\"0\"/>"
             "<CONNECTION srcFilter=\"7\" srcChannel=\"0\" dstFilter=\"4\" dstChannel=\"0\"/></FILTERGRAPH>\n";
}

/** The "FILTER" of that uid in a project file. */
const juce::XmlElement* filterOf (const juce::XmlElement& root, int uid)
{
    // Looks at direct children and returns the first match, or null. The pointer belongs to the
    // tree under root and is valid no longer than that tree.
    for (auto* e : root.getChildWithTagNameIterator ("FILTER"))
        if (e->getIntAttribute ("uid") == uid)
            return e;
    return nullptr;
}

/** Noise in, for a second: the output's RMS (NaN when anything that came out was no number). */
double playSecond (DocumentFixture& f)
{
    auto& graph = f.prepareGraph (2, 2, 48000.0, 256);
    graph.rebuildNow();
    juce::AudioBuffer<float> audio (2, 256);
    // The fixed seed gives the same noise on every call, so results can be repeated.
    juce::Random random (3);
    double sum = 0.0;
    int n = 0;

    // Whole-number division gives 187 blocks, or 47872 samples, slightly less than the full
    // second.
    for (int block = 0; block < 48000 / 256; ++block)
    {
        // nextFloat() lies in 0 to 1 (1 excluded), so samples run from -0.25 up to just below
        // 0.25. The buffer is refilled each time because processBlock leaves its output in it.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                audio.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

        juce::MidiBuffer midi;
        {
            // The inner braces end this object's life straight after processBlock, so the rest of
            // the loop runs outside its scope.
            const ScopedAudioThread audioThread;
            graph.processBlock (audio, midi);
        }

        // Channel 0 is the one project() wires to the output. A single NaN makes the sum NaN for
        // good, and an infinite sample also leaves a result that is not finite, so the callers'
        // isfinite check covers the whole run.
        for (int i = 0; i < 256; ++i, ++n)
            sum += (double) audio.getSample (0, i) * audio.getSample (0, i);
    }

    return std::sqrt (sum / n);
}
}

// Each case goes through two rounds of open, play and save, the second starting from the file the
// first one wrote. That shows that the kept element survives being written by the program and
// refused again, and not just the first load.
TEST (RefusedElementsPath, WhatAPluginRefusedOfTheFileIsSavedBackAsItCameWhileTheBlockPlays)
{
    DEDUVAVE_SKIP_UNLESS_INSTALLED (juce::File ("/usr/lib/vst3/ZamEQ2.vst3").isDirectory() && juce::File ("/usr/lib/lv2/ZamVerb.lv2").isDirectory(),
                                    "zam-plugins is not installed")

    struct Case
    {
        const char* what;
        // A whole FILTER element with uid 7, the number that project() and filterOf() rely on.
        juce::String block;
        const char* reported;   // what the load report says of the block
        const char* kept;       // the child element kept as it came
    };

    // A ZamEQ2 whose saved layout a fuzzer made nonsense (it crashed inside the plug-in), and a
    // ZamVerb whose state is 43 bytes of cut-short Turtle (it crashed inside the LV2 library).
    const Case cases[] {
        { "VST3 layout",
          "<FILTER xAsInt=\"200\" yAsInt=\"200\" bypassed=\"0\" uid=\"7\" parentMacro=\"0\" compactView=\"0\" uuid=\"155f22d85a014df596d3bd00f1abb65a\">"
          "<PLUGIN name=\"ZamEQ2\" format=\"VST3\" category=\"Fx|EQ|Mono\" manufacturer=\"Damien Zammit\" version=\"4.1.0\" file=\"/usr/lib/vst3/ZamEQ2.vst3\""
          " uniqueId=\"f05dec5\" isInstrument=\"0\" fileTime=\"1a28672eb40\" infoUpdateTime=\"1a28686c91a\" numInputs=\"1\" numOutputs=\"1\" isShell=\"0\""
          " hasARAExtension=\"0\" uid=\"7ac55a33\"/>"
          "<LAYOUT><INPUTS><BUS index=\"0\" layout=\"1e-320\"/></INPUTS><OUTPUTS><BUS index=\"0\" layout=\"C\"/></OUTPUTS></LAYOUT></FILTER>",
          "Bus layout refused", "LAYOUT" },
        { "LV2 state",
          "<FILTER xAsInt=\"200\" yAsInt=\"200\" bypassed=\"0\" uid=\"7\" parentMacro=\"0\" compactView=\"0\" uuid=\"e1e8267d533449ed8dde00a90a8904eb\">"
          "<PLUGIN name=\"ZamVerb\" format=\"LV2\" category=\"Reverb Plugin\" manufacturer=\"Damien Zammit\" version=\"\" file=\"urn:zamaudio:ZamVerb\""
          " uniqueId=\"3db2eb24\" isInstrument=\"0\" fileTime=\"1a28672eb40\" infoUpdateTime=\"1a28686d249\" numInputs=\"2\" numOutputs=\"2\" isShell=\"0\""
          " hasARAExtension=\"0\" uid=\"3db2eb24\"/>"
          "<STATE>43.7Tmbtoidg0VX0QVZuoiVg0lUkImXuLWX1UFYSQWXzUlOJjPXf.2bkQmNPA</STATE></FILTER>",
          "its saved state was refused", "STATE" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DocumentFixture f;
        f.formats.addFormat (new juce::VST3PluginFormat());
        f.formats.addFormat (new Lv2PluginFormat());
        // This tree must outlive both rounds, since the element compared against at the end of
        // each round points into it.
        const auto original = juce::parseXML (project (c.block));
        const auto* kept = filterOf (*original, 7)->getChildByName (c.kept);

        auto file = f.writeFile ("refused.ndg", project (c.block));

        // Opened, played, saved; the saved file opened, played and saved again.
        for (int round = 0; round < 2; ++round)
        {
            ASSERT_TRUE (f.open (*f.doc, file).wasOk());
            const auto report = f.doc->getLastLoadProblems().joinIntoString ("\n");
            EXPECT_TRUE (report.contains (c.reported)) << report;
            EXPECT_TRUE (report.contains ("saving writes")) << report;

            // Playing comes before saving, so the element has to survive the plug-in having run.
            const auto rms = playSecond (f);
            EXPECT_TRUE (std::isfinite (rms));
            // Noise spread evenly over ±0.25 has an RMS of about 0.144. The bound of 0.001 lies
            // far below that: it tells sound from silence and leaves room for whatever the plug-in
            // does to the level.
            EXPECT_GT (rms, 0.001) << "the block plays with its own settings";

            // Round 0 writes saved0.ndg, and the changed variable makes round 1 open that file and
            // write saved1.ndg.
            file = f.folder.getChildFile ("saved" + juce::String (round) + ".ndg");
            ASSERT_TRUE (f.doc->saveDocument (file).wasOk());
            const auto saved = juce::parseXML (file);
            ASSERT_NE (saved, nullptr);
            const auto* block = filterOf (*saved, 7);
            ASSERT_NE (block, nullptr);
            const auto* written = block->getChildByName (c.kept);
            ASSERT_NE (written, nullptr);
            // The comparison is with the element of the original text in both rounds, so a small
            // change per save could not go unnoticed. Passing false means that the order of
            // attributes counts too.
            EXPECT_TRUE (written->isEquivalentTo (kept, false)) << written->toString();
            // Compares the state's text character for character. For the layout case both sides
            // are empty, as its content is all in attributes.
            EXPECT_EQ (written->getAllSubText(), kept->getAllSubText());
            // Round 1 gets a new document, so what it reports and saves comes from the file and
            // not from what round 0 had loaded.
            f.doc = f.makeDocument();
        }
    }
}

TEST (RefusedElementsPath, TheFuzzedProjectOpensPlaysAndKeepsItsLayout)
{
    DEDUVAVE_SKIP_UNLESS_INSTALLED (juce::File ("/usr/lib/vst3/ZamEQ2.vst3").isDirectory(), "zam-plugins is not installed")

    juce::File repro;
    // The loop does not stop at a match, so /work/shared wins when both folders hold the project.
    for (const auto& shared : { test::sourceFolder().getSiblingFile ("shared"), juce::File ("/work/shared") })
        if (auto found = shared.getChildFile ("repro/crash-vst3-zameq2-process-fuzz.ndg"); found.existsAsFile())
            repro = found;

    // A default-made File means that neither folder had it.
    if (repro == juce::File())
        GTEST_SKIP() << "the fuzzer's project is not beside this checkout";

    DocumentFixture f;
    f.formats.addFormat (new juce::VST3PluginFormat());
    ASSERT_TRUE (f.open (*f.doc, repro).wasOk());
    const auto report = f.doc->getLastLoadProblems().joinIntoString ("\n");
    EXPECT_TRUE (report.contains ("ZamEQ2")) << report;
    // Asks for finite output and sets no lower bound on the level, unlike the test above.
    EXPECT_TRUE (std::isfinite (playSecond (f)));

    const auto saved = f.folder.getChildFile ("saved.ndg");
    ASSERT_TRUE (f.doc->saveDocument (saved).wasOk());
    // Searches the raw text of the saved file, so the value must come back in the same spelling
    // and not as a number written anew.
    EXPECT_TRUE (saved.loadFileAsString().contains ("layout=\"1e-320\"")) << "the refused layout is kept";
}

} // namespace deduvave::test::refused_elements_path_test

/*
 * Opens saved projects and hand-built graphs with scripted blocks and checks what each block
 * restored, refused or sent. Project tests hand XML to a DocumentFixture, look the blocks up by
 * uuid and, where sound matters, render the graph pass by pass. The file-access tests set up a
 * single block in a FamilyRig instead, where settings and global variables must be attached before
 * the script text arrives, because compiling depends on them. The last test drives the block types
 * together, linked partly by wires and partly by the globals ga and gb, and counts allocations.
 */
#include "document/DocumentFixture.h"
#include "support/AllocationCounter.h"
#include "support/FamilyRig.h"
#include "support/GraphHarness.h"
#include "look/LookTestSupport.h"
#include "support/BuildFolders.h"

#include "blocks/expression/Expression.h"
#include "blocks/expression/MIDIExpression.h"
#include "blocks/expression/MIDIScript.h"
#include "blocks/expression/Script.h"
#include "blocks/expression/VariableBlocks.h"
#include "blocks/value/Readout.h"

namespace deduvave::test
{
namespace
{

// A project written by hand in the documented format: blocks by type name, each state the
// block's XML as the program stores it; a broken text comes back silenced, never lost.
TEST (ExpressionBlockState, AHandWrittenProjectRestoresTheBlocks)
{
    // The uuid comes from the uid, so uid 3 becomes "e3", the key the lookups below use.
    const auto filter = [] (int uid, const juce::String& type, const juce::String& category, const juce::String& stateXml)
    {
        return DocumentFixture::blockFilter (uid, "e" + juce::String (uid), type, category, stateXml);
    };

    DocumentFixture f;
    auto& doc = *f.doc;
    // The blocks store their text in different places: scripts in an attribute, the variable
    // blocks in a nested PROPERTIES element, and the Expression block uses both. The newline in
    // block 2 is written as a character reference, because a plain line break inside an XML
    // attribute may be normalised to a space. Blocks 3 and 6 are wrong on purpose: one text ends
    // after a plus, the other names no global.
    const auto text = "<FILTERGRAPH>"
        + filter (1, "Expression", "Events",
                  "<PLUGINSETTINGSExpression expression=\"in1 * 0x10\"><PROPERTIES SendOnInput=\"0\"/></PLUGINSETTINGSExpression>")
        + filter (2, "Script", "Events", "<PLUGINSETTINGSScript expressionText=\"sendval(in1);&#10;send(0x90, 60, 100)\"/>")
        + filter (3, "MIDI Script", "MIDI Transformer", "<PLUGINSETTINGSMIDIScript expressionText=\"send(status, data1 +\"/>")
        + filter (4, "MIDI Expression", "MIDI Transformer", "<PLUGINSETTINGSMIDIExpression data1Expression=\"x + 1\" data2Expression=\"127\"/>")
        + filter (5, "Read Variable", "Events", "<PLUGINSETTINGSReadVariable><PROPERTIES Variable=\"gvectors[3][7]\"/></PLUGINSETTINGSReadVariable>")
        + filter (6, "Write Variable", "Events", "<PLUGINSETTINGSWriteVariable><PROPERTIES Variable=\"no such global\"/></PLUGINSETTINGSWriteVariable>")
        + "</FILTERGRAPH>";
    // Opening has to succeed although two of the blocks cannot work: a bad text is a matter for
    // its block and must not fail the document.
    ASSERT_TRUE (f.open (doc, f.writeFile ("expressions.ndg", text)).wasOk()) << doc.getLastLoadProblems().joinIntoString ("\n");
    ASSERT_EQ (doc.getGraph().getNumNodes(), 6);

    // The uuid must name a node of the graph, since the result of the lookup is dereferenced at
    // once.
    auto blockOf = [&] (const char* uuid) { return doc.getGraph().getNodeForUuid (uuid, false, false, {})->getProcessor(); };

    // The cast yields null for any other class, so the assertion after it also proves that the
    // type name in the file created the right kind of block.
    auto* expression = dynamic_cast<Expression*> (blockOf ("e1"));
    ASSERT_NE (expression, nullptr);
    // The text comes back as it was typed: 0x10 is not rewritten as 16.
    EXPECT_EQ (expression->getText(), "in1 * 0x10");
    EXPECT_FALSE (expression->isSuspended());
    EXPECT_FALSE ((bool) expression->getProperty ("SendOnInput"));

    auto* script = dynamic_cast<Script*> (blockOf ("e2"));
    ASSERT_NE (script, nullptr);
    EXPECT_EQ (script->getScriptText(), "sendval(in1);\nsend(0x90, 60, 100)");
    EXPECT_FALSE (script->hasCompileError());

    auto* midiScript = dynamic_cast<MIDIScript*> (blockOf ("e3"));
    ASSERT_NE (midiScript, nullptr);
    EXPECT_EQ (midiScript->getScriptText(), "send(status, data1 +");
    EXPECT_TRUE (midiScript->hasCompileError()) << "kept, and silent until mended";

    auto* midiExpression = dynamic_cast<MIDIExpression*> (blockOf ("e4"));
    ASSERT_NE (midiExpression, nullptr);
    EXPECT_EQ (midiExpression->getText (0), "x + 1");
    // Ready means that both texts compiled, here a formula and a plain constant.
    EXPECT_TRUE (midiExpression->isReady());

    auto* read = dynamic_cast<ReadVariable*> (blockOf ("e5"));
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getVariable(), "gvectors[3][7]");
    EXPECT_NE (read->getTarget(), nullptr);

    auto* write = dynamic_cast<WriteVariable*> (blockOf ("e6"));
    ASSERT_NE (write, nullptr);
    EXPECT_EQ (write->getTarget(), nullptr) << "a name that names no global writes nothing";
    // The unresolved name stays in the label, so the user can still see what the project asked
    // for.
    EXPECT_EQ (write->getCustomActions().labelHook(), "no such global <- 0");
}

// Projects a user may be sent: a script that would freeze the audio, take all memory on the
// audio thread, or ask for 16 GB while the project opens. Each opens, its audio goes on, and
// the block says what was stopped.
TEST (ExpressionBlockState, HostileScriptsInAProjectAreStoppedAndSaySo)
{
    // One flag separates the two ways of being stopped. A script that compiles is halted while it
    // runs and has no compile error; one refused by the compiler has the error and is never
    // halted.
    struct Case { const char* file; const char* status; bool compiles; };
    const Case cases[] {
        { "hang-audio-thread-expression-nested-loops-app.ndg", "ran for more than 250 ms in one evaluation and was stopped", true },
        { "oom-audio-thread-expression-string-doubling-app.ndg", "grew past 256 KB in one evaluation and it was stopped", true },
        { "abort-at-load-script-vector-2e9.ndg", "The script needs more memory than a script may have (64 MB)", false },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own document and graph, so a halted block from one project cannot
        // colour the result of the next.
        DocumentFixture f;
        auto& doc = *f.doc;
        auto& graph = f.prepareGraph (2, 2, 44100.0, 256);
        const auto file = test::sourceFolder().getChildFile ("tests/fixtures").getChildFile (c.file);
        ASSERT_TRUE (f.open (doc, file).wasOk()) << c.file;
        graph.rebuildNow();
        ASSERT_EQ (graph.getNumNodes(), 3) << c.file;

        // Cast to the common base, because status, halt and compile error are all this test needs,
        // whichever scripted block the project holds.
        auto* block = dynamic_cast<ScriptedBlock*> (graph.getNodeForUuid ("u2", false, false, {})->getProcessor());
        ASSERT_NE (block, nullptr) << c.file;

        // The clock's beats trigger the script again and again.
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        // 400 passes of 256 samples are 102,400 samples, about 2.3 seconds at 44.1 kHz, which
        // gives the clock time for several beats.
        for (int pass = 0; pass < 400; ++pass)
        {
            // The buffers are rendered in place, so without clearing, the output of one pass would
            // be the input of the next.
            audio.clear();
            midi.clear();
            GraphHarness::render (graph, audio, midi);
        }

        EXPECT_TRUE (block->getStatusText().contains (c.status)) << c.file << ": " << block->getStatusText();
        EXPECT_EQ (block->isHalted(), c.compiles) << c.file;
        EXPECT_EQ (block->getCompileError().isEmpty(), c.compiles) << c.file;
    }
}

// Scripts written to be costly to compile: one that would hold the window for a minute, one whose
// compile ran out of memory and then, cleaning up, took the program down. The project opens
// about as soon as their bounds allow, they say why they do not run, and the rest plays.
TEST (ExpressionBlockState, ScriptsTooCostlyToCompileAreRefusedAtOpenAndTheRestPlays)
{
    // Repeats the form with # replaced by a running number, then ends the script with a plain
    // value. The form "var n# := #; " with count 2 gives "var n0 := 0; var n1 := 1; 1".
    const auto declarations = [] (const char* form, int count)
    {
        // Collected in a std::string, which knows its length; juce::String has to search for its
        // end on each append, which would be slow over 20,000 pieces.
        std::string text;
        for (int k = 0; k < count; ++k)
            text += juce::String (form).replace ("#", juce::String (k)).toStdString();
        return juce::String (text + "1");
    };
    const auto script = [] (int uid, const juce::String& text)
    {
        // The text goes into the attribute unescaped, so it must not contain double quotes,
        // ampersands or less-than signs.
        return DocumentFixture::blockFilter (uid, "u" + juce::String (uid), "Script", "Events",
                                             "<PLUGINSETTINGSScript expressionText=\"" + text + "\"/>");
    };
    const auto wire = [] (int from, int to)
    {
        return "<CONNECTION srcFilter=\"" + juce::String (from) + "\" srcChannel=\"8192\" dstFilter=\""
             + juce::String (to) + "\" dstChannel=\"8192\"/>";
    };

    DocumentFixture f;
    auto& doc = *f.doc;
    auto& graph = f.prepareGraph (2, 2, 44100.0, 256);
    // The clock feeds all three scripts, but the Readout hangs on the third alone, so a 7 there
    // proves that script ran beside the refused ones. Script 2 is costly by its 20,000
    // declarations. Script 3 is costly by size: 1000 vectors of 8400 elements are 8,400,000
    // elements, or 67,200,000 bytes at eight bytes each, just past 64 MB.
    const auto text = "<FILTERGRAPH>"
        + DocumentFixture::blockFilter (1, "u1", "Clock", "Events", "<PLUGINSETTINGSClock subdivision=\"0.5\" masterClock=\"0.0\"/>")
        + script (2, declarations ("var n# := #; ", 20000))
        + script (3, declarations ("var v#[8400]; ", 1000))
        + script (4, "sendval(7)")
        + DocumentFixture::blockFilter (5, "u5", "Readout", "Events")
        + wire (1, 2) + wire (1, 3) + wire (1, 4) + wire (4, 5)
        + "</FILTERGRAPH>";

    // The measured span covers writing the project file as well as opening it, compile attempts
    // included.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (f.open (doc, f.writeFile ("costly.ndg", text)).wasOk()) << doc.getLastLoadProblems().joinIntoString ("\n");
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_LT (took, 10000.0) << "the first script alone compiled for a minute";
    graph.rebuildNow();
    ASSERT_EQ (graph.getNumNodes(), 5);

    auto blockOf = [&] (const char* uuid) { return graph.getNodeForUuid (uuid, false, false, {})->getProcessor(); };
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    for (int pass = 0; pass < 400; ++pass)
    {
        audio.clear();
        midi.clear();
        GraphHarness::render (graph, audio, midi);
    }

    const std::pair<const char*, const char*> refused[] {
        { "u2", "The script needs more time to compile than a script may have (500 ms)" },
        { "u3", "The script needs more memory than a script may have (64 MB)" },
    };
    for (const auto& [uuid, status] : refused)
    {
        auto* block = dynamic_cast<ScriptedBlock*> (blockOf (uuid));
        ASSERT_NE (block, nullptr) << uuid;
        // Compared whole, not by a fragment as in the test above: status line and compile error
        // must both be exactly this message.
        EXPECT_EQ (block->getStatusText(), status) << uuid;
        EXPECT_EQ (block->getCompileError(), status) << uuid;
    }

    auto* readout = dynamic_cast<Readout*> (blockOf ("u5"));
    ASSERT_NE (readout, nullptr);
    readout->syncDisplay();
    EXPECT_EQ (readout->getShownValue(), 7.0) << "the block beside them plays";
}

// Two switches are crossed: the user's file access setting and whether the state came in under a
// scope marked true or false. Without the setting the script fails to compile in both scopes, as
// it calls open. With the setting it is held under the false scope and compiles under the true
// one.
TEST (ExpressionBlockState, ScriptsReachFilesOnlyWhenTheUserAllowedIt)
{
    // This yields an unused name and creates no file, so if the file exists later, the script made
    // it.
    const auto file = juce::File::createTempFile ("txt");
    const auto script = "var f := open('" + file.getFullPathName() + "', 'w'); write(f, 'x', 1); close(f); 1";

    for (bool allowed : { false, true })
    {
        TempSettings settings;
        if (allowed)
            settings.user().setValue (ScriptedBlock::fileAccessSetting, true);
        FamilyRig rig;
        auto instance = rig.format.createInstance ("Script", {}, 48000.0, 64);
        auto& block = dynamic_cast<Script&> (*instance);
        // Context and globals go in before the state, because setting the state compiles the
        // script at once, with whatever access the block has by then.
        block.setContext (&settings.settings);
        block.setGlobalVariables (&rig.format.getGlobalVariables());

        // As a project file would hand it over: the text arrives with the block's state. From a
        // file nobody trusted, a script that may open files is held; one that may not reaches
        // no file and compiles (or does not) as before.
        juce::XmlElement xml (block.getStateTag());
        // setAttribute leaves the escaping to the XML writer, so the quotes and the path in the
        // script survive the trip through the blob.
        xml.setAttribute ("expressionText", script);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (xml, blob);
        {
            // The scope counts while it is alive, so the state has to be set inside these braces;
            // after them the block would be restored without it.
            const ScriptHold::Scope fromElsewhere (file.getSiblingFile ("elsewhere.ndg").getFullPathName(), false);
            block.setStateInformation (blob.getData(), (int) blob.getSize());
        }
        EXPECT_EQ (block.isScriptHeld(), allowed);
        EXPECT_TRUE (block.hasCompileError()) << block.getStatusText();
        EXPECT_FALSE (file.exists());

        // From a file trusted as it was read: it runs, with the files the user allowed.
        {
            const ScriptHold::Scope trusted (file.getSiblingFile ("trusted.ndg").getFullPathName(), true);
            block.setStateInformation (blob.getData(), (int) blob.getSize());
        }
        EXPECT_FALSE (block.isScriptHeld());
        EXPECT_EQ (block.hasFileAccess(), allowed);
        EXPECT_EQ (block.hasCompileError(), ! allowed) << block.getStatusText();
        if (! allowed)
        {
            // The message has to name the function the script may not use, so the user can tell
            // why it was refused.
            EXPECT_TRUE (block.getStatusText().contains ("open")) << block.getStatusText();
        }
    }
    // Also succeeds when the file was never created, so neither pass needs a check.
    file.deleteFile();
}

// The device callback renders with denormals off; a script there opens its file, finds the
// handle it got true, and writes what it meant to.
TEST (ExpressionBlockState, AScriptOnTheAudioThreadWritesTheFileItOpened)
{
    TempSettings settings;
    settings.user().setValue (ScriptedBlock::fileAccessSetting, true);
    const juce::TemporaryFile written ("txt");
    // A comparison yields 1 or 0, so sendval reports 1 when the handle tested true. The 6 passed
    // to write is the length of 'played'.
    const auto script = "var f := open('" + written.getFile().getFullPathName() + "', 'w');"
                        "var opened := f != 0; if (opened) { write(f, 'played', 6); close(f); }; sendval(opened); 0";

    // Made as a project makes it: the settings reach the block before its script compiles.
    FamilyRig rig;
    auto instance = rig.format.createInstance ("Script", {}, rig.setup.sampleRate, rig.setup.preparedBlockSize());
    auto& block = dynamic_cast<Script&> (*instance);
    block.setContext (&settings.settings);
    block.setGlobalVariables (&rig.format.getGlobalVariables());
    block.setProperty ("SendOnInput", false, true);
    ASSERT_TRUE (block.setScriptText (script).ok) << block.getStatusText();
    ASSERT_TRUE (block.hasFileAccess());
    // The graph takes ownership of the instance here. The reference taken above stays valid
    // because the block itself does not move, only the pointer to it.
    rig.graph.addNode (std::move (instance));
    rig.block = &block;
    // Source and sink are sized from the block's own pin counts, so wireEach can join the pins one
    // to one.
    rig.source = &rig.add<SourceBlock> (block.getNumAudioIns(), block.getNumMidiIns(), block.getNumValueIns());
    rig.sink = &rig.add<SinkBlock> (block.getNumAudioOuts(), block.getNumMidiOuts(), block.getNumValueOuts());
    rig.wireEach (*rig.source, block, block.getNumAudioIns(), block.getNumMidiIns(), block.getNumValueIns());
    rig.wireEach (block, *rig.sink, block.getNumAudioOuts(), block.getNumMidiOuts(), block.getNumValueOuts());
    rig.prepare();
    // A first sample is rendered and its recording dropped, so that anything sent at start-up does
    // not mix with the event expected below.
    rig.render (1);
    rig.clearRecorded();
    {
        // In this mode the processor treats denormal numbers as zero. A file handle carried in a
        // double with such a bit pattern would compare equal to 0, and the script would skip its
        // write.
        const juce::ScopedNoDenormals asTheDeviceCallbackRenders;
        rig.sendValue (0, 0, 10);
        rig.render (40);
    }

    EXPECT_EVENTS ((Events { valueEvent (10, 1.0) }), rig.valueOut (0));
    // Can be read right away, since the script closes the file itself in the evaluation that wrote
    // it.
    EXPECT_EQ (written.getFile().loadFileAsString(), "played");
}

TEST (ExpressionBlocksSteadyState, EveryTypeRendersWithoutAllocatingOnceWarm)
{
    // Counted over callbacks of 64 samples, where the events below are placed.
    forEachSetup (RunSetup::atCallbackSize (64), [] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 1, 9);
        auto& sink = g.add<PassBlock> (0, 8, 1);

        auto& expression = g.make<Expression> ("Expression");
        auto& script = g.make<Script> ("Script");
        auto& midiScript = g.make<MIDIScript> ("MIDI Script");
        auto& midiExpression = g.make<MIDIExpression> ("MIDI Expression");
        auto& write = g.make<WriteVariable> ("Write Variable");
        auto& read = g.make<ReadVariable> ("Read Variable");
        // Two pairs of blocks talk through globals, without a wire: this expression sets ga for
        // the Read Variable block, and the Write Variable block sets gb for the MIDI Expression.
        ASSERT_TRUE (expression.setText ("ga := in1 + in2 * sin(t)").ok);
        ASSERT_TRUE (script.setScriptText ("vec1[0] := in1; send(0x90, in1 % 128, 100); sendval(sum(vec1)); popcount(in2)").ok);
        ASSERT_TRUE (midiScript.setScriptText ("send(status, (data1 + 12) % 128, data2); send(raw, rawSize)").ok);
        ASSERT_TRUE (midiExpression.setText (0, "x + gb").ok);
        write.setProperty ("Variable", "gb", true);
        read.setProperty ("Variable", "ga", true);

        for (auto* b : std::initializer_list<InternalPlugin*> { &expression, &script, &write })
            g.wireEach (source, *b, 0, 0, juce::jmin (9, b->getNumValueIns()));
        for (auto* b : std::initializer_list<InternalPlugin*> { &midiScript, &midiExpression })
            g.wireEach (source, *b, 0, 1, 0);
        // The Write Variable block is missing here because its result goes to the global. The
        // limits of 8 and 1 match the pins of the sink.
        for (auto* b : std::initializer_list<InternalPlugin*> { &expression, &script, &midiScript, &midiExpression, &read })
            g.wireEach (*b, sink, 0, juce::jmin (8, b->getNumMidiOuts()), juce::jmin (1, b->getNumValueOuts()));
        g.prepare();

        constexpr int blocks = 300;
        // All 300 blocks of events are queued before counting starts, so that queuing them cannot
        // add to the count.
        for (juce::int64 b = 0; b < blocks; ++b)
        {
            source.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), b * 64 + 3);
            source.scheduleMidi (0, juce::MidiMessage::noteOff (1, 60), b * 64 + 40);
            // Values cycle through 1 to 5 and differ from block to block, so there is always a
            // change to handle: block 7, pin 4 gets 1 + 11 % 5 = 2. The last pin lands at offset
            // 40, inside its block of 64.
            for (int pin = 0; pin < 9; ++pin)
                source.scheduleValue (pin, 1.0 + (double) ((b + pin) % 5), b * 64 + 5 * pin);
        }

        g.run (50);   // warm-up
        juce::AudioBuffer<float> buffer (2, 64);
        juce::AudioBuffer<double> doubleBuffer (2, 64);
        juce::MidiBuffer midi;
        // Counting starts after the warm-up and after the buffers are built, so neither is
        // included. The loop goes on at block 50, where the warm-up stopped.
        const ScopedAllocationCounter allocations;
        for (int b = 50; b < blocks; ++b)
        {
            if (s.doublePrecision)
                GraphHarness::render (g.graph, doubleBuffer, midi);
            else
                GraphHarness::render (g.graph, buffer, midi);
        }
        EXPECT_EQ (allocations.getCount(), 0u);
        // An idle graph would also allocate nothing, so the zero above means something only if gb
        // was really written.
        EXPECT_GT (g.format.getGlobalVariables().getVariableValue ("gb"), 0.0) << "the blocks ran";
    });
}

} // namespace
} // namespace deduvave::test

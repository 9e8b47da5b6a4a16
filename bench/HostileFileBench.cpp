// Project files made of one long text: a comment, the text of one element, an attribute value.
// Beyond the most a text may hold (the text of the largest block state) the file is refused
// before it is parsed; below it, the open takes time in proportion to the text. Each size is
// written once, then opened as the window opens a file; the result is checked every time.
// Sizes 10, 20, 40 MB, at the cap ("/0") and beyond it (100 MB).
//
// One element's long text read as the project reader reads it, against the library's parser
// given the same element as it stands (which grows its text 1 MB at a time): both build the
// same element, checked. Run with --benchmark_enable_random_interleaving=true
// --benchmark_repetitions=3 for alternating rounds.
//
// N Sends and N Receives of one label and kind (MIDI), as a saved project holds them: every
// link written as a hidden wire. Opened and shown on a canvas, into a graph prepared to play
// (as the running program's is: an audio device is open) or not prepared (as the other
// benchmarks open), each result checked.
//
// N blocks each holding as many attributes of names of its own as a block takes: opened, every
// attribute checked on the last block.

#include "BenchMain.h"
#include "BenchProject.h"
#include "document/ProjectElements.h"
#include "document/ProjectFile.h"
#include "ui/structure/StructurePanel.h"

#include <map>
#include <memory>
#include <string>

namespace
{
using namespace deduvave;
using bench::BenchProject;
using bench::deliverPosted;

enum Place { comment, elementText, attributeValue };

/** The file of one long text in the place, written once per place and size. */
juce::File longText (BenchProject& project, Place place, size_t bytes)
{
    static const char* before[] = { "<FILTERGRAPH><!--", "<FILTERGRAPH><TABS>", "<FILTERGRAPH><TABS note=\"" };
    static const char* after[] = { "--></FILTERGRAPH>", "</TABS></FILTERGRAPH>", "\"/></FILTERGRAPH>" };
    const auto file = project.folder.getChildFile ("long-" + juce::String ((int) place) + "-" + juce::String ((juce::int64) bytes) + ".ndg");
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    out << before[place];
    out.writeRepeatedByte ('A', bytes);
    out << after[place];
    return file;
}

/** range MB, or just under the most a text may hold for 0. */
size_t bytesOf (juce::int64 megabytes)
{
    return megabytes > 0 ? (size_t) megabytes << 20 : ProjectFile::maxTextBytes() - 64;
}

void settle()   { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }

/** Opens a file of a text of range(1) MB in the place range(0): refused with the reason when
    the text is beyond the limit, opened with the text kept where it belongs otherwise. */
void openLongText (benchmark::State& state)
{
    const auto place = (Place) state.range (0);
    const auto bytes = bytesOf (state.range (1));
    const bool beyond = bytes > ProjectFile::maxTextBytes();
    BenchProject project ([] (BenchProject&) {});
    const auto file = longText (project, place, bytes);
    GraphHolderDocument reader (project.formats, nullptr, project.settings);

    for (auto _ : state)
    {
        const auto result = reader.loadFrom (file, false, false);

        if (result.wasOk())
            reader.load();

        state.PauseTiming();
        const auto kept = place == comment || (place == elementText ? reader.tabsXml.getAllSubText().length() == (int) bytes
                                                                    : reader.tabsXml.getStringAttribute ("note").length() == (int) bytes);
        if (beyond ? ! result.getErrorMessage().contains (place == comment ? "holds a comment larger than" : place == elementText ? "holds a text larger than" : "holds an attribute value larger than") : (result.failed() || ! kept))
            state.SkipWithError (beyond ? "a text beyond the limit was not refused" : "a text within the limit did not open whole");
        reader.startNewProject();
        settle();
        state.ResumeTiming();
    }

    state.counters["MB"] = (double) file.getSize() / (1024.0 * 1024.0);
    state.SetComplexityN ((juce::int64) bytes);
}

void sizes (benchmark::internal::Benchmark* b)
{
    for (int place : { comment, elementText, attributeValue })
        for (int megabytes : { 10, 20, 40, 0, 100 })
            b->Args ({ place, megabytes });
}

BENCHMARK (openLongText)->Apply (sizes)->Iterations (3)->Unit (benchmark::kMillisecond);

/** One project element holding a text of range(1) MB (or the cap), read as the project reader
    reads it (range(0) = 1) or by the library's parser from the element as it stands (0). */
void readLongElementText (benchmark::State& state)
{
    const bool asTheReaderDoes = state.range (0) != 0;
    const auto bytes = bytesOf (state.range (1));
    const std::string element = "<TABS>" + std::string (bytes, 'A') + "</TABS>";
    const std::string project = "<FILTERGRAPH>" + element + "</FILTERGRAPH>";

    for (auto _ : state)
    {
        std::unique_ptr<juce::XmlElement> read;

        if (asTheReaderDoes)
        {
            juce::String problem;
            const auto elements = ProjectElements::fromBytes ({ project.data(), project.size() }, problem);

            if (elements != nullptr && elements->isReadOneAtATime())
                read = elements->first ("TABS");
        }
        else
        {
            read = juce::XmlDocument (juce::String (juce::CharPointer_UTF8 (element.data()),
                                                    juce::CharPointer_UTF8 (element.data() + element.size()))).getDocumentElement();
        }

        state.PauseTiming();
        const auto* text = read != nullptr ? read->getFirstChildElement() : nullptr;
        if (text == nullptr || ! text->isTextElement() || text->getText().length() != (int) bytes || text->getNextElement() != nullptr)
            state.SkipWithError ("the element did not come back with its whole text");
        read.reset();
        state.ResumeTiming();
    }

    state.counters["MB"] = (double) bytes / (1024.0 * 1024.0);
}

BENCHMARK (readLongElementText)->ArgsProduct ({ { 0, 1 }, { 10, 20, 40, 0 } })->Iterations (3)->Unit (benchmark::kMillisecond);

/** The project of N Sends and N Receives of the label "bus", MIDI, with their N x N links. */
juce::File sendsAndReceives (BenchProject& project, int n)
{
    juce::MemoryOutputStream text;
    text << "<FILTERGRAPH>";
    for (int i = 0; i < 2 * n; ++i)
    {
        const auto type = i < n ? "Send" : "Receive";
        text << "<FILTER uid=\"" << (i + 1) << "\" uuid=\"t" << (i + 1) << "\" displayName=\"bus\" SignalType=\"4096\" xAsInt=\""
             << (i % 50) * 90 << "\" yAsInt=\"" << (i / 50) * 60 << "\">"
             << project.describe (type).createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()) << "</FILTER>";
    }
    for (int s = 1; s <= n; ++s)
        for (int r = n + 1; r <= 2 * n; ++r)
            text << "<CONNECTION srcFilter=\"" << s << "\" srcChannel=\"4096\" dstFilter=\"" << r
                 << "\" dstChannel=\"4096\" colour=\"0\" tension=\"0\" hidden=\"1\" mutable=\"1\"/>";
    text << "</FILTERGRAPH>";
    const auto file = project.folder.getChildFile ("sends-" + juce::String (n) + ".ndg");
    file.replaceWithData (text.getData(), text.getDataSize());
    return file;
}

/** Opens the project of range(0) Sends and Receives and shows it, into a graph prepared to play
    when range(1) is 1. */
void openSendsAndReceivesWithLinks (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const bool prepared = state.range (1) != 0;
    BenchProject project ([] (BenchProject&) {});
    const auto file = sendsAndReceives (project, n);
    juce::KnownPluginList known;
    auto reader = std::make_unique<GraphHolderDocument> (project.formats, nullptr, project.settings);
    auto& graph = reader->getGraph();

    if (prepared)
    {
        graph.setPlayConfigDetails (2, 2, 48000.0, 256);
        graph.prepareToPlay (48000.0, 256);
    }

    auto canvas = std::make_unique<StructurePanel> (*reader, known, project.settings.getUserSettings());
    canvas->getViewport().setSize (1280, 800);
    settle();

    for (auto _ : state)
    {
        state.PauseTiming();
        canvas->cleanUp (true);
        reader->startNewProject();
        deliverPosted();
        state.ResumeTiming();

        if (reader->loadFrom (file, false, false).wasOk())
            reader->load();
        canvas->updateComponents (-1);
        deliverPosted();

        state.PauseTiming();
        if (graph.getConnections().size() != (size_t) n * (size_t) n || canvas->getBlocks().size() != 2 * n)
            state.SkipWithError ("the project did not open or show whole");
        state.ResumeTiming();
    }

    canvas.reset();
    if (prepared)
        graph.releaseResources();
    reader.reset();
    settle();
    state.SetComplexityN ((juce::int64) n * n);
}

BENCHMARK (openSendsAndReceivesWithLinks)->ArgsProduct ({ { 30, 60, 150, 300 }, { 0, 1 } })->Iterations (1)->Unit (benchmark::kMillisecond);

/** The project of N "Constant" blocks, each with as many attributes of names of its own as a
    block takes (the rest of the cap is room for the program's keys). */
juce::File manyAttributeBlocks (BenchProject& project, int n, int numNames)
{
    juce::MemoryOutputStream text;
    const auto plugin = project.describe ("Constant").createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    text << "<FILTERGRAPH>";
    for (int uid = 1; uid <= n; ++uid)
    {
        text << "<FILTER uid=\"" << uid << "\" uuid=\"u" << uid << "\"";
        for (int i = 0; i < numNames; ++i)
            text << " setting" << i << "=\"" << (i % 7) << "\"";
        text << ">" << plugin << "</FILTER>";
    }
    text << "</FILTERGRAPH>";
    const auto file = project.folder.getChildFile ("attributes-" + juce::String (n) + ".ndg");
    file.replaceWithData (text.getData(), text.getDataSize());
    return file;
}

/** Opens the project of range(0) blocks of the most attributes a block takes: each block's
    attributes are read in one pass (by index, each was a walk from the element's first). */
void openManyAttributeBlocks (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    constexpr int numNames = ProjectFile::maxAttributesPerElement - 256;
    BenchProject project ([] (BenchProject&) {});
    const auto file = manyAttributeBlocks (project, n, numNames);
    GraphHolderDocument reader (project.formats, nullptr, project.settings);
    const juce::String lastName ("setting" + juce::String (numNames - 1)), lastValue ((numNames - 1) % 7);

    for (auto _ : state)
    {
        const auto result = reader.loadFrom (file, false, false);

        if (result.wasOk())
            reader.load();

        state.PauseTiming();
        const auto& nodes = reader.getGraph().getNodes();
        if (result.failed() || nodes.size() != n || ! reader.getLastLoadProblems().isEmpty()
            || nodes.getLast()->getProperty (lastName).toString() != lastValue)
            state.SkipWithError ("the blocks did not open with every attribute");
        reader.startNewProject();
        settle();
        state.ResumeTiming();
    }

    state.counters["attributes"] = (double) n * numNames;
    state.SetComplexityN (n);
}

BENCHMARK (openManyAttributeBlocks)->Arg (20)->Arg (80)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace

DEDUVAVE_BENCHMARK_MAIN();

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

#include "BenchMain.h"
#include "BenchProject.h"
#include "document/ProjectElements.h"
#include "document/ProjectFile.h"

#include <map>
#include <string>

namespace
{
using namespace deduvave;
using bench::BenchProject;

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
        if (beyond ? ! result.getErrorMessage().contains ("holds a text larger than") : (result.failed() || ! kept))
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
} // namespace

DEDUVAVE_BENCHMARK_MAIN();

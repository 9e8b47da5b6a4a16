// Project files made of one long text: a comment, the text of one element, an attribute value.
// Beyond the most a text may hold (the text of the largest block state) the file is refused
// before it is parsed; below it, the open takes time in proportion to the text. Each size is
// written once, then opened as the window opens a file; the result is checked every time.

#include "BenchMain.h"
#include "BenchProject.h"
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

void settle()   { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }

/** Opens a file of a text of range(1) MB in the place range(0): refused with the reason when
    the text is beyond the limit, opened with the text kept where it belongs otherwise. */
void openLongText (benchmark::State& state)
{
    const auto place = (Place) state.range (0);
    const auto bytes = (size_t) state.range (1) << 20;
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
        for (int megabytes : { 20, 40, 80, 100 })
            b->Args ({ place, megabytes });
}

BENCHMARK (openLongText)->Apply (sizes)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace

DEDUVAVE_BENCHMARK_MAIN();

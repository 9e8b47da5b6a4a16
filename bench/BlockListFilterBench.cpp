// The block browser's list on the full catalogue (98 types) and 400 known plug-ins: one key
// press typed into the search box filters the list again and paints what the list shows.
// Target: within one frame (< 16 ms) per key press.

#include "BenchMain.h"
#include "catalogue/InternalPluginFormat.h"
#include "ui/workspace/PluginListBoxModel.h"

namespace
{
using namespace deduvave;

struct BlockListBench
{
    BlockListBench()
    {
        formats.addFormat (new InternalPluginFormat (nullptr));
        juce::Array<juce::PluginDescription> types;
        dynamic_cast<InternalPluginFormat*> (formats.getFormat (0))->getAllTypes (types);

        const char* makers[] = { "Acme", "Zeta Audio", "northern", "Plug Works" };
        for (int i = 0; i < 400; ++i)
        {
            juce::PluginDescription d;
            d.name = d.descriptiveName = juce::String ("Plug-in ") + juce::String (i) + (i % 7 == 0 ? " Clock Sync" : " Reverb");
            d.manufacturerName = makers[i % 4];
            d.pluginFormatName = i % 3 == 0 ? "LV2" : "VST3";
            d.category = i % 2 == 0 ? "Fx" : "Instrument";
            d.isInstrument = i % 2 == 1;
            d.fileOrIdentifier = "/usr/lib/vst3/plugin" + juce::String (i) + ".vst3";
            d.uniqueId = i + 1;
            types.add (d);
        }

        for (auto& t : types)
            known.addType (t);

        model = std::make_unique<PluginListBoxModel> (list, known, formats, juce::File());
        list.setModel (model.get());
        list.setRowHeight (128);
        list.setSize (236, 600);
        model->changeListenerCallback (&known);
    }

    ~BlockListBench()
    {
        list.setModel (nullptr);
    }

    /** One key press: the new search text, the filter, the list update and a paint of the list. */
    int keyPress (const juce::String& text)
    {
        model->searchText = text;
        model->filtersChanged();
        juce::Graphics g (image);
        list.paintEntireComponent (g, false);
        return model->getNumRows();
    }

    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    ListBoxVarHeight list;
    std::unique_ptr<PluginListBoxModel> model;
    juce::Image image { juce::Image::ARGB, 236, 600, true };
};

void blockListKeyPress (benchmark::State& state)
{
    BlockListBench bench;
    const juce::String typed ("midi clock");
    const auto total = bench.known.getNumTypes();
    int i = 0, rows = 0;

    for (auto _ : state)
    {
        // Typing the text, then clearing it: every length of the search text in turn.
        const auto length = i++ % (typed.length() + 1);
        rows = bench.keyPress (typed.substring (0, length));
        benchmark::DoNotOptimize (rows);

        if (length == 0 && rows != total)
            state.SkipWithError ("an empty search must show every type");
    }

    state.counters["types"] = total;
    if (bench.keyPress ("midi clock") < 1)
        state.SkipWithError ("\"midi clock\" found nothing");
}

} // namespace

BENCHMARK (blockListKeyPress)->Unit (benchmark::kMillisecond);

DEDUVAVE_BENCHMARK_MAIN();

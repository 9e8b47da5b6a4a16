#include "catalogue/BlockCatalogue.h"

#include "engine/InternalPlugin.h"

namespace deduvave
{

namespace
{
    // Table order is the order of the block browser and the menus: keep it.
    constexpr std::array<BlockCatalogueRow, BlockCatalogue::numRows> catalogueRows {{
        { "MIDI Ch Filter", true, true, "" },
        { "MIDI Ch Splitter", true, true, "" },
        { "MIDI Ch Remap", true, true, "" },
        { "MIDI Curve", true, true, "" },
        { "MIDI Delay", true, true, "" },
        { "MIDI Expression", true, true, "" },
        { "MIDI Filter", true, true, "" },
        { "MIDI Map", true, true, "" },
        { "MIDI Merger 2x1", true, true, "" },
        { "MIDI Merger 4x1", true, true, "" },
        { "MIDI Merger 8x1", true, true, "" },
        { "MIDI Notes Filter", true, true, "" },
        { "MIDI Script", true, true, "" },
        { "MIDI Splitter 1x2", true, true, "" },
        { "MIDI Splitter 1x4", true, true, "" },
        { "MIDI Splitter 1x8", true, true, "" },
        { "MIDI Transposer Down", true, true, "" },
        { "MIDI Transposer Up", true, true, "" },
        { "MIDI Velocity Amplifier", true, true, "" },
        { "MIDI Zones", true, true, "" },
        { "MIDI Patchbay 4x4", true, true, "" },
        { "MIDI Patchbay 8x8", true, true, "" },
        { "MIDI Clock", true, false, "" },
        { "MIDI Controller", true, true, "MIDI Generator" },
        { "MIDI Keyboard", true, true, "MIDI Generator" },
        { "MIDI Player", true, true, "MIDI Generator" },
        { "MIDI Program", true, true, "MIDI Generator" },
        { "MIDI Random Generator", true, true, "MIDI Generator" },
        { "MIDI Send Message", true, true, "MIDI Generator" },
        { "MIDI SysEx Operator", true, true, "MIDI Generator" },
        { "MIDI Transport", true, false, "" },
        { "MIDI Store\\Recall", true, true, "MIDI Generator" },
        { "MIDI (N)RPN", true, true, "MIDI Generator" },
        { "MIDI Buffer", true, true, "" },
        { "MIDI Monitor", true, true, "MIDI Monitor" },
        { "Time Display", false, false, "Panel" },
        { "Macro Input (MIDI)", true, true, "Macro" },
        { "Macro Output (MIDI)", true, true, "Macro" },
        { "Macro Input (Audio)", false, false, "Macro" },
        { "Macro Output (Audio)", false, false, "Macro" },
        { "Macro Input (Value)", false, false, "Macro" },
        { "Macro Output (Value)", false, false, "Macro" },
        { "Macro", false, false, "Macro" },
        { "Send", false, false, "Teleport" },
        { "Receive", false, false, "Teleport" },
        { "Switch 1->2", true, true, "MIDI Logic" },
        { "Switch 2->1", true, true, "MIDI Logic" },
        { "Gate", true, true, "MIDI Logic" },
        { "Auto Mixer 4m->1m", false, false, "Audio" },
        { "Auto Mixer 4s->1s", false, false, "Audio" },
        { "Auto Mixer 8m->1m", false, false, "Audio" },
        { "Auto Mixer 8s->1s", false, false, "Audio" },
        { "Auto Mixer 16m->1m", false, false, "Audio" },
        { "Auto Mixer 16s->1s", false, false, "Audio" },
        { "Click", false, false, "Audio" },
        { "Gain", false, false, "Audio" },
        { "Playback", false, false, "Audio" },
        { "Sampler", false, false, "Audio" },
        { "Noise", false, false, "DSP" },
        { "Wave Gen", false, false, "DSP" },
        { "ADSR", false, false, "DSP" },
        { "Abs", false, false, "Events" },
        { "Add", false, false, "Events" },
        { "Pack MIDI", true, false, "Events" },
        { "Unpack MIDI", false, true, "Events" },
        { "Constant", false, false, "Events" },
        { "MIDI Trigger", true, true, "Events" },
        { "Audio->Value", false, false, "Universal" },
        { "Iterator", false, false, "Events" },
        { "Readout", false, false, "Events" },
        { "Subtract", false, false, "Events" },
        { "Divide", false, false, "Events" },
        { "Multiply", false, false, "Events" },
        { "Expression", false, false, "Events" },
        { "Read Variable", false, false, "Events" },
        { "Write Variable", false, false, "Events" },
        { "Accumulator", false, false, "Events" },
        { "Fun1", false, false, "Universal" },
        { "Fun2", false, false, "Universal" },
        { "Selector", false, false, "Universal" },
        { "Distributor", false, false, "Universal" },
        { "Trigger", false, false, "Events" },
        { "Smoother", false, false, "Universal" },
        { "Random", false, false, "Events" },
        { "Clock", false, false, "Events" },
        { "Script", true, false, "Events" },
        { "Conditional Gate", false, false, "Universal" },
        { "Buffer", false, false, "Events" },
        { "Geiger", false, false, "Events" },
        { "Monitor\\Debugger", false, false, "Events" },
        { "MIDI Note Gate", false, true, "Events" },
        { "Slider", false, false, "Panel" },
        { "Knob", false, false, "Panel" },
        { "Button", false, false, "Panel" },
        { "Grid", false, false, "Panel" },
        { "Display", false, false, "Panel" },
        { "Meter", false, false, "Panel" },
        { "LUA Script", true, true, "Core" },
    }};

    // Built by the factory (old projects name it) but never offered to the user.
    constexpr std::array<BlockCatalogueRow, 1> unlistedRows {{
        { "MIDI->Gate", false, true, "Events" },
    }};
}

const std::array<BlockCatalogueRow, BlockCatalogue::numRows>& BlockCatalogue::getRows() noexcept
{
    return catalogueRows;
}

const std::array<BlockCatalogueRow, 1>& BlockCatalogue::getUnlistedRows() noexcept
{
    return unlistedRows;
}

const BlockCatalogueRow* BlockCatalogue::findRow (const juce::String& typeName) noexcept
{
    for (auto& row : catalogueRows)
        if (typeName == row.typeName)
            return &row;

    for (auto& row : unlistedRows)
        if (typeName == row.typeName)
            return &row;

    return nullptr;
}

juce::PluginDescription BlockCatalogue::describe (const juce::String& typeName, bool producesMidi,
                                                  bool acceptsMidi, const juce::String& categoryArgument)
{
    return InternalPlugin::getPluginDescription (typeName, acceptsMidi, producesMidi, categoryArgument);
}

juce::PluginDescription BlockCatalogue::describe (const BlockCatalogueRow& row)
{
    return describe (row.typeName, row.producesMidi, row.acceptsMidi, row.categoryArgument);
}

void BlockCatalogue::appendAllTypes (juce::Array<juce::PluginDescription>& results)
{
    results.ensureStorageAllocated (results.size() + numRows);

    for (auto& row : catalogueRows)
        results.add (describe (row));
}

} // namespace deduvave

#include "ui/structure/BlocksMenu.h"
#include "catalogue/BlockRoles.h"

#include <algorithm>
#include <map>

namespace deduvave
{

namespace
{
    bool lessByCodePoint (const juce::String& a, const juce::String& b)
    {
        // String::compare compares code points with case.
        return a.compare (b) < 0;
    }

    const juce::StringArray& deviceCategories()
    {
        static const juce::StringArray names { "Audio Input", "Audio Output", "MIDI Input", "MIDI Output" };
        return names;
    }

    const juce::StringArray& blockCategories()
    {
        static const juce::StringArray names { "MIDI Transformer", "MIDI Generator", "MIDI Monitor", "Macro", "Teleport",
                                               "MIDI Logic", "Audio", "Events", "Universal", "DSP", "Panel", "Core" };
        return names;
    }
}

const juce::StringArray& BlocksMenu::getTopLevelNames()
{
    static const juce::StringArray names { "Audio Inputs", "Audio Outputs", "MIDI Inputs", "MIDI Outputs",
                                           "MIDI Transformers", "MIDI Generators", "MIDI Monitors", "MIDI Logic",
                                           "Macros", "Teleports", "Core", "External" };
    return names;
}

void BlocksMenu::sortByName (juce::Array<juce::PluginDescription>& types)
{
    std::stable_sort (types.begin(), types.end(), [] (const juce::PluginDescription& a, const juce::PluginDescription& b)
    {
        return lessByCodePoint (a.name, b.name);
    });
}

void BlocksMenu::rebuild (const juce::Array<juce::PluginDescription>& blockTypes,
                          const juce::Array<juce::PluginDescription>& knownTypes, bool listDevices)
{
    types = blockTypes;
    sortByName (types);
    known = knownTypes;
    menus[0] = build (listDevices, false);
    menus[1] = build (listDevices, true);
}

juce::PopupMenu BlocksMenu::build (bool listDevices, bool insideMacro) const
{
    juce::PopupMenu menu;
    std::map<juce::String, juce::PopupMenu> byCategory;

    for (int i = 0; i < types.size(); ++i)
    {
        const auto& type = types.getReference (i);
        const bool isDevice = deviceCategories().contains (type.category);

        if (isDevice ? ! listDevices : ! blockCategories().contains (type.category))
            continue;

        // Macro port blocks only make sense inside a macro.
        const bool enabled = isDevice || ! isMacroPort (BlockRoles::of (type)) || insideMacro;
        byCategory[type.category].addItem (itemBase + i, type.name, enabled);
    }

    auto& core = byCategory["Core"];
    for (auto* nested : { "Audio", "DSP", "Universal", "Events", "Panel" })
        core.addSubMenu (nested, byCategory[nested]);

    menu.addSubMenu ("Audio Inputs", byCategory["Audio Input"]);
    menu.addSubMenu ("Audio Outputs", byCategory["Audio Output"]);
    menu.addSubMenu ("MIDI Inputs", byCategory["MIDI Input"]);
    menu.addSubMenu ("MIDI Outputs", byCategory["MIDI Output"]);
    menu.addSeparator();
    menu.addSubMenu ("MIDI Transformers", byCategory["MIDI Transformer"]);
    menu.addSubMenu ("MIDI Generators", byCategory["MIDI Generator"]);
    menu.addSubMenu ("MIDI Monitors", byCategory["MIDI Monitor"]);
    menu.addSubMenu ("MIDI Logic", byCategory["MIDI Logic"]);
    menu.addSubMenu ("Macros", byCategory["Macro"]);
    menu.addSubMenu ("Teleports", byCategory["Teleport"]);
    menu.addSubMenu ("Core", core);
    menu.addSeparator();

    // Hosted plug-ins by manufacturer; the known list's index counts every entry.
    std::vector<std::pair<juce::String, juce::PopupMenu>> makers;
    for (int j = 0; j < known.size(); ++j)
    {
        const auto& type = known.getReference (j);
        if (type.pluginFormatName == "Internal" || type.pluginFormatName == "I/O")
            continue;

        // A plug-in installed in two formats shows twice: the format tells the items apart.
        const auto maker = type.manufacturerName.trim().isNotEmpty() ? type.manufacturerName : getUnknownMakerName();
        auto found = std::find_if (makers.begin(), makers.end(), [&] (auto& m) { return m.first == maker; });
        if (found == makers.end())
        {
            makers.emplace_back (maker, juce::PopupMenu());
            found = std::prev (makers.end());
        }
        found->second.addItem (itemBase + types.size() + j, getExternalItemText (type));
    }

    std::stable_sort (makers.begin(), makers.end(), [] (auto& a, auto& b) { return lessByCodePoint (a.first, b.first); });

    juce::PopupMenu external;
    for (auto& [maker, items] : makers)
        external.addSubMenu (maker, items);
    menu.addSubMenu ("External", external);
    return menu;
}

juce::String BlocksMenu::getExternalItemText (const juce::PluginDescription& type)
{
    return type.pluginFormatName.isNotEmpty() ? type.name + " (" + type.pluginFormatName + ")" : type.name;
}

juce::PluginDescription BlocksMenu::describeItem (int itemId) const
{
    const auto r = (juce::int64) itemId - itemBase;
    const auto n = types.size();

    if (r < 0)
        return {};
    if (r < n)
        return types[(int) r];
    if (r - n < known.size())
        return known[(int) (r - n)];
    return {};
}

} // namespace deduvave

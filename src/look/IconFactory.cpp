#include "look/IconFactory.h"
#include "DeduvaveAssets.h"

namespace deduvave
{

namespace
{
    struct IconEntry
    {
        const char* key;
        const char* resource;   // binary-data name of the drawing
    };

    // One row per key; keys that show the same drawing name the same resource.
    const IconEntry iconTable[] =
    {
        { "MIDI Keyboard",           "icon_keyboard_svg" },
        { "MIDI Display",            "icon_display_svg" },
        { "MIDI Script",             "icon_script_svg" },
        { "Script",                  "icon_script_svg" },
        { "MIDI Input",              "icon_input_svg" },
        { "Audio Input",             "icon_input_svg" },
        { "MIDI Output",             "icon_output_svg" },
        { "Audio Output",            "icon_output_svg" },
        { "MIDI Notes Remap",        "icon_notes_remap_svg" },
        { "MIDI Merger 2x1",         "icon_merger_svg" },
        { "MIDI Merger 4x1",         "icon_merger_svg" },
        { "MIDI Merger 8x1",         "icon_merger_svg" },
        { "MIDI Splitter 1x2",       "icon_splitter_svg" },
        { "MIDI Splitter 1x4",       "icon_splitter_svg" },
        { "MIDI Splitter 1x8",       "icon_splitter_svg" },
        { "MIDI Filter",             "icon_filter_svg" },
        { "MIDI Clock",              "icon_clock_svg" },
        { "MIDI Transposer Up",      "icon_transpose_up_svg" },
        { "MIDI Transposer Down",    "icon_transpose_down_svg" },
        { "MIDI Expression",         "icon_expression_svg" },
        { "Expression",              "icon_expression_svg" },
        { "MIDI Random Generator",   "icon_random_svg" },
        { "MIDI Send Message",       "icon_send_message_svg" },
        { "MIDI SysEx Operator",     "icon_sysex_svg" },
        { "MIDI Velocity Amplifier", "icon_velocity_svg" },
        { "MIDI Ch Remap",           "icon_ch_remap_svg" },
        { "MIDI Ch Splitter",        "icon_ch_splitter_svg" },
        { "MIDI Delay",              "icon_delay_svg" },
        { "MIDI Player",             "icon_player_svg" },
        { "MIDI Transport",          "icon_transport_svg" },
        { "MIDI Monitor",            "icon_monitor_svg" },
        { "MIDI Curve",              "icon_curve_svg" },
        { "MIDI Controller",         "icon_controller_svg" },
        { "MIDI Zones",              "icon_zones_svg" },
        { "MIDI Notes Filter",       "icon_notes_filter_svg" },
        { "MIDI Ch Filter",          "icon_ch_filter_svg" },
        { "MIDI Map",                "icon_map_svg" },
        { "MIDI Program",            "icon_program_svg" },
        { "External",                "icon_plug_svg" },
        { "Plugins",                 "icon_plug_svg" },
        { "Blocks",                  "icon_blocks_svg" },
        { "Settings",                "icon_settings_svg" },
        { "Undo",                    "icon_undo_svg" },
        { "Redo",                    "icon_redo_svg" },
        { "Delete",                  "icon_delete_svg" },
        { "Switch 1->2",             "icon_switch_1_2_svg" },
        { "Switch 2->1",             "icon_switch_2_1_svg" },
        { "Auto Mixer 4m->1m",       "icon_mixer_svg" },
        { "Auto Mixer 4s->1s",       "icon_mixer_svg" },
        { "Auto Mixer 8m->1m",       "icon_mixer_svg" },
        { "Auto Mixer 8s->1s",       "icon_mixer_svg" },
        { "Auto Mixer 16m->1m",      "icon_mixer_svg" },
        { "Auto Mixer 16s->1s",      "icon_mixer_svg" },
        { "Macro Input (Audio)",     "icon_macro_input_svg" },
        { "Macro Input (Value)",     "icon_macro_input_svg" },
        { "Macro Input (MIDI)",      "icon_macro_input_svg" },
        { "Macro Output (Audio)",    "icon_macro_output_svg" },
        { "Macro Output (Value)",    "icon_macro_output_svg" },
        { "Macro Output (MIDI)",     "icon_macro_output_svg" },
        { "Macro",                   "icon_macro_svg" },
        { "Toggle macro",            "icon_macro_svg" },
        { "Gate",                    "icon_gate_svg" },
        { "Conditional Gate",        "icon_gate_svg" },
        { "MIDI Patchbay 4x4",       "icon_patchbay_svg" },
        { "MIDI Patchbay 8x8",       "icon_patchbay_svg" },
        { "MIDI Store\\Recall",      "icon_store_recall_svg" },
        { "Send",                    "icon_send_svg" },
        { "Receive",                 "icon_receive_svg" },
        { "Power",                   "icon_power_svg" },
        { "Engine",                  "icon_power_svg" },
        { "Edit",                    "icon_edit_svg" },
        { "Level up",                "icon_level_up_svg" },
        { "Copy",                    "icon_copy_svg" },
        { "Cut",                     "icon_cut_svg" },
        { "Paste",                   "icon_paste_svg" },
        { "Compact view",            "icon_compact_view_svg" },
        { "Compact view all",        "icon_compact_view_all_svg" },
        { "Show editor as a tab",    "icon_editor_tab_svg" },
        { "Show editor as a window", "icon_editor_window_svg" },
        { "Rename",                  "icon_rename_svg" },
        { "Add custom tab",          "icon_add_tab_svg" },
        { "Close current tab",       "icon_close_tab_svg" },
        { "Play",                    "icon_play_svg" },
        { "Stop",                    "icon_stop_svg" },
        { "Plus",                    "icon_plus_svg" },
        { "Minus",                   "icon_minus_svg" },
        { "Locked",                  "icon_locked_svg" },
        { "Unlocked",                "icon_unlocked_svg" },
        { "Internal",                "icon_internal_svg" },
        { "Effects",                 "icon_effects_svg" },
        { "Synths",                  "icon_synths_svg" },
        { "MIDI Panic",              "icon_panic_svg" },
        { "Import",                  "icon_import_svg" },
        { "Export",                  "icon_export_svg" },
    };

    juce::String loadResourceText (const char* resourceName)
    {
        int size = 0;

        if (auto* data = DeduvaveAssets::getNamedResource (resourceName, size); data != nullptr && size > 0)
            return juce::String::createStringFromData (data, size);

        return {};
    }
}

bool IconFactory::initialized = false;
juce::HashMap<juce::String, juce::String> IconFactory::binData (101);
std::unordered_map<juce::String, std::unique_ptr<juce::Drawable>> IconFactory::icons = []
{
    std::unordered_map<juce::String, std::unique_ptr<juce::Drawable>> m;
    m.max_load_factor (1.0f);
    return m;
}();

const juce::StringArray& IconFactory::getKeys()
{
    static const juce::StringArray keys = []
    {
        juce::StringArray k;
        for (auto& e : iconTable)
            k.add (e.key);
        return k;
    }();
    return keys;
}

juce::String IconFactory::getResourceName (const juce::String& key)
{
    for (auto& e : iconTable)
        if (key == e.key)
            return e.resource;

    return {};
}

void IconFactory::init()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (initialized)
        return;

    for (auto& e : iconTable)
        binData.set (e.key, loadResourceText (e.resource));

    // Set before parsing, so createIcon's own call of init returns at once.
    initialized = true;

    for (auto& e : iconTable)
        icons[e.key] = createIcon (e.key);
}

std::unique_ptr<juce::Drawable> IconFactory::createIcon (juce::String key)
{
    init();

    if (! binData.contains (key))
        return nullptr;

    const auto text = binData[key];
    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement (false);

    if (xml == nullptr)
        return nullptr;

    return juce::Drawable::createFromSVG (*xml);
}

juce::Path IconFactory::getPath (juce::String key)
{
    init();

    const auto it = icons.find (key);

    if (it == icons.end() || it->second == nullptr)
        return {};

    return it->second->getOutlineAsPath();
}

void IconFactory::release()
{
    JUCE_ASSERT_MESSAGE_THREAD
    initialized = false;
    icons.clear();
}

} // namespace deduvave

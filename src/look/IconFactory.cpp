/*
 * Turns a fixed table of names into SVG drawings, cached both as text and as parsed drawables. The
 * first init, called directly or through createIcon or getPath, copies the embedded text of each
 * row into `binData`, then parses each into `icons`. getPath reads the shared drawables, while
 * createIcon parses the text again so that its caller owns the result. getKeys and getResourceName
 * read the table alone and need no init. release drops the drawables and clears the flag, so the
 * next use fills both maps again.
 */
#include "look/IconFactory.h"
#include "DeduvaveAssets.h"

namespace deduvave
{

namespace
{
    // Keys must stay unique: with two rows for one key, getResourceName would return the first
    // row's resource, while the maps would keep the drawing of the last.
    struct IconEntry
    {
        const char* key;
        const char* resource;   // binary-data name of the drawing
    };

    // One row per key; keys that show the same drawing name the same resource. A block
    // type's drawing is keyed in lower case by what it shows, and the type names that key
    // itself (`typeIcon`, engine/types/BlockType.h).
    const IconEntry iconTable[] =
    {
        { "keyboard",               "icon_keyboard_svg" },
        { "display",                "icon_display_svg" },
        { "script",                 "icon_script_svg" },
        { "MIDI Input",             "icon_input_svg" },
        { "Audio Input",            "icon_input_svg" },
        { "MIDI Output",            "icon_output_svg" },
        { "Audio Output",           "icon_output_svg" },
        { "notes remap",            "icon_notes_remap_svg" },
        { "merger",                 "icon_merger_svg" },
        { "splitter",               "icon_splitter_svg" },
        { "filter",                 "icon_filter_svg" },
        { "clock",                  "icon_clock_svg" },
        { "transpose up",           "icon_transpose_up_svg" },
        { "transpose down",         "icon_transpose_down_svg" },
        { "expression",             "icon_expression_svg" },
        { "random",                 "icon_random_svg" },
        { "send message",           "icon_send_message_svg" },
        { "sysex",                  "icon_sysex_svg" },
        { "velocity",               "icon_velocity_svg" },
        { "channel remap",          "icon_ch_remap_svg" },
        { "channel splitter",       "icon_ch_splitter_svg" },
        { "delay",                  "icon_delay_svg" },
        { "player",                 "icon_player_svg" },
        { "transport",              "icon_transport_svg" },
        { "monitor",                "icon_monitor_svg" },
        { "curve",                  "icon_curve_svg" },
        { "controller",             "icon_controller_svg" },
        { "zones",                  "icon_zones_svg" },
        { "notes filter",           "icon_notes_filter_svg" },
        { "channel filter",         "icon_ch_filter_svg" },
        { "map",                    "icon_map_svg" },
        { "program",                "icon_program_svg" },
        { "External",               "icon_plug_svg" },
        { "Plugins",                "icon_plug_svg" },
        { "Blocks",                 "icon_blocks_svg" },
        { "Settings",               "icon_settings_svg" },
        { "Undo",                   "icon_undo_svg" },
        { "Redo",                   "icon_redo_svg" },
        { "Delete",                 "icon_delete_svg" },
        { "switch 1->2",            "icon_switch_1_2_svg" },
        { "switch 2->1",            "icon_switch_2_1_svg" },
        { "mixer",                  "icon_mixer_svg" },
        { "macro input",            "icon_macro_input_svg" },
        { "macro output",           "icon_macro_output_svg" },
        { "macro",                  "icon_macro_svg" },
        { "Toggle macro",           "icon_macro_svg" },
        { "gate",                   "icon_gate_svg" },
        { "patchbay",               "icon_patchbay_svg" },
        { "store and recall",       "icon_store_recall_svg" },
        { "send",                   "icon_send_svg" },
        { "receive",                "icon_receive_svg" },
        { "Power",                  "icon_power_svg" },
        { "Engine",                 "icon_power_svg" },
        { "Edit",                   "icon_edit_svg" },
        { "Level up",               "icon_level_up_svg" },
        { "Copy",                   "icon_copy_svg" },
        { "Cut",                    "icon_cut_svg" },
        { "Paste",                  "icon_paste_svg" },
        { "Compact view",           "icon_compact_view_svg" },
        { "Compact view all",       "icon_compact_view_all_svg" },
        { "Show editor as a tab",   "icon_editor_tab_svg" },
        { "Show editor as a window","icon_editor_window_svg" },
        { "Rename",                 "icon_rename_svg" },
        { "Add custom tab",         "icon_add_tab_svg" },
        { "Close current tab",      "icon_close_tab_svg" },
        { "Play",                   "icon_play_svg" },
        { "Stop",                   "icon_stop_svg" },
        { "Plus",                   "icon_plus_svg" },
        { "Minus",                  "icon_minus_svg" },
        { "Locked",                 "icon_locked_svg" },
        { "Unlocked",               "icon_unlocked_svg" },
        { "Internal",               "icon_internal_svg" },
        { "Effects",                "icon_effects_svg" },
        { "Synths",                 "icon_synths_svg" },
        { "MIDI Panic",             "icon_panic_svg" },
        { "Import",                 "icon_import_svg" },
        { "Export",                 "icon_export_svg" },
    };

    // A name with no resource behind it, or one with no bytes, gives an empty string; createIcon
    // then finds no XML in it and returns null.
    juce::String loadResourceText (const char* resourceName)
    {
        int size = 0;

        if (auto* data = DeduvaveAssets::getNamedResource (resourceName, size); data != nullptr && size > 0)
            return juce::String::createStringFromData (data, size);

        return {};
    }
}

// Tells init whether the maps are filled: set there between loading and parsing, cleared by
// release.
bool IconFactory::initialized = false;
// 101 is the number of hash slots to start with, not a limit on the rows.
juce::HashMap<juce::String, juce::String> IconFactory::binData (101);
std::unordered_map<juce::String, std::unique_ptr<juce::Drawable>> IconFactory::icons = []
{
    std::unordered_map<juce::String, std::unique_ptr<juce::Drawable>> m;
    m.max_load_factor (1.0f);
    return m;
}();

const juce::StringArray& IconFactory::getKeys()
{
    // Built on the first call and kept, so the returned reference stays good between calls, also
    // across release.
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
    // Compares with the table itself, so the case must match: "Undo" finds its row, "undo" does
    // not.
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

    // All texts go in before any parsing, because createIcon looks its key up here. After a
    // release this pass runs again and overwrites each text with the same one.
    for (auto& e : iconTable)
        binData.set (e.key, loadResourceText (e.resource));

    // Set before parsing, so createIcon's own call of init returns at once.
    initialized = true;

    // Rows that share a drawing still get a drawable each: "MIDI Input" and "Audio Input" parse
    // the same text twice. A drawing that fails to parse leaves a null pointer under its key.
    for (auto& e : iconTable)
        icons[e.key] = createIcon (e.key);
}

// The first call from outside fills the whole table, then parses the wanted drawing once more,
// since the cached drawable stays with `icons`.
std::unique_ptr<juce::Drawable> IconFactory::createIcon (juce::String key)
{
    init();

    // Asking first keeps an unknown key out of the lookup and the parser.
    if (! binData.contains (key))
        return nullptr;

    const auto text = binData[key];
    juce::XmlDocument document (text);
    // False asks for the whole document; true would read only the outer tag, without the shapes
    // inside it.
    auto xml = document.getDocumentElement (false);

    if (xml == nullptr)
        return nullptr;

    // This too can be null, when the root element is not an SVG one, so callers must test the
    // result even for a key in the table.
    return juce::Drawable::createFromSVG (*xml);
}

juce::Path IconFactory::getPath (juce::String key)
{
    init();

    // find, unlike operator[], adds no empty entry for an unknown key.
    const auto it = icons.find (key);

    // The second test covers a known key whose drawing did not parse.
    if (it == icons.end() || it->second == nullptr)
        return {};

    return it->second->getOutlineAsPath();
}

void IconFactory::release()
{
    JUCE_ASSERT_MESSAGE_THREAD
    initialized = false;
    // Destroys the drawables now; left in the map, they would go only with the static objects,
    // after main has returned. Pointers taken from `icons` are dead from here on.
    icons.clear();
}

} // namespace deduvave

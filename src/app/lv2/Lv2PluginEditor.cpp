/*
 * Embeds a plug-in's own X11 interface in an editor window, or falls back to a generic editor when
 * none can be opened. create finds a UI and open gathers what it needs, but the UI itself is made
 * later by the timer, once the window is showing. Later ticks pass port values and messages to the
 * UI and let it idle, while write carries the UI's changes back to the plug-in. lastSent links the
 * two directions by remembering, per port, the value the UI already knows.
 */
#include "app/lv2/Lv2PluginEditor.h"
#include "app/lv2/Lv2PluginInstance.h"
#include "app/lv2/Lv2World.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <cmath>

namespace deduvave
{

namespace
{
    constexpr const char* hostUiType = LV2_UI__X11UI;

    juce::String pathOf (const LilvNode* uri)
    {
        if (uri == nullptr)
            return {};

        // The path is null for a URI that names no file; otherwise lilv allocates it, and it has
        // to be freed after the copy.
        auto* path = lilv_file_uri_parse (lilv_node_as_uri (uri), nullptr);
        const auto result = path != nullptr ? juce::String::fromUTF8 (path) : juce::String();
        lilv_free (path);
        return result;
    }
}

// Takes the first UI that suil can embed as X11, not the best rated one. The result and *uiType
// point into uis, which is handed back even when nothing was found, so the caller frees it in both
// cases.
const LilvUI* Lv2PluginEditor::findUi (Lv2PluginInstance& instance, LilvUIs*& uis, const LilvNode** uiType, juce::String& why)
{
    auto& world = Lv2World::get();
    const Lv2World::Lock l (world.lock());
    uis = lilv_plugin_get_uis (instance.getLilvPlugin());

    if (uis == nullptr || lilv_uis_size (uis) == 0)
    {
        why = "it has no editor of its own";
        return nullptr;
    }

    const LilvUI* found = nullptr;

    LILV_FOREACH (uis, i, uis)
    {
        const auto* candidate = lilv_uis_get (uis, i);
        const LilvNode* type = nullptr;

        if (lilv_ui_is_supported (candidate, suil_ui_supported, world.uri (hostUiType), &type) > 0)
        {
            found = candidate;
            *uiType = type;
            break;
        }
    }

    if (found == nullptr)
        why = "its editor needs a toolkit (GTK or Qt) this host cannot embed";

    return found;
}

// Empty when a UI was found; the same search as in create, with the result thrown away.
juce::String Lv2PluginEditor::whyNoOwnUi (Lv2PluginInstance& instance)
{
    juce::String why;
    const LilvNode* type = nullptr;
    LilvUIs* uis = nullptr;
    findUi (instance, uis, &type, why);
    lilv_uis_free (uis);
    return why;
}

juce::AudioProcessorEditor* Lv2PluginEditor::create (Lv2PluginInstance& instance)
{
    juce::String why;
    const LilvNode* type = nullptr;
    LilvUIs* uis = nullptr;
    std::unique_ptr<Lv2PluginEditor> editor;

    // The UIs (and their type nodes) belong to the collection: it lives until the UI is open.
    if (const auto* ui = findUi (instance, uis, &type, why))
    {
        editor.reset (new Lv2PluginEditor (instance));
        // A failed open may already have switched on listening and the timer; destroying the
        // editor undoes both.
        if (! editor->open (ui, type))
            editor.reset();
    }

    lilv_uis_free (uis);

    if (editor != nullptr)
        return editor.release();

    return new juce::GenericAudioProcessorEditor (instance);
}

Lv2PluginEditor::Lv2PluginEditor (Lv2PluginInstance& instance)
    : juce::AudioProcessorEditor (instance), plugin (instance)
{
    addAndMakeVisible (embedded);
    // A size to start with: timerCallback makes no UI while either side is 0.
    setSize (400, 300);
}

bool Lv2PluginEditor::open (const LilvUI* lilvUi, const LilvNode* uiType)
{
    auto& world = Lv2World::get();
    juce::String pluginUri, uiUri, typeUri, bundle, binary;
    {
        const Lv2World::Lock l (world.lock());
        pluginUri = plugin.getUri();
        uiUri = juce::String::fromUTF8 (lilv_node_as_uri (lilv_ui_get_uri (lilvUi)));
        typeUri = juce::String::fromUTF8 (lilv_node_as_uri (uiType));
        bundle = pathOf (lilv_ui_get_bundle_uri (lilvUi));
        binary = pathOf (lilv_ui_get_binary_uri (lilvUi));
    }

    if (bundle.isEmpty() || binary.isEmpty())
        return false;

    const auto* lilvInstance = plugin.getLilvInstance();
    if (lilvInstance == nullptr)
        return false;

    dataAccess.data_access = lilv_instance_get_descriptor (lilvInstance)->extension_data;
    const auto parent = (uintptr_t) embedded.getHostWindowID();

    for (const auto* const* f = plugin.getFeatures(); *f != nullptr; ++f)
        features.push_back (**f);

    features.push_back ({ LV2_UI__parent, reinterpret_cast<void*> (parent) });
    features.push_back ({ LV2_UI__resize, &resizeData });
    features.push_back ({ LV2_UI__portMap, &portMapData });
    features.push_back ({ LV2_UI__idleInterface, nullptr });
    features.push_back ({ LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (lilvInstance) });
    features.push_back ({ LV2_DATA_ACCESS_URI, &dataAccess });

    // Pointers are taken only after the last push_back, as a growing vector moves its elements.
    // The list ends with a null, as LV2 requires.
    for (auto& f : features)
        featureList.push_back (&f);
    featureList.push_back (nullptr);

    host = suil_host_new (write, index, nullptr, nullptr);
    // Copies, because create frees the UI collection before makeUi runs. makeUi picks them by
    // position, from 0, the plug-in's URI, to 4, the binary's path.
    const juce::String strings[] { pluginUri, uiUri, typeUri, bundle, binary };
    std::copy (std::begin (strings), std::end (strings), std::begin (uiStrings));

    // The UI is made once its window is on screen with a size: a UI that draws with OpenGL
    // into a window that has none yet corrupts the software renderer's memory.
    plugin.setEditorListening (true);
    startTimerHz (30);
    return host != nullptr;
}

bool Lv2PluginEditor::makeUi()
{
    // A UI library stays loaded once opened, with what it loaded: toolkits such as glib and
    // pango register types that cannot be unloaded, and the next UI would find them dangling.
    if (dlopen (uiStrings[4].toRawUTF8(), RTLD_NOW | RTLD_NODELETE) == nullptr)
        return false;

    ui = suil_instance_new (host, this, hostUiType, uiStrings[0].toRawUTF8(), uiStrings[1].toRawUTF8(), uiStrings[2].toRawUTF8(),
                            uiStrings[3].toRawUTF8(), uiStrings[4].toRawUTF8(), featureList.data());

    if (ui == nullptr)
        return false;

    // Null when the UI offers no idle interface; timerCallback then skips idling.
    idle = static_cast<const LV2UI_Idle_Interface*> (suil_instance_extension_data (ui, LV2_UI__idleInterface));
    // A new UI knows no values yet, so all go out whatever lastSent says.
    sendPortValues (true);
    return true;
}

Lv2PluginEditor::~Lv2PluginEditor()
{
    // No tick may reach the UI while it is being freed.
    stopTimer();
    plugin.setEditorListening (false);

    // The UI goes first: it may still hold the window and the instance.
    if (ui != nullptr)
        suil_instance_free (ui);
    if (host != nullptr)
        suil_host_free (host);

    embedded.removeClient();
}

void Lv2PluginEditor::resized()
{
    embedded.setBounds (getLocalBounds());
}

void Lv2PluginEditor::timerCallback()
{
    if (ui == nullptr)
    {
        if (uiFailed || ! isShowing() || getWidth() <= 0 || getHeight() <= 0)
            return;

        // A failed attempt is not repeated on the next tick.
        uiFailed = ! makeUi();
        return;
    }

    sendPortValues (false);

    // A UI draws and answers its window in idle, which needs that window on screen.
    if (idle != nullptr && idle->idle != nullptr && isShowing() && ! idling)
    {
        // Should idle run the message loop, this timer can fire inside it; the flag stops a second
        // idle call from nesting in the first.
        idling = true;
        if (idle->idle (suil_instance_get_handle (ui)) != 0)
            idle = nullptr;   // the UI asked to close: it gets no more calls
        idling = false;
    }
}

void Lv2PluginEditor::sendPortValues (bool all)
{
    plugin.forEachEditorMessage (
        [this] (juce::uint32 port, juce::uint32 size, juce::uint32 type, const void* body)
        {
            suil_instance_port_event (ui, port, size, type, body);
        },
        [this, all] (juce::uint32 port, float value)
        {
            // NaN marks a port not sent yet. It equals nothing, so the negated == below lets the
            // first value through: port 5 on an empty list makes six entries, and each port's
            // value goes out when it first comes by.
            if (lastSent.size() <= port)
                lastSent.resize (port + 1, std::nanf (""));

            if (all || ! (lastSent[port] == value))
            {
                lastSent[port] = value;
                suil_instance_port_event (ui, port, sizeof (float), 0, &value);
            }
        });
}

void Lv2PluginEditor::write (SuilController controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    auto& self = *static_cast<Lv2PluginEditor*> (controller);
    self.plugin.writeFromEditor (port, size, protocol, buffer);

    // The UI knows what it wrote: it does not hear it back.
    if (protocol == 0 && size == sizeof (float))
    {
        if (self.lastSent.size() <= port)
            self.lastSent.resize (port + 1, std::nanf (""));
        // If the UI writes 2.4 and the port then reports 2, the next tick sends 2, since it
        // differs from what is noted here; a port that keeps 2.4 sends nothing.
        std::memcpy (&self.lastSent[port], buffer, sizeof (float));
    }
}

uint32_t Lv2PluginEditor::index (SuilController controller, const char* symbol)
{
    return static_cast<Lv2PluginEditor*> (controller)->plugin.getPortIndex (symbol);
}

int Lv2PluginEditor::resizeUi (LV2UI_Feature_Handle handle, int width, int height)
{
    // Non-zero tells the UI that the size was refused.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return 1;

    auto* self = static_cast<Lv2PluginEditor*> (handle);
    // The editor may be deleted before the message is handled.
    juce::Component::SafePointer<Lv2PluginEditor> safe (self);

    // UIs ask from inside their own calls: resize once those are over.
    juce::MessageManager::callAsync ([safe, width, height]
    {
        if (safe != nullptr)
            safe->setSize (width, height);
    });

    return 0;
}

} // namespace deduvave

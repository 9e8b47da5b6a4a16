#include "app/ScriptHostControls.h"

#include "app/MainHostWindow.h"
#include "app/ScriptHostRequests.h"
#include "scripting/lua/ScriptHandOver.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"

#include <optional>

namespace deduvave
{
namespace
{
    using Window = MainHostWindow;
    using Requests = ScriptHostRequests;
    using Request = ScriptHostRequests::Request;
    using Kind = ScriptHostRequests::Kind;

    juce::String textOf (const char* text)   { return text != nullptr ? juce::String::fromUTF8 (text) : juce::String(); }

    /** Asks no lock, as the MessageManager would. */
    bool onMessageThread() noexcept          { return ScriptHandOver::isMessageThread(); }

    /** Runs the work later on the message thread, unless the window (or its project) is gone by then. */
    void post (Window* window, std::function<void (Window&)> work)
    {
        juce::MessageManager::callAsync ([weak = juce::WeakReference<Window> (window), work = std::move (work)]
        {
            if (auto* w = weak.get(); w != nullptr && w->getDocument() != nullptr && ! w->isQuitting())
                work (*w);
        });
    }

    /** At once, while the window has its project. Message thread. */
    void now (Window* window, const std::function<void (Window&)>& work)
    {
        if (window->getDocument() != nullptr && ! window->isQuitting())
            work (*window);
    }

    /** Off the message thread: the call as a fixed record, for the message thread's next frame. */
    void handOver (Window* window, Request& request) noexcept
    {
        request.window = window;
        Requests::get().push (request);
    }

    /** A text into a record; a text too long is refused whole (and the call with it). */
    template <std::size_t size>
    bool takeText (char (&into)[size], const char* text) noexcept
    {
        if (Requests::copyText (into, text))
            return true;
        Requests::get().refuseForText();
        return false;
    }

    /** A block's pin by its place in the canvas's pin list: the channel, or none. */
    std::optional<int> channelOfPin (StructurePanel& canvas, std::uint32_t nodeId, std::int32_t pin)
    {
        for (auto* block : canvas.getBlocks())
        {
            if (block->getNodeId().uid != nodeId)
                continue;
            const auto& pins = block->getPins();
            if (! juce::isPositiveAndBelow (pin, pins.size()))
                return std::nullopt;
            return pins[pin]->pin.channelIndex;
        }
        return std::nullopt;
    }

    std::optional<GraphConnection> resolveWire (Window& window, std::uint32_t sourceNode, std::int32_t sourcePin,
                                                std::uint32_t destNode, std::int32_t destPin)
    {
        auto* canvas = window.getCanvas();
        if (canvas == nullptr)
            return std::nullopt;
        const auto source = channelOfPin (*canvas, sourceNode, sourcePin);
        const auto dest = channelOfPin (*canvas, destNode, destPin);
        if (! source.has_value() || ! dest.has_value())
            return std::nullopt;
        return GraphConnection ({ NodeID (sourceNode), *source }, { NodeID (destNode), *dest });
    }

    void refreshTitleBar (Window& window)
    {
        if (auto* workspace = window.getWorkspace())
            workspace->getTitleBar().changeListenerCallback (nullptr);
    }

    //==============================================================================
    // What each control does on the message thread: at the call, or at the pick-up of its record.
    void addBlockSomewhere (Window& w, const juce::String& typeName)
    {
        auto& random = juce::Random::getSystemRandom();
        const auto u = random.nextDouble();
        const auto v = random.nextDouble();
        w.createPlugin (typeName, { juce::roundToInt (w.getWidth() * (0.3 + 0.6 * u)),
                                    juce::roundToInt (w.getHeight() * (0.3 + 0.6 * v)) });
    }

    void deleteBlockNow (Window& w, std::uint32_t nodeId)
    {
        // As the canvas deletes a block: one undo step, its editor tabs closed first.
        if (auto* canvas = w.getCanvas())
            canvas->getEdits().deleteBlocks ({ NodeID (nodeId) });
    }

    void deleteSelectedNow (Window& w)
    {
        if (auto* canvas = w.getCanvas())
            canvas->deletePluginsAction();
    }

    void addRoutingNow (Window& w, std::uint32_t sourceNode, std::int32_t sourcePin, std::uint32_t destNode, std::int32_t destPin)
    {
        auto wire = resolveWire (w, sourceNode, sourcePin, destNode, destPin);
        if (! wire.has_value())
            return;
        auto& random = juce::Random::getSystemRandom();
        const auto red = (juce::uint8) random.nextInt (256);
        const auto green = (juce::uint8) random.nextInt (256);
        const auto blue = (juce::uint8) random.nextInt (256);
        wire->colour = juce::Colour (red, green, blue).getARGB();
        wire->tension = -200;
        w.getCanvas()->addConnectionAction (*wire);
    }

    void removeRoutingNow (Window& w, std::uint32_t sourceNode, std::int32_t sourcePin, std::uint32_t destNode, std::int32_t destPin)
    {
        if (auto wire = resolveWire (w, sourceNode, sourcePin, destNode, destPin))
            w.getCanvas()->deleteConnectionAction (*wire);
    }

    void setPropertyNow (Window& w, std::uint32_t nodeId, const juce::String& key, const juce::String& text)
    {
        if (auto* node = w.getDocument()->getGraph().getNodeForId (NodeID (nodeId)))
            node->setProperty (key, text, true);
    }

    void invokeNow (Window& w, std::int32_t commandId)
    {
        juce::ApplicationCommandTarget::InvocationInfo info (commandId);
        info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::direct;
        w.getCommandManager().invoke (info, true);
    }

    /** The preset at that index (from 0). */
    void loadPresetNow (Window& w, int index)
    {
        auto* workspace = w.getWorkspace();
        if (workspace != nullptr && juce::isPositiveAndBelow (index, w.getDocument()->presets.elements.size()))
            workspace->getPresetRecall().loadPreset (index);
    }

    void loadPresetNamedNow (Window& w, const juce::String& wanted)
    {
        const auto& presets = w.getDocument()->presets.elements;
        for (int i = 0; i < presets.size(); ++i)
            if (presets[i]->name == wanted)
                return loadPresetNow (w, i);
    }

    void showEditorNow (Window& w, std::uint32_t nodeId, bool asTab)
    {
        if (auto* canvas = w.getCanvas())
            if (auto* block = canvas->findBlock (NodeID (nodeId)))
                block->showEditor (! asTab, true);
    }

    void setBpmNow (Window& w, double tempo)
    {
        w.getDocument()->properties.set ("bpm", tempo);
        refreshTitleBar (w);
    }

    void changeTransport (FullAudioProcessorPlayer& player, Kind change)
    {
        if (change == Kind::transportStart || change == Kind::transportStop || change == Kind::transportPause)
            player.transportPlay (change == Kind::transportStart);
        if (change == Kind::transportStop || change == Kind::transportRewind)
            player.transportRewind();
    }

    /** A transport change: at once on the message thread, the title bar following; from elsewhere handed over. */
    void transport (Window* window, Kind change) noexcept
    {
        if (window == nullptr)
            return;
        if (! onMessageThread())
        {
            Request request { change };
            return handOver (window, request);
        }
        if (window->getDocument() == nullptr)
            return;
        changeTransport (window->getDocument()->getPlayer(), change);
        now (window, refreshTitleBar);
    }

    /** A record taken from the queue, its window alive and not quitting. Message thread. */
    void apply (Window& w, const Request& r)
    {
        switch (r.kind)
        {
            case Kind::addBlock:            addBlockSomewhere (w, textOf (r.name)); break;
            case Kind::addBlockAt:          w.createPlugin (textOf (r.name), { r.first, r.second }); break;
            case Kind::deleteBlock:         deleteBlockNow (w, r.node); break;
            case Kind::deleteSelected:      deleteSelectedNow (w); break;
            case Kind::addRouting:          addRoutingNow (w, r.node, r.first, r.otherNode, r.second); break;
            case Kind::removeRouting:       removeRoutingNow (w, r.node, r.first, r.otherNode, r.second); break;
            case Kind::setProperty:         setPropertyNow (w, r.node, textOf (r.name), textOf (r.value)); break;
            case Kind::invokeMenuCommand:   invokeNow (w, r.first); break;
            case Kind::loadPresetByIndex:   loadPresetNow (w, r.first); break;
            case Kind::loadPresetByName:    loadPresetNamedNow (w, textOf (r.name)); break;
            case Kind::showEditor:          showEditorNow (w, r.node, r.flag); break;
            case Kind::setBpm:              setBpmNow (w, r.number); break;
            case Kind::transportStart:
            case Kind::transportStop:
            case Kind::transportPause:
            case Kind::transportRewind:
                changeTransport (w.getDocument()->getPlayer(), r.kind);
                refreshTitleBar (w);
                break;
        }
    }
}

void ScriptHostControls::keepLinked (MainHostWindow& window)
{
    static void* volatile anchor = nullptr;
    anchor = reinterpret_cast<void*> (&add_block);
    (void) anchor;
    ScriptHostRequests::get().install (&apply, window);
}

} // namespace deduvave

// The exported functions: C linkage, so these definitions are the ones declared in the header.
// Off the message thread each builds a fixed record and hands it over: no allocation, no lock,
// nothing read through the window.
namespace deduvave
{
extern "C"
{

void add_block (MainHostWindow* window, const char* typeName)
{
    if (window == nullptr)
        return;
    if (onMessageThread())
        return addBlockSomewhere (*window, textOf (typeName));
    // Placed at the pick-up, where the window's size may be read.
    Request request { Kind::addBlock };
    if (takeText (request.name, typeName))
        handOver (window, request);
}

void add_block_xy (MainHostWindow* window, const char* typeName, std::int32_t x, std::int32_t y)
{
    if (window == nullptr)
        return;
    if (onMessageThread())
        return window->createPlugin (textOf (typeName), { x, y });
    Request request { Kind::addBlockAt };
    request.first = x;
    request.second = y;
    if (takeText (request.name, typeName))
        handOver (window, request);
}

void delete_block (MainHostWindow* window, std::uint32_t nodeId)
{
    if (window == nullptr)
        return;
    if (onMessageThread())
        return post (window, [nodeId] (MainHostWindow& w) { deleteBlockNow (w, nodeId); });
    Request request { Kind::deleteBlock };
    request.node = nodeId;
    handOver (window, request);
}

void delete_selected (MainHostWindow* window)
{
    if (window == nullptr)
        return;
    if (onMessageThread())
        return post (window, deleteSelectedNow);
    Request request { Kind::deleteSelected };
    handOver (window, request);
}

void add_routing (MainHostWindow* window, std::uint32_t sourceNode, std::int32_t sourcePin, std::uint32_t destNode, std::int32_t destPin)
{
    if (window == nullptr)
        return;
    if (onMessageThread())
        return now (window, [=] (MainHostWindow& w) { addRoutingNow (w, sourceNode, sourcePin, destNode, destPin); });
    Request request { Kind::addRouting };
    request.node = sourceNode;
    request.otherNode = destNode;
    request.first = sourcePin;
    request.second = destPin;
    handOver (window, request);
}

void remove_routing (MainHostWindow* window, std::uint32_t sourceNode, std::int32_t sourcePin, std::uint32_t destNode, std::int32_t destPin)
{
    if (window == nullptr)
        return;
    if (onMessageThread())
        return now (window, [=] (MainHostWindow& w) { removeRoutingNow (w, sourceNode, sourcePin, destNode, destPin); });
    Request request { Kind::removeRouting };
    request.node = sourceNode;
    request.otherNode = destNode;
    request.first = sourcePin;
    request.second = destPin;
    handOver (window, request);
}

namespace
{
    // The text of get_block_property's last call stays readable until the next call (message
    // thread only). Made at load, not at the first call: a function's static registers its
    // destructor when first reached, which may allocate, and a script reaches it on the audio
    // thread too (where it answers "").
    std::string lastResult;
}

const char* get_block_property (MainHostWindow* window, std::uint32_t nodeId, const char* name)
{
    if (window == nullptr || ! onMessageThread() || window->getDocument() == nullptr)
        return "";
    lastResult.clear();
    if (auto* node = window->getDocument()->getGraph().getNodeForId (NodeID (nodeId)))
        lastResult = node->getProperty (textOf (name), {}).toString().toStdString();
    return lastResult.c_str();
}

void set_block_property (MainHostWindow* window, std::uint32_t nodeId, const char* name, const char* value)
{
    if (window == nullptr)
        return;
    if (onMessageThread())
        return post (window, [nodeId, key = textOf (name), text = textOf (value)] (MainHostWindow& w) { setPropertyNow (w, nodeId, key, text); });
    Request request { Kind::setProperty };
    request.node = nodeId;
    if (takeText (request.name, name) && takeText (request.value, value))
        handOver (window, request);
}

double get_var (...)   { return 0.0; }
void set_var (...)     {}

void invoke_menu_cmd (MainHostWindow* window, std::int32_t commandId)
{
    if (window == nullptr)
        return;
    if (onMessageThread())
        return post (window, [commandId] (MainHostWindow& w) { invokeNow (w, commandId); });
    Request request { Kind::invokeMenuCommand };
    request.first = commandId;
    handOver (window, request);
}

void load_preset_by_index (MainHostWindow* window, std::int32_t index)
{
    // The recall rebuilds the graph, which may delete the calling script's own block: it comes
    // after the script's call has returned.
    if (window == nullptr || index < 1)
        return;
    if (onMessageThread())
        return post (window, [index] (MainHostWindow& w) { loadPresetNow (w, index - 1); });
    Request request { Kind::loadPresetByIndex };
    request.first = index - 1;
    handOver (window, request);
}

void load_preset_by_name (MainHostWindow* window, const char* name)
{
    if (window == nullptr)
        return;
    if (onMessageThread())
        return post (window, [wanted = textOf (name)] (MainHostWindow& w) { loadPresetNamedNow (w, wanted); });
    Request request { Kind::loadPresetByName };
    if (takeText (request.name, name))
        handOver (window, request);
}

void show_editor (MainHostWindow* window, std::uint32_t nodeId, bool asTab)
{
    if (window == nullptr)
        return;
    if (onMessageThread())
        return now (window, [nodeId, asTab] (MainHostWindow& w) { showEditorNow (w, nodeId, asTab); });
    Request request { Kind::showEditor };
    request.node = nodeId;
    request.flag = asTab;
    handOver (window, request);
}

void set_bpm (MainHostWindow* window, double bpm)
{
    // The tempo the transport bar accepts; a script's NaN or 0 would stop the clock.
    if (window == nullptr || ! std::isfinite (bpm))
        return;
    const auto tempo = juce::jlimit (1.0, 400.0, bpm);
    if (onMessageThread())
        return now (window, [tempo] (MainHostWindow& w) { setBpmNow (w, tempo); });
    Request request { Kind::setBpm };
    request.number = tempo;
    handOver (window, request);
}

void transport_start (MainHostWindow* window)    { transport (window, Kind::transportStart); }
void transport_stop (MainHostWindow* window)     { transport (window, Kind::transportStop); }
void transport_pause (MainHostWindow* window)    { transport (window, Kind::transportPause); }
void transport_rewind (MainHostWindow* window)   { transport (window, Kind::transportRewind); }

} // extern "C"
} // namespace deduvave

#include "app/ScriptHostControls.h"

#include "app/MainHostWindow.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"

#include <optional>

namespace deduvave
{
namespace
{
    using Window = MainHostWindow;

    juce::String textOf (const char* text)   { return text != nullptr ? juce::String::fromUTF8 (text) : juce::String(); }

    bool onMessageThread()                   { return juce::MessageManager::existsAndIsCurrentThread(); }

    /** Runs the work later on the message thread, unless the window (or its project) is gone by then. */
    void post (Window* window, std::function<void (Window&)> work)
    {
        juce::MessageManager::callAsync ([weak = juce::WeakReference<Window> (window), work = std::move (work)]
        {
            if (auto* w = weak.get(); w != nullptr && w->getDocument() != nullptr && ! w->isQuitting())
                work (*w);
        });
    }

    /** At once on the message thread, else posted. */
    void onMessageThreadOf (Window* window, std::function<void (Window&)> work)
    {
        if (onMessageThread())
        {
            if (window->getDocument() != nullptr && ! window->isQuitting())
                work (*window);
        }
        else
        {
            post (window, std::move (work));
        }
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
        return GraphConnection ({ GraphNodeID (sourceNode), *source }, { GraphNodeID (destNode), *dest });
    }

    void refreshTitleBar (Window& window)
    {
        if (auto* workspace = window.getWorkspace())
            workspace->getTitleBar().changeListenerCallback (nullptr);
    }

    /** A transport change: the player takes it from any thread; the title bar follows on the message thread. */
    void transport (Window* window, std::function<void (FullAudioProcessorPlayer&)> change)
    {
        if (window == nullptr || window->getDocument() == nullptr)
            return;
        change (window->getDocument()->getPlayer());
        onMessageThreadOf (window, refreshTitleBar);
    }

    /** The preset at that index (from 0) is recalled after the calling script has returned: the
        recall rebuilds the graph, which may delete the script's own block. */
    void postPresetLoad (Window* window, int index)
    {
        post (window, [index] (Window& w)
        {
            auto* workspace = w.getWorkspace();
            if (workspace != nullptr && juce::isPositiveAndBelow (index, w.getDocument()->presets.elements.size()))
                workspace->getPresetRecall().loadPreset (index);
        });
    }
}

void ScriptHostControls::keepLinked() noexcept
{
    static void* volatile anchor = nullptr;
    anchor = reinterpret_cast<void*> (&add_block);
    (void) anchor;
}

} // namespace deduvave

// The exported functions: C linkage, so these definitions are the ones declared in the header.
namespace deduvave
{
extern "C"
{

void add_block (MainHostWindow* window, const char* typeName)
{
    if (window == nullptr)
        return;
    auto& random = juce::Random::getSystemRandom();
    const auto u = random.nextDouble();
    const auto v = random.nextDouble();
    add_block_xy (window, typeName, juce::roundToInt (window->getWidth() * (0.3 + 0.6 * u)),
                  juce::roundToInt (window->getHeight() * (0.3 + 0.6 * v)));
}

void add_block_xy (MainHostWindow* window, const char* typeName, std::int32_t x, std::int32_t y)
{
    if (window != nullptr)
        window->createPlugin (textOf (typeName), { x, y });
}

void delete_block (MainHostWindow* window, std::uint32_t nodeId)
{
    if (window != nullptr)
        post (window, [nodeId] (MainHostWindow& w)
        {
            // As the canvas deletes a block: one undo step, its editor tabs closed first.
            if (auto* canvas = w.getCanvas())
                canvas->getEdits().deleteBlocks ({ GraphNodeID (nodeId) });
        });
}

void delete_selected (MainHostWindow* window)
{
    if (window != nullptr)
        post (window, [] (MainHostWindow& w)
        {
            if (auto* canvas = w.getCanvas())
                canvas->deletePluginsAction();
        });
}

void add_routing (MainHostWindow* window, std::uint32_t sourceNode, std::int32_t sourcePin, std::uint32_t destNode, std::int32_t destPin)
{
    if (window == nullptr)
        return;
    onMessageThreadOf (window, [=] (MainHostWindow& w)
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
    });
}

void remove_routing (MainHostWindow* window, std::uint32_t sourceNode, std::int32_t sourcePin, std::uint32_t destNode, std::int32_t destPin)
{
    if (window == nullptr)
        return;
    onMessageThreadOf (window, [=] (MainHostWindow& w)
    {
        if (auto wire = resolveWire (w, sourceNode, sourcePin, destNode, destPin))
            w.getCanvas()->deleteConnectionAction (*wire);
    });
}

const char* get_block_property (MainHostWindow* window, std::uint32_t nodeId, const char* name)
{
    // The text of the last call stays readable until the next call (message thread only).
    static std::string lastResult;
    if (window == nullptr || ! onMessageThread() || window->getDocument() == nullptr)
        return "";
    lastResult.clear();
    if (auto* node = window->getDocument()->getGraph().getNodeForId (GraphNodeID (nodeId)))
        lastResult = node->getProperty (textOf (name), {}).toString().toStdString();
    return lastResult.c_str();
}

void set_block_property (MainHostWindow* window, std::uint32_t nodeId, const char* name, const char* value)
{
    if (window == nullptr)
        return;
    post (window, [nodeId, key = textOf (name), text = textOf (value)] (MainHostWindow& w)
    {
        if (auto* node = w.getDocument()->getGraph().getNodeForId (GraphNodeID (nodeId)))
            node->setProperty (key, text, true);
    });
}

double get_var (...)   { return 0.0; }
void set_var (...)     {}

void invoke_menu_cmd (MainHostWindow* window, std::int32_t commandId)
{
    if (window == nullptr)
        return;
    post (window, [commandId] (MainHostWindow& w)
    {
        juce::ApplicationCommandTarget::InvocationInfo info (commandId);
        info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::direct;
        w.getCommandManager().invoke (info, true);
    });
}

void load_preset_by_index (MainHostWindow* window, std::int32_t index)
{
    if (window != nullptr && index >= 1)
        postPresetLoad (window, index - 1);
}

void load_preset_by_name (MainHostWindow* window, const char* name)
{
    if (window == nullptr)
        return;
    post (window, [wanted = textOf (name)] (MainHostWindow& w)
    {
        const auto& presets = w.getDocument()->presets.elements;
        for (int i = 0; i < presets.size(); ++i)
            if (presets[i]->name == wanted)
            {
                if (auto* workspace = w.getWorkspace())
                    workspace->getPresetRecall().loadPreset (i);
                return;
            }
    });
}

void show_editor (MainHostWindow* window, std::uint32_t nodeId, bool asTab)
{
    if (window == nullptr)
        return;
    onMessageThreadOf (window, [nodeId, asTab] (MainHostWindow& w)
    {
        if (auto* canvas = w.getCanvas())
            if (auto* block = canvas->findBlock (GraphNodeID (nodeId)))
                block->showEditor (! asTab, true);
    });
}

void set_bpm (MainHostWindow* window, double bpm)
{
    // The tempo the transport bar accepts; a script's NaN or 0 would stop the clock.
    if (window == nullptr || ! std::isfinite (bpm))
        return;
    const auto tempo = juce::jlimit (1.0, 400.0, bpm);
    onMessageThreadOf (window, [tempo] (MainHostWindow& w)
    {
        w.getDocument()->properties.set ("bpm", tempo);
        refreshTitleBar (w);
    });
}

void transport_start (MainHostWindow* window)
{
    transport (window, [] (FullAudioProcessorPlayer& player) { player.transportPlay (true); });
}

void transport_stop (MainHostWindow* window)
{
    transport (window, [] (FullAudioProcessorPlayer& player) { player.transportPlay (false); player.transportRewind(); });
}

void transport_pause (MainHostWindow* window)
{
    transport (window, [] (FullAudioProcessorPlayer& player) { player.transportPlay (false); });
}

void transport_rewind (MainHostWindow* window)
{
    transport (window, [] (FullAudioProcessorPlayer& player) { player.transportRewind(); });
}

} // extern "C"
} // namespace deduvave

/*
 * Opens, finds, docks and closes the editors of graph nodes. An editor is shown either in a
 * floating window or through a docked record, and each way of opening refuses a node and kind that
 * the other already shows. A window closed without deleting its editor hands it to windowClosing,
 * which parks it among the detached editors until createEditorFor takes it out again. Windows,
 * records and detached entries hold references to their nodes, so an editor has to be deleted
 * before its entry lets go of the node.
 */
#include "ui/windows/PluginWindows.h"
#include "ui/windows/FilterIOConfigurationWindow.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

namespace
{
    bool isNormalOrGeneric (PluginGUIType type) noexcept   { return type == Normal || type == Generic; }

    /** Moves the window along the axes asked for, frame included, into the work area of the
        display it is on; one larger than that area keeps its top left corner in it. */
    void keepOnScreen (juce::ResizableWindow& window, bool alongX, bool alongY)
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getBounds());
        if ((! alongX && ! alongY) || display == nullptr)
            return;

        // Without a native window the frame counts as zero, and only the window's own bounds are
        // fitted.
        juce::BorderSize<int> frame;
        if (auto* peer = window.getPeer())
            if (const auto size = peer->getFrameSizeIfPresent())
                frame = *size;

        const auto outer = frame.addedTo (window.getBounds());
        const auto area = display->userArea;
        // The upper limit is applied first and the lower one last, so the lower one wins. Between
        // 0 and 1080, a size of 900 starting at 400 moves to 180, while a size of 1200 would get
        // -120 and is put at 0.
        const auto fit = [] (int start, int size, int low, int high) { return juce::jmax (low, juce::jmin (start, high - size)); };
        auto place = outer.getPosition();

        if (alongX) place.x = fit (outer.getX(), outer.getWidth(), area.getX(), area.getRight());
        if (alongY) place.y = fit (outer.getY(), outer.getHeight(), area.getY(), area.getBottom());

        // The window is moved by the difference, because its own position lies inside the frame
        // and the fitted place belongs to the frame's corner.
        if (place != outer.getPosition())
            window.setTopLeftPosition (window.getPosition() + (place - outer.getPosition()));
    }
}

PluginWindows::PluginWindows (GraphHolderDocument& d, juce::ApplicationProperties& s, juce::ApplicationCommandManager* c)
    : document (d), settings (s), commands (c)
{
}

PluginWindows::~PluginWindows()
{
    // Closing still uses the document, to unhook it from each window, so the document has to
    // outlive this object.
    closeAnyOpenPluginWindows (false);
}

//==============================================================================
PluginWindow* PluginWindows::findWindow (NodeID nodeId, PluginGUIType type) const
{
    for (auto* w : windows)
        if (w->getNode().nodeID == nodeId && w->getType() == type)
            return w;

    return nullptr;
}

PluginEditor* PluginWindows::findDockedEditor (NodeID nodeId, PluginGUIType type) const
{
    for (auto* e : docked)
        if (e->node->nodeID == nodeId && e->type == type)
            return e;

    return nullptr;
}

// True means that the node gets no editor here and the caller must stop, even when there is no
// command manager to open the devices with. Nodes of the "Parameters" category are let through to
// a normal editor.
bool PluginWindows::openDevicesInstead (GraphNode& node)
{
    auto* instance = dynamic_cast<juce::AudioPluginInstance*> (node.getProcessor());

    if (instance == nullptr)
        return false;

    const auto description = instance->getPluginDescription();

    if (description.pluginFormatName != "I/O" || description.category == "Parameters")
        return false;

    if (commands != nullptr)
        commands->invokeDirectly (devicesCommandId, false);

    return true;
}

std::unique_ptr<juce::Component> PluginWindows::takeDetached (GraphNode& node, PluginGUIType type)
{
    for (auto it = detached.begin(); it != detached.end(); ++it)
    {
        if (it->node.get() == &node && it->type == type)
        {
            // The editor is moved out before the entry is erased, since erasing would delete it.
            // The loop must end here because the iterator is no longer valid.
            auto editor = std::move (it->editor);
            detached.erase (it);
            return editor;
        }
    }

    return {};
}

std::unique_ptr<juce::Component> PluginWindows::createEditorFor (GraphNode& node, PluginGUIType type,
                                                                 ProgramAudioProcessorEditor::Form form)
{
    // An editor that left a window for a tab is shown again rather than made twice (the
    // processor's own editor exists only once).
    if (auto editor = takeDetached (node, type))
        return editor;

    auto& processor = *node.getProcessor();

    switch (type)
    {
        case Normal:
            // A processor without an editor of its own returns null here and gets the generic one
            // instead.
            if (auto* own = processor.createEditorIfNeeded())
                return std::unique_ptr<juce::Component> (own);
            return std::make_unique<juce::GenericAudioProcessorEditor> (processor);

        case Generic:
            return std::make_unique<juce::GenericAudioProcessorEditor> (processor);

        case Programs:
            return std::make_unique<ProgramAudioProcessorEditor> (processor, form);

        case IO:
        {
            FilterIOConfigurationWindow::GraphAccess access;
            access.graph = &document.getGraph();
            // The callback is looked up when buses change, not when the editor is made, so it may
            // be set or replaced in between. Capturing this is sound only while the editor goes
            // before this object, which the destructor sees to.
            access.busesChanged = [this] (NodeID id)
            {
                if (onBusesChanged)
                    onBusesChanged (id);
            };
            return std::make_unique<FilterIOConfigurationWindow> (processor, std::move (access));
        }

        case numPluginGUITypes:
            break;
    }

    jassertfalse;
    return {};
}

//==============================================================================
juce::Component* PluginWindows::getOrCreateWindowFor (GraphNode& node, PluginGUIType type)
{
    return getOrCreatePluginWindow (node, type);
}

// Gives null when the kind is out of range, the editor is docked, the node has no processor or the
// devices were opened instead. A window that already exists is returned as it is, without being
// moved or brought to the front.
PluginWindow* PluginWindows::getOrCreatePluginWindow (GraphNode& node, PluginGUIType type)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (type < Normal || type >= numPluginGUITypes || findDockedEditor (node.nodeID, type) != nullptr)
        return nullptr;

    if (auto* existing = findWindow (node.nodeID, type))
        return existing;

    // This has to come before the window is made, whose constructor reads the processor's name.
    if (node.getProcessor() == nullptr || openDevicesInstead (node))
        return nullptr;

    auto window = std::make_unique<PluginWindow> (*this, GraphNode::Ptr (&node), type);

    const auto readInt = [&node] (const juce::String& key, int fallback)
    {
        // The value is read through its text, so a number kept as a string works as well. Only a
        // missing key gives the fallback.
        const auto value = node.getProperty (key, juce::var());
        return value.isVoid() ? fallback : value.toString().getIntValue();
    };

    // All remembered values must be read before the first setBounds below: the window's moved and
    // resized handlers write these same keys, and would replace the saved place with the
    // provisional one.
    const auto rememberedX = ! node.getProperty (WindowKeys::lastX (type), juce::var()).isVoid();
    const auto rememberedY = ! node.getProperty (WindowKeys::lastY (type), juce::var()).isVoid();
    auto x = readInt (WindowKeys::lastX (type), 0);
    auto y = readInt (WindowKeys::lastY (type), 0);
    auto w = readInt (WindowKeys::lastW (type), 0);
    auto h = readInt (WindowKeys::lastH (type), 0);

    // The native window is made only once the window has its place, size and editor (below):
    // each size given to a native window before it shows reaches a busy window manager late,
    // after the window shows, and the window would take it as the user's. On top is settled
    // before the editor goes in as well.
    const auto onTopKey = node.getProperty (WindowKeys::alwaysOnTop (type), juce::var());
    const auto* user = settings.getUserSettings();
    // The node's own key comes first, then the user's setting; with neither, the window stays on
    // top.
    const bool onTop = ! onTopKey.isVoid() ? (bool) onTopKey
                                           : (user == nullptr || user->getBoolValue ("pluginWindowsAlwaysOnTop", true));
    window->setAlwaysOnTop (onTop);

    if (auto* b = window->getAlwaysOnTopButton())
        b->setToggleState (onTop, juce::dontSendNotification);

    window->setBounds (x, y, 400, 300);

    auto editor = createEditorFor (node, type, ProgramAudioProcessorEditor::Form::window);
    if (auto* processorEditor = dynamic_cast<juce::AudioProcessorEditor*> (editor.get()))
        window->setResizable (processorEditor->isResizable(), false);
    // The window does not own its content in JUCE's terms; PluginWindow deletes the editor itself
    // when it closes. The second argument makes the window fit the editor, which gives the sizes
    // read next.
    window->setContentNonOwned (editor.release(), true);

    // A size that is missing, zero or negative is replaced by the one the editor gave the window.
    if (w < 1) w = window->getWidth();
    if (h < 1) h = window->getHeight();

    // A place not remembered is chosen once the editor has given the window its size; it is
    // kept on the screen, so that the foot of a tall editor is not out of reach.
    if (! rememberedX || ! rememberedY)
    {
        juce::BorderSize<int> frame;
        if (auto* peer = window->getPeer())
            if (const auto size = peer->getFrameSizeIfPresent())
                frame = *size;
        // The place is worked out for the window with its frame, so the frame's left and top are
        // added to get the window's own position. With a frame of 4 and 24, a place of (100, 50)
        // becomes (104, 74).
        const auto place = firstPlaceFor (node, frame.addedTo (juce::Rectangle<int> (w, h)));
        if (! rememberedX) x = place.x + frame.getLeft();
        if (! rememberedY) y = place.y + frame.getTop();
    }

    window->setBounds (x, y, w, h);
    // Only a coordinate chosen just now is corrected; a remembered one stays exactly as it was
    // saved.
    keepOnScreen (*window, ! rememberedX, ! rememberedY);

    node.setProperty (WindowKeys::open (type), true, false);
    window->addToDesktop();
    window->setVisible (true);
    window->toFront (true);
    // The document receives the window's attach message this way; windowClosing removes it again.
    window->addActionListener (&document);
    return windows.add (window.release());
}

juce::Point<int> PluginWindows::firstPlaceFor (GraphNode& node, juce::Rectangle<int> outer) const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto block = findBlockOnScreen != nullptr ? findBlockOnScreen (node.nodeID) : juce::Rectangle<int>();
    const auto main = findMainWindowOnScreen != nullptr ? findMainWindowOnScreen() : juce::Rectangle<int>();
    // The display is chosen by the node's block if it is on screen, else by the main window, else
    // by the requested rectangle.
    const auto* display = displays.getDisplayForRect (! block.isEmpty() ? block : ! main.isEmpty() ? main : outer);
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    const auto area = display != nullptr ? display->userArea : outer;

    if (! block.isEmpty())
    {
        // Beside the block, on the side with room for it; the block stays in sight.
        constexpr int gap = 12;
        const auto right = block.getRight() + gap, left = block.getX() - gap - outer.getWidth();
        // The right side is taken if the window fits there, or if it fits on neither side. With an
        // area from 0 to 1920, a block from 1500 to 1700 and a window 400 wide, the right side
        // would end at 2112, so the window goes to 1088 on the left.
        const auto x = right + outer.getWidth() <= area.getRight() || left < area.getX() ? right : left;
        return { x, block.getY() };
    }

    return outer.withCentre ((! main.isEmpty() ? main : area).getCentre()).getPosition();
}

juce::AudioProcessorEditor* PluginWindows::getOrCreateEditorFor (GraphNode& node, PluginGUIType type)
{
    auto* record = getOrCreateDockedEditor (node, type);
    return record != nullptr ? record->editor : nullptr;
}

// Unlike the search by kind, this one finds only a normal or generic editor; a docked programs or
// IO editor does not count.
juce::AudioProcessorEditor* PluginWindows::findDockedEditor (NodeID nodeId) const
{
    for (auto* e : docked)
        if (e->node->nodeID == nodeId && isNormalOrGeneric (e->type))
            return e->editor;

    return nullptr;
}

bool PluginWindows::hasNormalOrGenericWindow (NodeID nodeId) const
{
    for (auto* w : windows)
        if (w->getNode().nodeID == nodeId && isNormalOrGeneric (w->getType()))
            return true;

    return false;
}

bool PluginWindows::closeWindowKeepingEditor (NodeID nodeId)
{
    for (auto* w : windows)
    {
        if (w->getNode().nodeID == nodeId && isNormalOrGeneric (w->getType()))
        {
            // This removes the window from the list being walked, so the function must return
            // without another step of the loop.
            w->closeButDontDelete();   // the editor waits among the detached ones
            return true;
        }
    }

    return false;
}

juce::Array<NodeID> PluginWindows::getNodesWithEditors() const
{
    // A node appears once for each window or docked editor it has, so the list can hold the same
    // ID several times.
    juce::Array<NodeID> ids;

    for (auto* w : windows)
        ids.add (w->getNode().nodeID);
    for (auto* e : docked)
        ids.add (e->node->nodeID);

    return ids;
}

void PluginWindows::showAlert (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

void PluginWindows::askToTrustScripts (const juce::String& fileName, std::function<void (bool)> answer)
{
    // The call returns before the user has answered. The answer arrives later on the message
    // thread, and cancelling gives 0, hence false.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, GraphHolderDocument::trustQuestionTitle,
                                        GraphHolderDocument::trustQuestionText (fileName),
                                        GraphHolderDocument::trustButtonText, GraphHolderDocument::keepStoppedButtonText, nullptr,
                                        juce::ModalCallbackFunction::create ([answer] (int result) { answer (result != 0); }));
}

PluginEditor* PluginWindows::getOrCreateDockedEditor (GraphNode& node, PluginGUIType type)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // Mirrors the check for windows: an editor already in a floating window is not made a second
    // time for a tab. It has to leave its window first, as dockWindowOf arranges.
    if (type < Normal || type >= numPluginGUITypes || findWindow (node.nodeID, type) != nullptr)
        return nullptr;

    if (auto* existing = findDockedEditor (node.nodeID, type))
        return existing;

    if (node.getProcessor() == nullptr || openDevicesInstead (node))
        return nullptr;

    auto editor = createEditorFor (node, type, ProgramAudioProcessorEditor::Form::docked);
    auto* processorEditor = dynamic_cast<juce::AudioProcessorEditor*> (editor.get());
    jassert (processorEditor != nullptr);
    // Ownership passes to the docked list by hand: the record holds a plain pointer, and
    // deleteDocked is what deletes the editor.
    editor.release();
    return docked.add (new PluginEditor (&node, type, processorEditor));
}

PluginEditor* PluginWindows::dockWindowOf (NodeID nodeId)
{
    // One docked editor of any kind is enough to refuse, even if the node's window shows a
    // different kind.
    for (auto* e : docked)
        if (e->node->nodeID == nodeId)
            return nullptr;

    for (auto* w : windows)
    {
        if (w->getNode().nodeID == nodeId && isNormalOrGeneric (w->getType()))
        {
            // Node and kind are copied out first because closing deletes the window. This
            // reference also keeps the node alive while the editor is taken from its detached
            // entry, which drops that entry's own reference.
            GraphNode::Ptr node (&w->getNode());
            const auto type = w->getType();
            w->closeButDontDelete();   // the editor waits among the detached ones
            return getOrCreateDockedEditor (*node, type);
        }
    }

    return nullptr;
}

void PluginWindows::windowClosing (PluginWindow& window, juce::Component* editor)
{
    // The editor is null when the close button was used, since it was deleted already. Otherwise
    // the entry has to be made now, while the window can still tell its node and kind.
    if (editor != nullptr)
        detached.push_back ({ GraphNode::Ptr (&window.getNode()), window.getType(), std::unique_ptr<juce::Component> (editor) });

    window.removeActionListener (&document);
    // This deletes the window while its own closeButDontDelete is still running, so that function
    // must do nothing after calling here.
    windows.removeObject (&window);
}

//==============================================================================
void PluginWindows::deleteDocked (int index)
{
    if (auto* record = docked[index])
    {
        // The editor goes first, because removing the record may release the last reference to the
        // node and with it the processor.
        delete record->editor;
        record->editor = nullptr;
        docked.remove (index);
    }
}

void PluginWindows::deleteDetachedOf (NodeID nodeId)
{
    detached.erase (std::remove_if (detached.begin(), detached.end(),
                                    [nodeId] (const DetachedEditor& d) { return d.node->nodeID == nodeId; }),
                    detached.end());
}

void PluginWindows::removePluginEditor (NodeID nodeId)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    // Parked editors of every kind are deleted, whereas the steps below close at most one normal
    // or generic editor. Programs and IO editors that are showing stay open.
    deleteDetachedOf (nodeId);

    for (int i = 0; i < docked.size(); ++i)
    {
        if (docked[i]->node->nodeID == nodeId && isNormalOrGeneric (docked[i]->type))
        {
            deleteDocked (i);
            return;
        }
    }

    closeNormalOrGenericWindowOf (nodeId);
}

void PluginWindows::closeNormalOrGenericWindowOf (NodeID nodeId)
{
    for (auto* w : windows)
    {
        if (w->getNode().nodeID == nodeId && isNormalOrGeneric (w->getType()))
        {
            // The close button's path deletes the editor before the window goes, so nothing is
            // left among the detached ones. It also shortens the list, hence the return.
            w->closeButtonPressed();
            return;
        }
    }
}

bool PluginWindows::closeAnyOpenPluginWindows (bool)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    // This is read before anything closes. Editors that are only parked do not count as open.
    const bool anyOpen = ! docked.isEmpty() || ! windows.isEmpty();

    for (int i = docked.size(); --i >= 0;)
        deleteDocked (i);

    // Each close takes the window out of this list through windowClosing, so counting down keeps
    // the remaining indices valid. It also marks the kind closed on its node, so whoever needs the
    // open state must read it before this call.
    for (int i = windows.size(); --i >= 0;)
        if (auto* w = windows[i])
            w->closeButtonPressed();

    windows.clear();
    detached.clear();
    return anyOpen;
}

} // namespace deduvave

/*
 * Holds the frames of one custom tab and keeps their editors, the tab's mode and the canvas's
 * block selection in step. attachPluginEditor finds or makes a frame and takes it from created
 * through attached to loaded; detachEditor leads it out again. Presses on the tab or a frame
 * change the selection, whose change messages go to the blocks picker, while a timer watches for
 * presses inside the editors themselves. Commands act on the first selected frame; paste and drop
 * make blocks through the canvas and get their editors from the root.
 */
#include "ui/workspace/MultiEditor.h"

#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"
#include "ui/workspace/UIRoot.h"

namespace deduvave
{

MultiEditor::MultiEditor (UIRoot& r) : root (r)
{
    root.getCommandManager().registerAllCommandsForTarget (this);
    // A message of the tab itself (rather than of a frame) clears the side panel's properties.
    addChangeListener (&root.getBlocksPicker());
    // An invisible layer: presses on empty space come through the tab area.
    setInterceptsMouseClicks (false, false);
    // Starting from the present count keeps clicks made before the tab existed from being taken
    // for new ones in timerCallback.
    lastClickCount = juce::Desktop::getInstance().getMouseButtonClickCounter();
    startTimer (timerPeriodMs);
}

MultiEditor::~MultiEditor()
{
    stopTimer();
    removeChangeListener (&root.getBlocksPicker());
    auto& commands = root.getCommandManager();
    if (commands.getFirstCommandTarget (0) == this)
        commands.setFirstCommandTarget (nullptr);

    // An editor outlives its frames (it is the window host's): nothing of this may stay wired to it.
    for (auto* shell : shells)
        if (auto* editor = shell->getEditor())
            editor->removeComponentListener (this);

    // The frames go while the tab is still whole, because ~Shell reaches the blocks picker through
    // its owner.
    for (int i = shells.size(); --i >= 0;)
        shells.remove (i);
}

//==============================================================================
MultiEditor::Shell* MultiEditor::findShell (NodeID nodeId) const
{
    for (auto* shell : shells)
        if (shell->getNodeId() == nodeId)
            return shell;
    return nullptr;
}

MultiEditor::Shell* MultiEditor::getFirstSelectedShell() const
{
    for (auto* shell : shells)
        if (shell->isSelected())
            return shell;
    return nullptr;
}

// Both measures start at 0, so a tab without frames gets an empty layer. Frames of 320 x 200 at
// (0, 0) and 160 x 160 at (240, 96) give 400 x 256.
void MultiEditor::updateExtent()
{
    int w = 0, h = 0;
    for (auto* shell : shells)
    {
        w = juce::jmax (w, shell->getRight());
        h = juce::jmax (h, shell->getBottom());
    }

    // setSize leads to resized, which calls this again; the second pass finds the same extent and
    // ends here.
    if (w != getWidth() || h != getHeight())
        setSize (w, h);
}

MultiEditor::Shell* MultiEditor::attachPluginEditor (juce::AudioProcessorEditor* editor, NodeID nodeId, juce::Point<int> point)
{
    if (editor == nullptr)
        return nullptr;

    auto& tabs = root.getTabs();

    if (findShell (nodeId) == nullptr)
    {
        auto* shell = shells.add (new Shell (*this, nodeId, Shell::created, -1));
        tabs.addAndMakeVisible (shell);

        if (auto* node = root.getDocument().getGraph().getNodeForId (nodeId))
        {
            // The block's stored size wins over the editor's own, and 0 counts as not stored.
            // Without a node the frame stays empty and bindEditor gives it the editor's size
            // instead.
            auto w = (int) node->getProperty ("Width", editor->getWidth()).toString().getIntValue();
            auto h = (int) node->getProperty ("Height", editor->getHeight()).toString().getIntValue();
            if (w == 0) w = editor->getWidth();
            if (h == 0) h = editor->getHeight();
            shell->setSize (w, h);
            // A 400 x 300 frame for the point (300, 100) would start at (100, -50), so it goes to
            // (100, 0).
            shell->setTopLeftPosition (juce::jmax (0, point.x - w / 2), juce::jmax (0, point.y - h / 2));
        }
    }

    auto* shell = findShell (nodeId);
    if (shell == nullptr)
        return nullptr;

    // A frame whose editor was deleted is back at created and takes the new one here; an attached
    // or loaded frame keeps the editor it has.
    if (shell->getStatus() < Shell::attached)
        shell->bindEditor (editor);

    editor->addComponentListener (this);
    shell->addChangeListener (&root.getBlocksPicker());
    updateExtent();
    shell->loadPluginEditor (this, mode);
    shell->setSelected (true, false);
    return shell;
}

void MultiEditor::detachEditor (NodeID nodeId, bool unload)
{
    auto* shell = findShell (nodeId);
    if (shell == nullptr)
        return;

    // Deselected while still in the list, since this calls back into selectedChanged, which
    // searches the frames for another selected one.
    shell->setSelected (false, false);
    if (unload)
        shell->unloadPluginEditor (this);
    if (auto* editor = shell->getEditor())
        editor->removeComponentListener (this);

    shells.removeObject (shell);
    updateExtent();
}

void MultiEditor::setMode (Mode newMode)
{
    if (newMode == mode)
        return;

    // The order matters. The tab's mode is set first because deselectAllShells reads it to decide
    // on its message, and the frames get theirs last because a frame refuses to change its
    // selection once its own mode is no longer edit.
    mode = newMode;
    deselectAllShells();
    sendChangeMessage();

    for (auto* shell : shells)
        shell->setMode (mode, false);
}

void MultiEditor::selectedChanged()
{
    tellMenusChanged();

    // Only one sender speaks: the first selected frame if it has an editor, else the tab. Repeated
    // calls before delivery merge into one message per sender.
    auto* first = getFirstSelectedShell();
    if (first != nullptr && first->getEditor() != nullptr)
        first->sendChangeMessage();
    else
        sendChangeMessage();
}

void MultiEditor::tellMenusChanged()
{
    root.tellMenusChanged();
}

void MultiEditor::deselectAllShells()
{
    bool deselected = false;
    for (auto* shell : shells)
    {
        if (shell->isSelected() && shell->getNodeId().uid != 0)
        {
            shell->setSelected (false, false);
            deselected = true;
        }
    }

    // Each deselected frame may have queued a message of the tab through selectedChanged. The
    // synchronous call drops that one and delivers it now, so the properties are cleared before
    // the message of a frame selected right afterwards arrives, as in Shell::mouseDown; a late one
    // would clear the new properties.
    if (deselected || mode == use)
        sendSynchronousChangeMessage();
}

//==============================================================================
void MultiEditor::mouseDown (const juce::MouseEvent& e)
{
    // Kept in the tab's coordinates as the place for a later paste. Presses on a frame come here
    // too, converted by Shell::mouseDown.
    lastMouseDown = e.getPosition();
    deselectAllShells();
}

void MultiEditor::resized()
{
    updateExtent();
}

void MultiEditor::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (dynamic_cast<juce::AudioProcessorEditor*> (&component) != nullptr)
        updateExtent();
}

void MultiEditor::timerCallback()
{
    // A press inside an editor goes to that editor and not to the tab, so the desktop's click
    // counter is polled instead. Several clicks between two ticks count as one, and the pointer is
    // read when the timer fires.
    const auto clicks = juce::Desktop::getInstance().getMouseButtonClickCounter();
    if (clicks <= lastClickCount)
        return;
    lastClickCount = clicks;

    auto& desktop = juce::Desktop::getInstance();
    auto mouse = desktop.getMainMouseSource().getScreenPosition();
    if (desktop.getGlobalScaleFactor() != 1.0f)
        mouse /= desktop.getGlobalScaleFactor();
    const auto screenPoint = mouse.roundToInt();

    for (auto* shell : shells)
    {
        auto* editor = shell->getEditor();
        if (editor == nullptr || ! editor->isShowing())
            continue;

        // Being inside the bounds is not enough: the point must reach the editor or one of its
        // children, so an editor covered there by another component is passed over.
        if (editor->reallyContains (editor->getLocalPoint (nullptr, screenPoint), true))
        {
            shell->sendChangeMessage();
            auto& canvas = root.getStructurePanel();
            if (shell->getNodeId().uid == 0)
                canvas.getSelection().deselectAll();
            else if (auto* block = canvas.findBlock (shell->getNodeId()))
                canvas.getSelection().selectOnly (block);
            return;
        }
    }
}

//==============================================================================
juce::ApplicationCommandTarget* MultiEditor::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void MultiEditor::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ deleteCommand, copyCommand, pasteCommand, moveUpCommand, moveDownCommand, moveLeftCommand, moveRightCommand });
}

void MultiEditor::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    auto* first = getFirstSelectedShell();
    const bool hasTarget = first != nullptr && first->getNodeId().uid != 0;
    const auto key = [&result] (int code, juce::ModifierKeys mods = {}) { result.addDefaultKeypress (code, mods); };

    switch (id)
    {
        case deleteCommand:
            result.setInfo ("Delete", "Delete selected objects", "General", 0);
            key (juce::KeyPress::deleteKey);
            key (juce::KeyPress::backspaceKey);
            result.setActive (hasTarget);
            break;
        case copyCommand:
            result.setInfo ("Copy", "Copy selected objects", "General", 0);
            key ('c', juce::ModifierKeys::commandModifier);
            result.setActive (hasTarget);
            break;
        case pasteCommand:
            result.setInfo ("Paste", "Paste objects from clipboard", "General", 0);
            key ('v', juce::ModifierKeys::commandModifier);
            result.setActive (mode == edit && root.getStructurePanel().getEdits().canPaste());
            break;
        case moveUpCommand:
            result.setInfo ("Move up", "Move object up", "General", 0);
            key (juce::KeyPress::upKey);
            result.setActive (mode == edit && hasTarget);
            break;
        case moveDownCommand:
            result.setInfo ("Move Down", "Move object down", "General", 0);
            key (juce::KeyPress::downKey);
            result.setActive (mode == edit && hasTarget);
            break;
        case moveLeftCommand:
            result.setInfo ("Move Left", "Move object left", "General", 0);
            key (juce::KeyPress::leftKey);
            result.setActive (mode == edit && hasTarget);
            break;
        case moveRightCommand:
            result.setInfo ("Move Right", "Move object right", "General", 0);
            key (juce::KeyPress::rightKey);
            result.setActive (mode == edit && hasTarget);
            break;
        default:
            break;
    }
}

bool MultiEditor::isSnapping() const
{
    auto* user = root.getSettings().getUserSettings();
    const bool useGrid = user == nullptr || user->getBoolValue ("useGrid", true);
    // The != makes shift invert the setting: grid on snaps without shift and not with it, grid off
    // snaps only with it. Missing user settings count as grid on.
    return useGrid != juce::ModifierKeys::currentModifiers.isShiftDown();
}

void MultiEditor::moveSelected (juce::Point<int> delta)
{
    auto* first = getFirstSelectedShell();
    if (mode != edit || first == nullptr || first->getNodeId().uid == 0)
        return;

    // On the grid a step is 2 x 16 = 32 pixels and is added without rounding, because setBounds
    // bypasses the constrainer: x goes from 40 to 72. Otherwise it is one pixel. moved() then
    // updates the node.
    first->setBounds (first->getBounds() + (isSnapping() ? delta * (2 * gridSize) : delta));
}

bool MultiEditor::perform (const InvocationInfo& info)
{
    auto* first = getFirstSelectedShell();
    const bool hasTarget = first != nullptr && first->getNodeId().uid != 0;
    auto& canvas = root.getStructurePanel();

    switch (info.commandID)
    {
        case deleteCommand:
            if (hasTarget)
                root.removeEditor (first->getNodeId());
            // SLOT: the title bar refreshes its list of editors here.
            root.refreshEditors();
            break;

        case copyCommand:
            // One clipboard for the canvas and the custom tabs: the frame's block is the
            // canvas's selection.
            if (hasTarget)
            {
                canvas.reportSelection();
                canvas.getEdits().copy();
            }
            break;

        case pasteCommand:
        {
            if (mode != edit || ! canvas.getEdits().canPaste())
                break;

            deselectAllShells();
            const auto where = lastMouseDown;
            // Taken before the paste, so that comparing it with the later selection tells which
            // blocks are new. With block 3 selected before and 3, 7 and 8 after, only 7 and 8 get
            // an editor, both at the same point.
            const auto before = canvas.getSelectedNodes();
            canvas.getEdits().paste (nullptr, { 5, 5 });
            canvas.updateComponents (-1);

            juce::WeakReference<MultiEditor> self (this);
            for (auto id : canvas.getSelectedNodes())
                if (self != nullptr && ! before.contains (id))
                    root.addEditor (id, where);
            break;
        }

        case moveUpCommand:    moveSelected ({ 0, -1 }); break;
        case moveDownCommand:  moveSelected ({ 0, 1 }); break;
        case moveLeftCommand:  moveSelected ({ -1, 0 }); break;
        case moveRightCommand: moveSelected ({ 1, 0 }); break;

        // False tells the command manager that the command was not handled; a known command
        // returns true even if there was nothing to act on.
        default:
            return false;
    }

    tellMenusChanged();
    return true;
}

//==============================================================================
bool MultiEditor::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith ("PLUGIN");
}

void MultiEditor::itemDropped (const SourceDetails& details)
{
    if (mode == use)
        return;

    const auto types = root.getKnownPluginList().getTypes();
    const auto index = TabsComponent::droppedTypeIndex (details.description, types.size());
    if (index < 0)
        return;

    // The new block's editor docks here, where it was dropped, once the block exists.
    const auto point = details.localPosition;
    // The callback may run after the window has closed, so it holds the root weakly. It does not
    // capture this tab, which need not exist any more by then.
    juce::Component::SafePointer<UIRoot> safeRoot (&root);
    auto& canvas = root.getStructurePanel();
    canvas.getEdits().addBlock (types.getReference (index), point, [safeRoot, point] (NodeID id)
    {
        if (safeRoot != nullptr)
            safeRoot->addEditor (id, point);
    });
}

} // namespace deduvave

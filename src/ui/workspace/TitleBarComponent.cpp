/*
 * Lays out the title strip and turns its clicks into calls on the document's graph or on hooks
 * that may be empty. Document changes enter through changeListenerCallback, which rebuilds the
 * editor list, reloads the transport and reports the processing state. The tab mode and the lock
 * button's toggle state together decide whether the list and its two buttons show. Each list item
 * begins with its node id, which the "Add" branch of buttonClicked parses back, so the item text
 * and that parsing have to change together.
 */
#include "ui/workspace/TitleBarComponent.h"

#include "engine/properties/NodeProperties.h"
#include "look/IconFactory.h"

#include <map>

namespace deduvave
{

namespace
{
    /** Takes a slot of `size` off the left (or right) of the space left, shrinking when less is left. */
    juce::Rectangle<int> takeSlot (juce::Rectangle<int>& space, int size, bool fromRight = false)
    {
        return fromRight ? space.removeFromRight (juce::jmin (size, space.getWidth()))
                         : space.removeFromLeft (juce::jmin (size, space.getWidth()));
    }

    /** A 20 x 20 icon button centred in its slot. */
    void placeIcon (ShapeButton& button, juce::Rectangle<int> slot, int height, bool keepBounds)
    {
        // The x follows the slot, the y only the bar's height: a slot 24 wide at x 100 in a bar 30
        // high puts the icon at (102, 5). The icon keeps its 20 pixels in a narrower slot and then
        // overhangs it on both sides.
        const juce::Rectangle<int> bounds (slot.getX() + (slot.getWidth() - 20) / 2, (height - 20) / 2, 20, 20);
        button.setBounds (bounds);
        if (keepBounds)
            button.fixedBounds = bounds;
    }
}

TitleBarComponent::TitleBarComponent (GraphHolderDocument& d)
    : transportBar (d), document (d)
{
    // JUCE skips painting what lies behind an opaque component, so paint has to go on filling the
    // whole area.
    setOpaque (true);

    lockButton.setButtonText ("Edit");
    // The state flips before the click reaches buttonClicked, so the handler there reads the new
    // state, not the old one.
    lockButton.setClickingTogglesState (true);
    lockButton.toggledOnShape = IconFactory::getPath ("Unlocked");
    lockButton.useToggledOnShape = true;
    removeEditorButton.setButtonText ("Remove");
    addEditorButton.setButtonText ("Add");
    editorsBox.setEditableText (false);

    for (auto* b : { &pluginsButton, &settingsButton, &panicButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    lockButton.addListener (this);
    // Added hidden, like the list and its two buttons below; setMode and the lock decide when they
    // appear.
    addChildComponent (lockButton);
    addChildComponent (editorsBox);
    for (auto* b : { &addEditorButton, &removeEditorButton })
    {
        b->addListener (this);
        addChildComponent (b);
    }

    blocksButton.addListener (this);
    addAndMakeVisible (blocksButton);
    addAndMakeVisible (transportBar);

    lockButton.setVisible (false);
    lockButton.applyToggledShape();
}

TitleBarComponent::~TitleBarComponent() = default;

void TitleBarComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::Toolbar::backgroundColourId));
}

void TitleBarComponent::resized()
{
    const auto w = getWidth(), h = getHeight();

    const auto transportX = juce::jmin (250, w);
    transportBar.setBounds (transportX, 0, juce::jmin (200, w - transportX), h);

    // The 4 is the margin at the right edge. At a width of 300 the transport already ends at 300,
    // and jmax turns the -4 left over into an empty area.
    juce::Rectangle<int> right (transportBar.getRight(), 0, juce::jmax (0, w - transportBar.getRight() - 4), h);
    // Slots are cut from the right edge inwards, so on screen the order from left to right is
    // panic, settings, plugins, blocks.
    placeIcon (blocksButton, takeSlot (right, 24, true), h, false);
    placeIcon (pluginsButton, takeSlot (right, 24, true), h, false);
    placeIcon (settingsButton, takeSlot (right, 24, true), h, false);
    placeIcon (panicButton, takeSlot (right, 24, true), h, true);

    // The slots need 4 + 24 + 160 + 24 + 24 = 236 pixels, which fits the 250 in front of the
    // transport; in a narrower bar the later slots shrink first.
    juce::Rectangle<int> left (0, 0, transportX, h);
    takeSlot (left, 4);
    placeIcon (lockButton, takeSlot (left, 24), h, true);
    const auto listSlot = takeSlot (left, 160);
    editorsBox.setBounds (listSlot.getX(), (h - 24) / 2, juce::jmin (160, listSlot.getWidth()), 24);
    placeIcon (addEditorButton, takeSlot (left, 24), h, false);
    placeIcon (removeEditorButton, takeSlot (left, 24), h, false);
}

// The source is not read, so UIRoot can call this with a null pointer to bring the bar up to date.
void TitleBarComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshEditors();
    transportBar.transportChanged();

    if (processingStateChanged)
        processingStateChanged (document.isProcessingEnabled());
}

void TitleBarComponent::buttonClicked (juce::Button* button)
{
    if (button == &blocksButton)
    {
        if (showBlocksPanel)
            showBlocksPanel();
    }
    else if (button == &settingsButton)
    {
        if (showDeviceSettings)
            showDeviceSettings();
    }
    else if (button == &pluginsButton)
    {
        if (showPluginManager)
            showPluginManager();
    }
    else if (button == &panicButton)
    {
        document.getGraph().panic();
    }
    else if (button == &lockButton)
    {
        const auto unlocked = lockButton.getToggleState();
        for (auto* c : std::initializer_list<juce::Component*> { &editorsBox, &addEditorButton, &removeEditorButton })
            c->setVisible (unlocked);

        if (mode == TabContentType::multiEditor && setMultiEditorEditMode)
            setMultiEditorEditMode (unlocked);
    }
    else if (button == &addEditorButton)
    {
        const auto text = editorsBox.getText();
        if (text.isNotEmpty() && addEditorToTab)
        {
            auto& random = juce::Random::getSystemRandom();
            const auto r1 = random.nextFloat();
            const auto r2 = random.nextFloat();
            const auto* area = getParentComponent() != nullptr ? getParentComponent() : this;
            // The item "12: Synth" yields node id 12. Both factors lie between 0.4 and 0.6, so the
            // point falls near the middle: an area 1000 wide gives an x from 400 to 600.
            addEditorToTab (NodeID ((juce::uint32) text.upToFirstOccurrenceOf (":", false, false).getLargeIntValue()),
                            { juce::roundToInt ((float) area->getWidth() * (0.4f + 0.2f * r1)),
                              juce::roundToInt ((float) area->getHeight() * (0.4f + 0.2f * r2)) });
            refreshEditors();
        }
    }
    else if (button == &removeEditorButton)
    {
        if (mode == TabContentType::multiEditor && removeSelectedEditorFromTab)
            removeSelectedEditorFromTab();
        refreshEditors();
    }
}

void TitleBarComponent::refreshEditors()
{
    editorsBox.clear();

    const auto multi = mode == TabContentType::multiEditor;
    std::map<NodeID, juce::String> available, shown, captions;

    for (auto* node : document.getGraph().getNodes())
    {
        auto* processor = node->getProcessor();
        // A processor without an editor of its own still qualifies when it has parameters, since a
        // generic editor can show those.
        if (processor == nullptr || ! (processor->hasEditor() || ! processor->getParameters().isEmpty()))
            continue;

        const auto name = node->getProperty (NodeProperties::displayName, processor->getName()).toString();
        const juce::String id ((int) node->nodeID.uid);
        captions[node->nodeID] = name + " | " + id;

        // The conditional picks one of the two maps by reference. Without an isEditorShown hook
        // the node counts as available.
        if (multi)
            ((isEditorShown && isEditorShown (node->nodeID)) ? shown : available)[node->nodeID]
                = id + ": " + name;
    }

    if (multi && getFrameNodes && setFrameCaption)
        for (auto id : getFrameNodes())
            setFrameCaption (id, captions.count (id) != 0 ? captions[id] : juce::String());

    // JUCE keeps item id 0 for "nothing selected", so numbering starts at 1. The maps are sorted
    // by node id, and the available nodes come before the greyed-out ones.
    int itemId = 1;
    for (auto& [id, text] : available)
        editorsBox.addItem (text, itemId++);
    for (auto& [id, text] : shown)
    {
        editorsBox.addItem (text, itemId);
        // The id moves on only here, so that adding and disabling refer to the same item.
        editorsBox.setItemEnabled (itemId++, false);
    }
}

void TitleBarComponent::setMode (TabContentType type)
{
    const auto multi = type == TabContentType::multiEditor;
    // The tab area asks for the list before it names the new mode: a list built in the old
    // mode is empty, and "Add editor" would offer nothing on a tab just switched to.
    const auto entersMulti = multi && mode != type;
    // Stored before the rebuild, because refreshEditors reads the member and would leave the list
    // empty under the old mode.
    mode = type;

    if (entersMulti)
        refreshEditors();

    lockButton.setVisible (multi);
    lockButton.applyToggledShape();

    // The lock keeps its state across tab changes, so coming back to a multi-editor tab while
    // unlocked shows the list at once.
    const auto listShown = multi && lockButton.getToggleState();
    for (auto* c : std::initializer_list<juce::Component*> { &editorsBox, &addEditorButton, &removeEditorButton })
        c->setVisible (listShown);
}

} // namespace deduvave

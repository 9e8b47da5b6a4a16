/*
 * Draws one graph node as a block on the structure canvas and turns gestures on it into changes of
 * that node. The node holds the lasting state (position, label, colour, bypass, compact view),
 * while this component keeps a cached look that is rebuilt from it. A change goes to the node
 * first, then the block is measured, its pins are placed and the canvas is told to update, in that
 * order. Nodes are looked up by id at each use because one may vanish while its block still
 * exists. Pins, menu and editor windows are delegated to helper objects, and action messages from
 * the document and the block's processor trigger label, port and editor updates.
 */
#include "ui/structure/ProcessingBlockComponent.h"

#include "catalogue/InternalPluginFormat.h"
#include "document/GraphHolderDocument.h"
#include "document/ProjectXmlValues.h"
#include "engine/graph/AudioGraphIOProcessor.h"
#include "engine/block/InternalPlugin.h"
#include "engine/properties/NodeProperties.h"
#include "look/IconFactory.h"
#include "inspector/ColourButtonPropertyComponent.h"
#include "engine/types/BlockCategories.h"
#include "inspector/NodeInspectorRows.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/TextPropertyComponent.h"
#include "ui/structure/BlockGestureOf.h"
#include "ui/structure/BlockOutline.h"
#include "ui/structure/FilterButton.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/StructurePanel.h"
#include "ui/structure/TouchInput.h"

namespace deduvave
{

namespace
{
    constexpr int maxLabelWidthForTabs = 265;

    // Rounded up to whole pixels so that a label sized from it does not cut the last glyph: a
    // width of 57.2 gives 58.
    float textWidthOf (const juce::Font& font, const juce::String& text)
    {
        return std::ceil (font.getStringWidthFloat (text));
    }

    // Null both for a missing node and for a node without an internal block, so callers need one
    // test. The result points into the block, so the mouse handlers fetch it anew for each event.
    InternalPlugin::CustomActions* actionsOf (GraphNode* node)
    {
        auto* block = node != nullptr ? node->getInternalPlugin() : nullptr;
        return block != nullptr ? &block->getCustomActions() : nullptr;
    }

    int snapAxis (int v)
    {
        const int grid = StructurePanel::gridSize, band = StructurePanel::snapDistance;
        const int line = (int) std::floor ((v + band) / (double) grid) * grid;   // nearest line below v + 8
        return v >= line - band && v < line + band ? line : v;
    }
}

// An internal block answers for itself and may compute the value; for other nodes the stored
// property is used.
juce::var ProcessingBlockComponent::readNodeProperty (GraphNode& node, const juce::String& name, const juce::var& defaultValue)
{
    if (auto* block = node.getInternalPlugin())
        return block->internalGetProperty (name, defaultValue);
    return node.getProperty (name, defaultValue);
}

juce::Point<int> ProcessingBlockComponent::readNodePosition (GraphNode& node)
{
    // Static, so the two key strings are built once and not at each call; update() comes through
    // here for every synchronisation.
    static const juce::String xKey (NodeProperties::xAsInt), yKey (NodeProperties::yAsInt);
    const auto read = [&node] (const juce::String& key)
    {
        // Whoever set it (a block state, the inspector), a block stands where the canvas can draw it.
        const auto value = readNodeProperty (node, key, 0);
        // A position may be held as text or as a number, and text goes through the project's own
        // integer parser.
        const auto position = value.isString() ? ProjectXmlValues::parseInt (value.toString()) : (int) value;
        return juce::jlimit (-NodeProperties::maxPosition, NodeProperties::maxPosition, position);
    };
    return { read (xKey), read (yKey) };
}

//==============================================================================
juce::Colour ProcessingBlockComponent::defaultColourFor (const juce::String& category, GraphRole role)
{
    return juce::Colour (BlockCategories::startingArgb (category, role));
}

juce::String ProcessingBlockComponent::colourToText (juce::Colour colour)
{
    // Hex ARGB text, as Colour::fromString reads it back: opaque red becomes "ffff0000". Widening
    // to 64 bits keeps the alpha's top bit from being taken as a sign.
    return juce::String::toHexString ((juce::int64) colour.getARGB());
}

bool ProcessingBlockComponent::isNodeBypassed (const GraphNode* node)
{
    if (node == nullptr)
        return false;
    // A processor's own bypass parameter wins over the node's flag, so automation of that
    // parameter shows on the block. Any value other than zero counts as bypassed.
    if (auto* p = node->getProcessor())
        if (auto* bypass = p->getBypassParameter())
            return bypass->getValue() != 0.0f;
    return node->isBypassed();
}

//==============================================================================
ProcessingBlockComponent::ProcessingBlockComponent (StructurePanel& c, NodeID id)
    : PropertyComponentsExposer ("ProcessingBlockComponent"),
      canvas (c), document (&c.getDocument()), nodeId (id),
      pinLayout (*this, c, id), menu (*this), editorOpener (*this)
{
    // Without a node or processor the constructor stops here: no buttons, no listeners, and
    // processor stays null, which other methods test for.
    auto* node = getNode();
    jassert (node != nullptr);
    if (node == nullptr || node->getProcessor() == nullptr)
        return;

    // Kept so that the destructor can still find the node if the lookup by id fails.
    nodeUuid = node->getProperty (NodeProperties::uuid, {}).toString();
    processor = node->getProcessor();
    role = graphRoleOf (processor);
    auto* block = node->getInternalPlugin();

    if (block != nullptr)
    {
        // The description decides colour, icon and tooltip. Internal blocks and graph inputs or
        // outputs supply their own; for any other processor only the category and name are filled
        // in.
        description = block->getPluginDescriptionX();
        block->getCustomActions().addActionListener (this);
        listensToActions = true;
        block->mainHostWindowHandleStateChanged (canvas.getMainWindow());
    }
    else if (auto* io = node->getIOProcessor())
    {
        io->fillInPluginDescription (description);
    }
    else
    {
        description.category = BlockCategories::hosted;
        description.name = processor->getName();
    }

    // Listens so that a bypass changed elsewhere can reach the block; the destructor removes this
    // listener again.
    if ((bypassParameter = processor->getBypassParameter()) != nullptr)
        bypassParameter->addListener (this);

    // The default colour is used only if the node has none. It is written back at once, so the
    // inspector's colour row finds a value and the text is in the form colourToText gives.
    const auto defaultColour = colourToText (defaultColourFor (description.category, role));
    blockColour = juce::Colour::fromString (node->getProperty (NodeProperties::dominantColour, defaultColour).toString());
    node->setProperty (NodeProperties::dominantColour, colourToText (blockColour), true);
    // Rebuilt for each new block from the processor's name and the node id, for example "Gain |
    // 12".
    node->setProperty (NodeProperties::nameID, processor->getName() + " | " + juce::String (id.uid), true);

    // Internal blocks have an icon by name, graph inputs and outputs by category, and everything
    // else shares the icon for hosted plugins.
    iconKey = description.pluginFormatName == "Internal" ? InternalPluginFormat::getIconKey (description.name)
            : BlockCategories::iconOf (description.pluginFormatName == "I/O" ? description.category
                                                                            : juce::String (BlockCategories::hosted));
    IconFactory::init();
    const auto found = IconFactory::icons.find (iconKey);
    // Only the icon's existence is settled here, because updateSize() reserves room for it. The
    // drawing itself is copied when the block first becomes visible.
    hasIcon = found != IconFactory::icons.end() && found->second != nullptr;

    powerButton = std::make_unique<FilterButton> ("A", blockColour, false, false, false, false);
    // A click flips the button before buttonClicked() runs, so that handler takes the state from
    // the node and then sets the button to match.
    powerButton->setClickingTogglesState (true);
    powerButton->addListener (this);
    // The block also receives the button's mouse events, so pressing or dragging on the button
    // selects or moves the block as well.
    powerButton->addMouseListener (this, false);
    addAndMakeVisible (*powerButton);

    // A processor without an editor still gets the button if it has parameters, and so does a
    // macro.
    if (processor->hasEditor() || ! processor->getParameters().isEmpty() || isMacro())
    {
        editButton = std::make_unique<FilterButton> ("E", blockColour, false, false, true, false);
        editButton->addListener (this);
        editButton->addMouseListener (this, false);
        addAndMakeVisible (*editButton);
    }

    const bool bypassed = isNodeBypassed (node);
    // No notification: it would arrive as a click in buttonClicked() and reverse the bypass state
    // being shown.
    powerButton->setToggleState (bypassed, juce::dontSendNotification);
    powerButton->setBypassedLook (bypassed);
    if (editButton != nullptr)
        editButton->setBypassedLook (bypassed);

    // JUCE then skips setting a clip region for this component, so paint() must keep to its own
    // bounds.
    setPaintingIsUnclipped (true);
    // A node with no label yet gets the processor's name stored as its label. One that has a label
    // matches it and returns at once, which is why the text is set and nameChanged() called again
    // below.
    setDisplayName (node->getProperty (NodeProperties::displayName, {}).toString(), false);

    nameLabel.setColour (juce::Label::textColourId, getIconColour());
    // Bold marks an active internal block and italic an inactive one; refreshLabel() applies the
    // same rule later. The style must be set before measuring, since it changes the text width.
    if (block != nullptr)
        labelFont.setStyleFlags (block->isActive() ? juce::Font::bold : juce::Font::italic);
    nameLabel.setFont (labelFont);
    nameLabel.setBorderSize ({});
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setText (labelTextFor (getDisplayName(), true), juce::dontSendNotification);
    addAndMakeVisible (nameLabel);

    nameChanged();
    updatePins();

    if (canvas.getOrientation() == 0)
    {
        // Stacked down the left edge below the icon, within the fixed height of 94. In the
        // horizontal layout both buttons stay hidden, so they get no bounds.
        powerButton->setBounds (1, 29, 27, 26);
        if (editButton != nullptr)
            editButton->setBounds (1, 56, 27, 27);
    }

    // A choice stored on the node wins; only a node without one takes the internal block's
    // default. The call below stores the result, so the default counts once.
    const bool startCompact = node->getProperties().contains (NodeProperties::compactView) ? (bool) node->getProperty (NodeProperties::compactView, false)
                            : block != nullptr && block->isCompactViewDefault();
    // Forced, because size, pins and button visibility must be set up even when the wanted state
    // equals the current one.
    toggleCompactView (startCompact, true, true);
    updateShape();

    document->addActionListener (this);

    // A block that decides its own ports gets both messages by hand, in their usual order, so its
    // pins are right from the start.
    if (block != nullptr && block->getCustomActions().portsHook)
    {
        actionListenerCallback ("refreshPorts");
        actionListenerCallback ("postRefreshPorts");
    }
}

ProcessingBlockComponent::~ProcessingBlockComponent()
{
    if (auto* parent = getParentComponent(); parent != nullptr && isVisible())
        parent->repaint (getBounds());   // JUCE repaints a removed child only when it is on screen

    {
        const juce::ScopedLock lock (canvas.getComponentLock());
        canvas.getSelection().deselect (this);

        auto* node = getNode();
        // The node may no longer be found under its id; the uuid gives a second way to reach it
        // and take this listener off its processor.
        if (node == nullptr && nodeUuid.isNotEmpty())
            node = canvas.getGraph().getNodeForUuid (nodeUuid, true, false, {});

        // Only a node that still holds our processor may be told we stop listening.
        if (node != nullptr && node->getProcessor() == processor && processor != nullptr)
        {
            if (bypassParameter != nullptr)
                bypassParameter->removeListener (this);
            if (listensToActions)
                if (auto* block = node->getInternalPlugin())
                    block->getCustomActions().removeActionListener (this);
        }
        document->removeActionListener (this);
    }
}

GraphNode* ProcessingBlockComponent::getNode() const
{
    return document->getGraph().getNodeForId (nodeId);
}

// Pressed or selected beats hovering, and hovering counts over child components too. A bypassed
// block keeps its colour but is drawn at alpha 0x3f, about a quarter.
juce::Colour ProcessingBlockComponent::getFrameColour() const
{
    auto frame = juce::Colour (0xff999999);
    if (isMouseButtonDown() || isSelected())
        frame = brightenedBy (frame, 0.9f);
    else if (isMouseOverOrDragging (true))
        frame = brightenedBy (frame, 0.4f);
    return frame.withAlpha ((juce::uint8) (isNodeBypassed (getNode()) ? 0x3f : 0xff));
}

juce::Colour ProcessingBlockComponent::getBodyColour() const
{
    return isNodeBypassed (getNode()) ? blockColour.withAlpha ((juce::uint8) 0x3f) : blockColour;
}

juce::Colour ProcessingBlockComponent::getIconColour() const
{
    return darkenedBy (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), 0.8f);
}

// Keeps the body's left edge at the stored x plus 14 for a block with inputs, whichever layout is
// shown: the vertical layout moves the whole block by 14, the compact horizontal one by 7 with a
// pin column of 7, and the full horizontal one by 0 with a column of 14.
int ProcessingBlockComponent::getPositionOffset() const
{
    if (! hasInputs())
        return 0;
    if (canvas.getOrientation() == 0)
        return 14;
    return compact ? 7 : 0;
}

//==============================================================================
// Names

juce::String ProcessingBlockComponent::getDisplayName() const
{
    auto* node = getNode();
    if (node == nullptr)
        return {};
    const auto fallback = node->getProcessor() != nullptr ? node->getProcessor()->getName() : juce::String();
    return node->getProperty (NodeProperties::displayName, fallback).toString();
}

// A block's label hook can replace the name by live text. For the name "Gain" and the text "3 dB"
// the label is "3 dB", or "Gain = 3 dB" with labelWithName. An empty text falls back to the name
// only during construction; later it is shown as it is.
juce::String ProcessingBlockComponent::labelTextFor (const juce::String& displayName, bool atConstruction) const
{
    if (auto* node = getNode())
        if (auto* block = node->getInternalPlugin())
            if (auto& hook = block->getCustomActions().labelHook)
            {
                const auto text = hook();
                if (atConstruction && text.isEmpty())
                    return displayName;
                return (block->getCustomActions().labelWithName ? displayName + " = " : juce::String()) + text;
            }
    return displayName;
}

void ProcessingBlockComponent::setDisplayName (const juce::String& newName, bool force)
{
    // Without force an unchanged name does nothing. The inspector's path uses force, because the
    // node may already hold the new name while label and size still have to follow.
    auto* node = getNode();
    if (node == nullptr || (! force && newName == getDisplayName()))
        return;

    auto name = newName;
    // Clearing the label brings back the processor's name, so an empty label is not stored here.
    if (name.isEmpty())
        name = node->getProcessor() != nullptr ? node->getProcessor()->getName() : juce::String();

    node->setProperty (NodeProperties::displayName, name, true);
    nameLabel.setText (labelTextFor (name, false), juce::dontSendNotification);
    nameChanged();
}

// Drops characters from the end until the text is narrower than the limit. It measures with the
// current label font, so the smaller compact font leaves room for more characters.
juce::String ProcessingBlockComponent::getShortenedName() const
{
    auto text = nameLabel.getText();
    while (text.isNotEmpty() && textWidthOf (labelFont, text) >= (float) maxLabelWidthForTabs)
        text = text.length() < 2 ? juce::String() : text.dropLastCharacters (1);
    return text;
}

void ProcessingBlockComponent::nameChanged()
{
    if (processor == nullptr)
        return;

    updateSize (false);
    updatePinsPositions();
    canvas.updateComponents ((juce::int64) nodeId.uid);

    // The macro shows its ports by name, so it must take them again even though the set of ports
    // is the same; hence the forced call.
    if (isMacroPort (role) && parentMacro != nullptr)
        parentMacro->updateMacroPorts (true);
    if (isTeleport (role))
        canvas.updateTeleports();
}

//==============================================================================
// Geometry

bool ProcessingBlockComponent::updateSize (bool keepWidth)
{
    const bool vertical = canvas.getOrientation() == 0;
    const float fontHeight = compact ? 10.0f : 13.0f;
    if (labelFont.getHeight() != fontHeight)
        labelFont.setHeight (fontHeight);

    const int textW = (int) textWidthOf (labelFont, nameLabel.getText());
    const int in = hasInputs() ? 1 : 0, out = hasOutputs() ? 1 : 0;
    const int ins = pinLayout.getNumIns(), outs = pinLayout.getNumOuts();
    const int numPins = ins + outs;

    // In each layout the width is the larger of what the label and the pins need, and the label's
    // share is capped so that it asks for 300 at most (262 + 38, 290 + 10, 296 + 4, 298 + 2). A
    // vertical full block with text 100 wide and three pins gets max (138, 88) = 138.
    int w = 0, h = 0;
    if (vertical && ! compact)
    {
        w = juce::jmax (juce::jmin (textW, 262) + 38, juce::jmax (numPins * 20, 4) + 28);
        h = 94;
    }
    else if (vertical)
    {
        w = juce::jmax (juce::jmin (textW, 290) + 10, juce::jmax (numPins * 6, 30) + 2);
        h = 24;
    }
    else if (! compact)
    {
        // Inputs and outputs stand in side columns, so height follows the longer column: two
        // inputs and one output give 30 + 15 = 45. With both columns the width is at least 156.
        w = juce::jmax (juce::jmin (textW + 14 * in + 14 * out, 296) + 4, 78 * in + 78 * out);
        h = juce::jmax (15, juce::jmax (ins, outs) * 15) + 15;
    }
    else
    {
        // An icon adds 20 to the least width and raises the least height from 17 to 31. Four
        // inputs need 4 * 6 + 12 = 36 and so exceed it.
        w = juce::jmax (juce::jmin (textW + 7 * in + 7 * out, 298) + 2, 13 * in + 13 * out + (hasIcon ? 20 : 0));
        h = juce::jmax (hasIcon ? 31 : 17, juce::jmax (ins, outs) * 6 + 12);
    }

    if (keepWidth)
        w = juce::jmax (w, getWidth());

    // Compared before setSize(), after which the sizes would be equal. A real change runs
    // resized() at once, which also puts the block back at its stored position.
    const bool changed = w != getWidth() || h != getHeight();
    setSize (w, h);

    const int fh = (int) fontHeight;
    if (vertical && ! compact)
    {
        nameLabel.setJustificationType (juce::Justification::bottomLeft);
        nameLabel.setBounds (30, 2, w - 32, fh);
    }
    else if (vertical)
    {
        nameLabel.setJustificationType (juce::Justification::horizontallyCentred);
        nameLabel.setBounds (2, 2, w - 4, fh);
    }
    else if (! compact)
    {
        nameLabel.setJustificationType (juce::Justification::bottomLeft);
        // The label starts 2 pixels inside the body and ends where the output column begins: at
        // width 156 with both columns it covers 16 to 142.
        nameLabel.setBounds (in ? 16 : 2, 0, w - 14 * in - 14 * out - 2, fh);
    }
    else
    {
        nameLabel.setJustificationType (juce::Justification::horizontallyCentred);
        nameLabel.setBounds (in ? 7 : 0, 0, w - 7 * in - 7 * out, fh);
    }
    nameLabel.setFont (labelFont);

    // Done even when the size is unchanged, since the compact state or the columns may differ at
    // the same size.
    placeIcon();
    updateShape();
    return changed;
}

// Blocks that are not shown cost no icon; the first time one becomes visible its copy is made.
void ProcessingBlockComponent::visibilityChanged()
{
    if (isVisible())
        makeIcon();
}

void ProcessingBlockComponent::makeIcon()
{
    if (icon != nullptr || ! hasIcon)
        return;

    // A copy of the shared drawing: parsing its SVG again for every block made opening a
    // large project slow.
    IconFactory::init();
    const auto found = IconFactory::icons.find (iconKey);
    if (found == IconFactory::icons.end() || found->second == nullptr)
        return;
    icon = found->second->createCopy();
    // Recolouring is applied to the copy, because the drawing in the icon table is shared by other
    // blocks.
    icon->replaceColour (juce::Colours::black, getIconColour());
    icon->setInterceptsMouseClicks (false, false);
    addChildComponent (*icon);
    // The vertical layout has room for the icon only in full view, the horizontal one only in
    // compact view. toggleCompactView() keeps to the same rule.
    icon->setVisible (canvas.getOrientation() == 0 ? ! compact : compact);
    placeIcon();
}

void ProcessingBlockComponent::placeIcon()
{
    if (icon == nullptr)
        return;

    if (canvas.getOrientation() == 0)
    {
        icon->setTransformToFit ({ 4.0f, 4.0f, 20.0f, 20.0f }, juce::RectanglePlacement::stretchToFit);
        return;
    }

    // Centres a 16 pixel box between the pin columns and below the top 11 pixels, which hold the
    // name. At 46 by 31 with both columns, x is 7 + (32 - 16) / 2 = 15 and y is 11 + (20 - 16) / 2
    // = 13. The jmin calls keep the insets within a block that is still smaller than them.
    const int W = getWidth(), H = getHeight();
    const int m = juce::jmin (H, 11);
    const int x0 = hasInputs() ? juce::jmin (W, 7) : 0;
    const int r = W - x0;
    const int a = hasOutputs() ? (r < 7 ? 0 : r - 7) : r;
    const juce::Rectangle<float> box ((float) (x0 + (a - 16) / 2), (float) (m + (H - m - 16) / 2), 16.0f, 16.0f);
    icon->setTransformToFit (box, juce::RectanglePlacement::centred);
}

void ProcessingBlockComponent::updateShape()
{
    // The outline is built here and kept, so paint() only fills two paths. It depends on size,
    // orientation, compact state, columns and edit button, so a change to any of them has to be
    // followed by this call.
    auto outline = BlockOutline::make (getWidth(), getHeight(), canvas.getOrientation() == 0, compact,
                                       hasInputs(), hasOutputs(), editButton != nullptr);
    framePath = std::move (outline.frame);
    bodyPath = std::move (outline.body);
    repaint();
}

// With useGiven the state is set to shouldBeCompact; without it the current state is flipped and
// shouldBeCompact is ignored.
void ProcessingBlockComponent::toggleCompactView (bool shouldBeCompact, bool useGiven, bool force)
{
    const bool newState = useGiven ? shouldBeCompact : ! compact;
    if (useGiven && newState == compact && ! force)
        return;

    compact = newState;
    if (auto* node = getNode())
        node->setProperty (NodeProperties::compactView, compact, true);

    const bool vertical = canvas.getOrientation() == 0;
    if (icon != nullptr)
        icon->setVisible (vertical ? ! compact : compact);
    if (powerButton != nullptr)
        powerButton->setVisible (vertical && ! compact);
    if (editButton != nullptr)
        editButton->setVisible (vertical && ! compact);

    // Size comes first, since the pins are then placed on the block's new bounds.
    updateSize (false);
    updatePinsPositions();
    canvas.updateComponents ((juce::int64) nodeId.uid);
}

bool ProcessingBlockComponent::hitTest (int x, int y)
{
    // JUCE asks a parent's hitTest() before it looks at the children, so a child outside the body
    // would get no mouse events without this loop.
    for (auto* child : getChildren())
        if (child->getBounds().contains (x, y))
            return true;

    // The bottom 10 pixels, and in the horizontal layout the 14 pixel side columns, do not count
    // as the body, so clicks there pass through to what lies behind unless a child covers the
    // spot.
    if (canvas.getOrientation() == 0)
        return y >= 0 && y < getHeight() - 10 && x < getWidth();
    const int in = hasInputs() ? 14 : 0, out = hasOutputs() ? 14 : 0;
    return x >= in && x < getWidth() - out && y >= 0 && y < getHeight();
}

void ProcessingBlockComponent::paint (juce::Graphics& g)
{
    g.setColour (getFrameColour());
    g.fillPath (framePath);
    g.setColour (getBodyColour());
    g.fillPath (bodyPath);
}

void ProcessingBlockComponent::resized()
{
    repaintWhereDrawn();
    update (true);
}

void ProcessingBlockComponent::moved()
{
    repaintWhereDrawn();
}

void ProcessingBlockComponent::childBoundsChanged (juce::Component*)
{
    repaint();
}

void ProcessingBlockComponent::repaintWhereDrawn()
{
    // The canvas keeps a picture of what it drew, and JUCE repaints after a move only for a
    // component on screen: a block moved while another tab shows must still leave no trace.
    if (auto* parent = getParentComponent())
        parent->repaint (drawnBounds.getUnion (getBounds()));
    drawnBounds = getBounds();
}

void ProcessingBlockComponent::update (bool)
{
    // Every synchronisation asks each block: the node is read directly, not through the
    // document's lookup by id and name.
    auto* node = getNode();

    // An audio device node's channels follow the device (set again whenever the graph is
    // prepared): a pin the device no longer has goes, one it gained comes. First, since
    // whether the block has inputs moves it.
    if (auto* io = node != nullptr ? node->getIOProcessor() : nullptr)
        if (io->getTotalNumInputChannels() != pinLayout.getNumAudioIns() || io->getTotalNumOutputChannels() != pinLayout.getNumAudioOuts())
            updatePins();

    const auto p = node != nullptr ? readNodePosition (*node) : juce::Point<int>();
    // The stored position is without the layout's offset, so the offset is added here and must not
    // be written back to the node.
    setTopLeftPosition (p.x + getPositionOffset(), p.y);
}

juce::String ProcessingBlockComponent::getTooltip()
{
    auto text = description.name + ": " + InternalPluginFormat::getHelp (description.name, description.category)
              + "\n\nBlock ID: " + juce::String (nodeId.uid) + "   Label: " + getDisplayName();
    if (auto* node = getNode())
    {
        const auto note = node->getProperty (NodeProperties::note, {}).toString();
        if (note.isNotEmpty())
            text << "\n\nNote: " << note;
    }
    return text;
}

//==============================================================================
// Pins, menu and editor: their own classes do the work.

void ProcessingBlockComponent::updatePins()                  { pinLayout.update(); }
void ProcessingBlockComponent::updatePinsPositions()         { pinLayout.place(); }

juce::Point<float> ProcessingBlockComponent::getPinPos (int channelIndex, bool isInput) const
{
    return pinLayout.endPoint (channelIndex, isInput);
}

void ProcessingBlockComponent::updateMacroPorts (bool force)
{
    if (! macroPortsChanged && ! force)
        return;
    // If the ports cannot be taken now, the flag stays set and a later call without force tries
    // again.
    if (! pinLayout.takeMacroPorts())
        return;

    macroPortsChanged = false;
    updateSize (false);
    updatePinsPositions();
}

juce::PopupMenu ProcessingBlockComponent::buildPopupMenu (bool withMouseEvent) const   { return menu.build (withMouseEvent); }
void ProcessingBlockComponent::showPopupMenu (const juce::MouseEvent* e)                 { menu.show (e); }
void ProcessingBlockComponent::handleMenuResult (int result, const juce::MouseEvent* e) { menu.handleResult (result, e); }
void ProcessingBlockComponent::renameBlock()                                            { menu.rename(); }
void ProcessingBlockComponent::editNote()                                               { menu.editNote(); }

void ProcessingBlockComponent::showWindow (PluginGUIType kind, bool inWindow)  { editorOpener.showWindow (kind, inWindow); }
void ProcessingBlockComponent::showEditor (bool windowPreferred, bool toggle)  { editorOpener.showEditor (windowPreferred, toggle); }
void ProcessingBlockComponent::detachEditorToWindow()                         { editorOpener.detachEditorToWindow(); }

//==============================================================================
juce::Point<int> ProcessingBlockComponent::snapToGrid (juce::Point<int> p, bool blockHasInputs)
{
    // Snaps the body's left edge rather than the stored x, so blocks with and without inputs line
    // up. With a grid of 20 and a band of 8, x = 3 becomes 17, snaps to 20 and is returned as 6.
    const int offset = blockHasInputs ? 14 : 0;
    return { snapAxis (p.x + offset) - offset, snapAxis (p.y) };
}

//==============================================================================
void ProcessingBlockComponent::mouseDown (const juce::MouseEvent& e)
{
    auto* actions = actionsOf (getNode());
    // With Alt held, a block that has a hook takes the whole press: no selection, no drag start
    // and no menu.
    if (actions != nullptr && e.mods.isAltDown() && actions->mouseDownHook)
    {
        actions->mouseDownHook (blockGestureOf (e));
        return;
    }

    // A block already in the selection leaves it untouched, so that a group can be dragged by any
    // of its members.
    if (! isSelected() && isVisible())
    {
        canvas.updateComponents ((juce::int64) nodeId.uid);
        canvas.getSelection().selectOnly (this);
        canvas.showProperties (*this);
    }

    // Every selected block remembers where it stood, after the selection is settled. mouseDrag()
    // adds the total offset to these starts.
    for (auto* block : canvas.getBlocks())
        if (block->isSelected())
            block->dragStart = document->getNodePosition (block->nodeId);

    if (TouchInput::isOnTouchDevice())
    {
        // On a touch device a held press opens the menu in place of the popup click.
        longPress.begin();
        return;
    }
    if (e.mods.isPopupMenu())
        showPopupMenu (&e);
}

void ProcessingBlockComponent::mouseDrag (const juce::MouseEvent& e)
{
    auto* actions = actionsOf (getNode());
    if (actions != nullptr && e.mods.isAltDown() && actions->dragHook)
    {
        actions->dragHook (blockGestureOf (e));
        return;
    }

    const int distance = juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition));
    if (distance == 0)
        return;
    // A finger is rarely still, so up to 5 pixels of movement leave the long press running.
    if (TouchInput::isOnTouchDevice() && distance > 5)
        longPress.cancel();
    if (e.mods.isPopupMenu())
        return;

    // Shift reverses the grid setting: it frees the move when the grid is on and snaps when it is
    // off.
    const bool snap = canvas.isUsingGrid() != e.mods.isShiftDown();
    // Measured against the canvas, because the block itself moves under the pointer during the
    // drag.
    const auto offset = e.getEventRelativeTo (&canvas).getOffsetFromDragStart();
    bool first = true;

    for (auto* block : canvas.getBlocks())
    {
        if (! block->isSelected())
            continue;

        // Computed from the start position and not from the current one, so that snapping does not
        // pile up from event to event.
        auto p = block->dragStart + offset;
        if (snap)
            p = snapToGrid (p, block->hasInputs());
        document->setNodePosition (block->nodeId, p);
        canvas.updateComponents ((juce::int64) block->nodeId.uid);

        // Only the first selected block grows the canvas and scrolls the view, so a group does not
        // do so once per member. On a canvas 1000 wide, an x of 980 is past 979 and widens it to
        // 1010.
        if (first)
        {
            first = false;
            if (p.x > canvas.getWidth() - 21)
                canvas.setSize (canvas.getWidth() + 10, canvas.getHeight());
            if (p.y > canvas.getHeight() - 21)
                canvas.setSize (canvas.getWidth(), canvas.getHeight() + 10);
            auto& viewport = canvas.getViewport();
            const auto inViewport = viewport.getLocalPoint (this, e.getPosition());
            viewport.autoScroll (inViewport.x, inViewport.y, 21, 10);
        }
    }
}

void ProcessingBlockComponent::mouseUp (const juce::MouseEvent& e)
{
    longPress.release();

    if (e.mouseWasDraggedSinceMouseDown())
    {
        // The document is told once, when the drag ends, and only then is the canvas, which may
        // have grown on the way, shrunk again.
        document->changed();
        canvas.shrinkPanel();
        return;
    }

    // Exactly two, so a third quick click does not act a second time.
    if (e.getNumberOfClicks() != 2)
        return;

    if (auto* actions = actionsOf (getNode()))
    {
        if (e.mods.isAltDown())
        {
            if (actions->altDoubleClickHook)
                actions->altDoubleClickHook (blockGestureOf (e));
            // For an internal block an Alt double click ends here even without a hook, so it opens
            // neither the editor nor the rename box.
            return;
        }
        if (actions->doubleClickHook)
        {
            actions->doubleClickHook (blockGestureOf (e));
            return;
        }
    }

    if (processor != nullptr && getNode() != nullptr && processor->hasEditor())
        showEditor (true, true);
    else
        menu.rename();
}

void ProcessingBlockComponent::mouseEnter (const juce::MouseEvent&) { repaint(); }
void ProcessingBlockComponent::mouseExit (const juce::MouseEvent&)  { repaint(); }

//==============================================================================
void ProcessingBlockComponent::buttonClicked (juce::Button* button)
{
    if (button == powerButton.get())
    {
        // The new state is the opposite of the node's, not of the button's, which the click has
        // already flipped. If the node is gone, the button is put back to off.
        if (auto* node = getNode())
            setBypass (! isNodeBypassed (node));
        else
            powerButton->setToggleState (false, juce::dontSendNotification);
        repaint();
    }
    else if (button == editButton.get())
    {
        showEditor (true, false);
    }
}

void ProcessingBlockComponent::setBypass (bool shouldBeBypassed)
{
    auto* node = getNode();
    if (node == nullptr)
        return;

    // The flag acts on the running graph, while the property is the copy kept with the node's
    // other properties.
    node->setBypassed (shouldBeBypassed);
    node->setProperty (NodeProperties::bypassed, shouldBeBypassed, true);
    powerButton->setToggleState (shouldBeBypassed, juce::dontSendNotification);
    powerButton->setBypassedLook (shouldBeBypassed);
    if (editButton != nullptr)
        editButton->setBypassedLook (shouldBeBypassed);
    repaint();

    // A macro passes its state to each block directly inside it, and inner macros pass it on in
    // turn. The blocks' own earlier states are overwritten, not restored later.
    if (isMacro())
        for (auto* inner : canvas.getBlocks())
            if (inner->parentMacro == this)
                inner->setBypass (shouldBeBypassed);
}

//==============================================================================
void ProcessingBlockComponent::setParentMacro (ProcessingBlockComponent* macro)
{
    if (macro == parentMacro)
        return;

    // The macro is only marked here; its pins change when updateMacroPorts() next runs, so several
    // ports can join at the cost of one rebuild.
    if (macro != nullptr && isMacroPort (role))
        macro->macroPortsChanged = true;

    parentMacro = macro;
    // The macro is stored by its node id, with 0 for a block that lies in none.
    if (auto* node = getNode())
        node->setProperty (NodeProperties::parentMacro, macro != nullptr ? (int) macro->nodeId.uid : 0, true);
}

void ProcessingBlockComponent::refreshLabel()
{
    auto* node = getNode();
    auto* block = node != nullptr ? node->getInternalPlugin() : nullptr;
    if (block == nullptr)
        return;

    labelFont.setStyleFlags (block->isActive() ? juce::Font::bold : juce::Font::italic);
    nameLabel.setFont (labelFont);

    auto& actions = block->getCustomActions();
    // The font style has been refreshed by now; without a hook the text cannot have changed, so
    // the size is left alone.
    if (! actions.labelHook)
        return;
    nameLabel.setText (labelTextFor (getDisplayName(), false), juce::dontSendNotification);
    // The width is kept or grown, and the pins are placed again only if the size really changed.
    if (updateSize (true))
        updatePinsPositions();
}

// Receives messages from both the document and the block's processor; those it does not know are
// ignored.
void ProcessingBlockComponent::actionListenerCallback (const juce::String& message)
{
    if (message == "refreshLabel")
        refreshLabel();
    else if (message.startsWith ("attach_"))
        editorOpener.handleAttach (message);
    else if (message == "refreshPorts" || message == "postRefreshPorts")
        pinLayout.followPinChange (message);
}

//==============================================================================
void ProcessingBlockComponent::createPropertyEditors (PropertyListBuilder& builder, WithProperties*)
{
    builder.add (std::make_unique<TextPropertyComponent> (this, NodeProperties::nameID, "Name | ID", 64, false, false));
    builder.add (std::make_unique<TextPropertyComponent> (this, NodeProperties::displayName, "Label", 64, false, true));
    builder.add (std::make_unique<TextPropertyComponent> (this, NodeProperties::note, "Note", 64000, true, true));
    builder.add (std::make_unique<ColourButtonPropertyComponent> (this, NodeProperties::dominantColour, "Colour"));

    if (auto* node = getNode())
        NodeInspectorRows::addRefusals (builder, *node);

    // The block's own rows come first, then the processor's. The processor pointer is used only
    // while the node can still be found.
    if (getNode() != nullptr && processor != nullptr)
        PropertyComponentsExposer::addRowsOf (*processor, builder, nullptr);
}

void ProcessingBlockComponent::internalSetProperty (const juce::String& name, const juce::var& value)
{
    if (auto* node = getNode())
        node->setProperty (name, value, true);
}

// The default is ignored: a property the node lacks is returned as an empty value.
juce::var ProcessingBlockComponent::internalGetProperty (const juce::String& name, const juce::var&) const
{
    if (auto* node = getNode())
        return node->getProperty (name, {});
    return {};
}

void ProcessingBlockComponent::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == NodeProperties::dominantColour)
    {
        // The text is parsed and stored again from the resulting colour, so the node holds it in
        // the form colourToText gives, whatever spelling came in. Both buttons keep their own
        // colour and have to be told.
        blockColour = juce::Colour::fromString (value.toString());
        if (auto* node = getNode())
            node->setProperty (NodeProperties::dominantColour, colourToText (blockColour), true);
        repaint();
        powerButton->setColour (blockColour);
        if (editButton != nullptr)
            editButton->setColour (blockColour);
    }
    else if (name == NodeProperties::displayName)
    {
        setDisplayName (value.toString(), true);
    }
}

} // namespace deduvave

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/graph/AudioProcessorGraph.h"
#include "ui/structure/LongPress.h"

namespace deduvave
{

class GraphHolderDocument;
class StructurePanel;

/** One pin of a block: a marker whose shape tells its kind and direction, its label, and a
    tooltip with its number, name and note. A press starts a wire drag on the canvas; its menu
    renames it, restores its default name or edits its note. Label and note are properties of
    the pin's graph node (for a Macro block's pin, the port block's), so they are saved with the
    project and survive every rebuild of the pins. Message thread. */
class PinComponent : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    using NodeAndChannel = AudioProcessorGraph::NodeAndChannel;

    PinComponent (StructurePanel& panel, NodeAndChannel pin, bool isInput, int index, bool isUniversal);
    ~PinComponent() override;

    /** The key under which the pin's label and note are stored on the node: "InPin.3." ... */
    const juce::String& getPropertyPrefix() const noexcept    { return propertyPrefix; }
    const juce::String& getDefaultLabel() const noexcept      { return defaultLabel; }
    const juce::String& getBaseTooltip() const noexcept       { return baseTooltip; }
    /** The stored label, else the default one. */
    juce::String getLabel() const;
    /** The pin's kind (audio, MIDI, value). */
    SignalType getKind() const noexcept;
    /** The marker's fill for the pin's current state. */
    juce::Colour getMarkerColour() const;

    enum MenuItems { renameItem = 1, defaultNameItem = 2, noteItem = 3 };
    juce::PopupMenu buildPopupMenu() const;
    void showPopupMenu();
    /** Runs a menu choice, as the menu does when it closes. */
    void handleMenuResult (int result);

    /** The pin's mark, grown a little for an easy aim, in the pin's coordinates: the pin takes
        the mouse only there, so a click elsewhere on its column (label, empty space) reaches
        the block under it. */
    juce::Rectangle<int> getMarkArea() const;
    bool hitTest (int x, int y) override;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    const NodeAndChannel pin;
    const bool isInput;
    const int index;
    const bool isUniversal;
    int busIndex = 0;
    bool compact = false;
    bool connected = false;
    bool active = false;
    juce::Colour colour;

private:
    GraphNode* findNode() const;
    juce::String notePart (const GraphNode& node, const juce::String& note) const;
    juce::Path makeMarker() const;

    juce::Font font { 11.0f, juce::Font::plain };
    StructurePanel& panel;
    GraphHolderDocument* document;
    std::unique_ptr<juce::PopupMenu> menu;
    juce::String defaultLabel, baseTooltip, propertyPrefix;
    LongPress longPress { [this] { showPopupMenu(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PinComponent)
};

} // namespace deduvave

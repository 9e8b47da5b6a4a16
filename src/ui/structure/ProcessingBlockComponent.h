#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>

#include "engine/AudioProcessorGraph.h"
#include "engine/PropertyComponentsExposer.h"
#include "ui/structure/ComponentWithProperties.h"
#include "ui/structure/Selectable.h"

namespace deduvave
{

class FilterButton;
class GraphHolderDocument;
class PinComponent;
class StructurePanel;

/** One graph node on the canvas: a coloured body with its label, icon, power and edit
    buttons, and its pins. It holds the node's id, never the node, and looks the node up when
    it needs it; name, colour, note, compact view and position live as node properties.
    Message thread. */
class ProcessingBlockComponent : public juce::Button::Listener,
                                 public juce::MultiTimer,
                                 public juce::TooltipClient,
                                 public juce::AudioProcessorParameter::Listener,
                                 public Selectable,
                                 public juce::ActionListener,
                                 public PropertyComponentsExposer,
                                 public ComponentWithProperties
{
public:
    using NodeID = AudioProcessorGraph::NodeID;

    /** The node must exist in the canvas's graph. */
    ProcessingBlockComponent (StructurePanel& canvas, NodeID nodeId);
    ~ProcessingBlockComponent() override;

    //==============================================================================
    NodeID getNodeId() const noexcept                             { return nodeId; }
    /** The node's "uuid" as read at construction. */
    const juce::String& getNodeUuid() const noexcept              { return nodeUuid; }
    /** The processor the component was built for (not owned; may be gone). */
    juce::AudioProcessor* getBuiltForProcessor() const noexcept   { return processor; }
    /** The live node, or null when it left the graph. */
    GraphNode* getNode() const;
    StructurePanel& getCanvas() const noexcept                    { return canvas; }

    ProcessingBlockComponent* getParentMacro() const noexcept    { return parentMacro; }
    void setParentMacro (ProcessingBlockComponent* macro);

    const juce::OwnedArray<PinComponent>& getPins() const noexcept  { return pins; }
    bool isCompact() const noexcept                               { return compact; }

    //==============================================================================
    juce::String getDisplayName() const;
    void setDisplayName (const juce::String& name, bool force);
    void nameChanged();
    bool updateSize (bool keepWidth);
    void updateShape();
    void toggleCompactView (bool shouldBeCompact, bool useGiven, bool force);

    /** Re-reads the processor's pin counts and rebuilds the pins when they changed. */
    void updatePins();
    /** Places every pin inside the block. */
    void updatePinsPositions();
    /** Rebuilds a Macro block's pins from the port blocks inside it. */
    void updateMacroPorts (bool force);
    /** The canvas point where a wire ends at the pin with that channel on that side;
        (-10000, -10000) when no such pin exists. */
    juce::Point<float> getPinPos (int channelIndex, bool isInput) const;

    //==============================================================================
    void buttonClicked (juce::Button* button) override;
    juce::String getTooltip() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void update (bool force) override;
    void timerCallback (int timerID) override;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override {}
    void actionListenerCallback (const juce::String& message) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void internalSetProperty (const juce::String& name, const juce::var& value) override;
    juce::var internalGetProperty (const juce::String& name, const juce::var& defaultValue) const override;

    /** Counts the blocks that hold processing suspended while they rebuild pins. */
    static std::atomic<int> suspensions;

private:
    void buildPins();

    StructurePanel& canvas;
    GraphHolderDocument* document;
    NodeID nodeId;
    juce::OwnedArray<PinComponent> pins;
    int numMidiIns = 0, numMidiOuts = 0, numAudioIns = 0, numAudioOuts = 0, numValueIns = 0, numValueOuts = 0;
    juce::String nodeUuid;
    juce::Label nameLabel;
    juce::AudioProcessor* processor = nullptr;
    ProcessingBlockComponent* parentMacro = nullptr;
    bool macroPortsChanged = false;
    juce::Point<int> dragStart;
    bool compact = false;
    juce::PluginDescription description;
    juce::Colour blockColour;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessingBlockComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessingBlockComponent)
};

} // namespace deduvave

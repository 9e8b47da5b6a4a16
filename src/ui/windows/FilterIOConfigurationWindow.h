#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

#include "ui/windows/NumberedBoxes.h"
#include "engine/graph/AudioProcessorGraph.h"

namespace deduvave
{

/** The "IO" editor of a node: picks a bus on each side, enables or disables it, chooses its
    channel layout, adds and removes buses. Every change goes straight to the processor and
    then costs the node all its wires, since its pins changed.

    While the editor exists the processor is stopped (suspended, resources released). When it
    goes, the processor is always prepared again (at the graph's rate and block size, or its
    own last ones when no graph is known) and resumed, and the graph rebuilds its render
    sequence for the new channel counts. Message thread. */
class FilterIOConfigurationWindow : public juce::AudioProcessorEditor
{
public:
    /** Where the editor finds the processor's node; both parts may be absent. */
    struct GraphAccess
    {
        AudioProcessorGraph* graph = nullptr;
        /** Told after a change removed the node's wires, so the canvas can rebuild its pins. */
        std::function<void (NodeID)> busesChanged;
    };

    FilterIOConfigurationWindow (juce::AudioProcessor& processor, GraphAccess access);
    /** Without a graph: only the processor changes. */
    explicit FilterIOConfigurationWindow (juce::AudioProcessor& processor);
    ~FilterIOConfigurationWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** After a change: removes the node's wires and lets the canvas rebuild its pins. */
    void update();

    class InputOutputConfig;
    InputOutputConfig* getInputsPanel() const noexcept    { return inConfig.get(); }
    InputOutputConfig* getOutputsPanel() const noexcept   { return outConfig.get(); }
    InputOutputConfig* getOtherPanel (const InputOutputConfig& panel) const noexcept;

    /** Stops the processor again if a graph rebuild prepared it since the last change. */
    void keepStopped();

    class InputOutputConfig : public juce::Component,
                              private juce::ComboBox::Listener,
                              private juce::Button::Listener,
                              private NumberedBoxes::Listener
    {
    public:
        InputOutputConfig (FilterIOConfigurationWindow& owner, bool isInput);
        ~InputOutputConfig() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        void updateBusButtons();
        void updateBusLayout();

        int getSelectedBus() const noexcept              { return currentBus; }
        bool isInputSide() const noexcept                { return isInput; }
        juce::ComboBox& getLayoutChoice() noexcept       { return layouts; }
        juce::ToggleButton& getEnableToggle() noexcept   { return enabledToggle; }
        NumberedBoxes& getBusSelector() noexcept         { return busSelector; }
        juce::Label& getBusName() noexcept               { return nameLabel; }

        // NumberedBoxes::Listener
        void addColumn() override;
        void removeColumn() override;
        void columnSelected (int columnId) override;

    private:
        void comboBoxChanged (juce::ComboBox*) override;
        void buttonClicked (juce::Button*) override;
        void buttonStateChanged (juce::Button*) override;
        void applyEnableToggle();
        juce::AudioProcessor::Bus* currentBusObject() const;
        void refreshOther();
        void refreshBothPanels();

        FilterIOConfigurationWindow& owner;
        juce::Label ioTitle { "ioLabel" }, nameLabel, nameTitle { "nameLabel" }, layoutTitle { "layoutLabel" };
        juce::ToggleButton enabledToggle { "Enabled" };
        juce::ComboBox layouts;
        NumberedBoxes busSelector;
        const bool isInput;
        int currentBus = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputOutputConfig)
    };

private:
    GraphNode* findNode() const;
    void resumeProcessor();

    juce::Label title { "title" };
    std::unique_ptr<InputOutputConfig> inConfig, outConfig;
    juce::WeakReference<AudioProcessorGraph> graph;
    std::function<void (NodeID)> busesChanged;
    double lastSampleRate = 0.0;
    int lastBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterIOConfigurationWindow)
};

} // namespace deduvave

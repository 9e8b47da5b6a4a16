/*
 * Plays the part of a plugin in window tests: it leaves the audio untouched, records the host's
 * calls in public counters, and takes its programs, editor and bus rules from the constructor. One
 * flag governs the bus queries, so a processor with fixed buses refuses adding, removing and
 * disabling alike. Tests read and set the public fields directly.
 */
#pragma once

#include "support/ProcessorDefaults.h"

#include <functional>

namespace deduvave::test
{

/** A processor for the editor windows: named programs, a parameter, stereo buses that can be
    added, removed and disabled, optionally an editor of its own, and counts of the prepare and
    release calls. `onDestroy` runs first thing in its destructor, so a test can see what was
    still alive when the processor went. */
class EditorTestProcessor : public ProcessorDefaults<juce::AudioProcessor>
{
public:
    explicit EditorTestProcessor (juce::StringArray programNames = { "First", "Second", "Third" },
                                  bool ownEditor = false, bool changeableBuses = true)
        : ProcessorDefaults (BusesProperties().withInput ("Main In", juce::AudioChannelSet::stereo())
                                              .withOutput ("Main Out", juce::AudioChannelSet::stereo())),
          programs (std::move (programNames)), withEditor (ownEditor), changeable (changeableBuses)
    {
        addParameter (new juce::AudioParameterFloat (juce::ParameterID { "level", 1 }, "Level", 0.0f, 1.0f, 0.25f));
    }

    ~EditorTestProcessor() override
    {
        // Members are destroyed after this body, so the callback can still read the counters. It
        // is empty unless a test sets it, and calling an empty std::function would throw.
        if (onDestroy)
            onDestroy();
    }

    std::function<void()> onDestroy;
    int prepares = 0, releases = 0, processed = 0;
    double preparedRate = 0.0;
    int current = 0;
    // Read when createEditor() runs, so a test sets it before the editor is opened; later changes
    // do not resize an editor already made.
    juce::Point<int> editorSize { 320, 180 };

    const juce::String getName() const override               { return "Editor Test"; }
    void prepareToPlay (double rate, int) override             { ++prepares; preparedRate = rate; }
    void releaseResources() override                           { ++releases; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { ++processed; }

    int getNumPrograms() override                              { return programs.size(); }
    int getCurrentProgram() override                           { return current; }
    void setCurrentProgram (int index) override                { current = index; }
    // setCurrentProgram() stores any index it is given; for one out of range StringArray returns
    // an empty string here.
    const juce::String getProgramName (int index) override     { return programs[index]; }

    bool hasEditor() const override                            { return withEditor; }
    juce::AudioProcessorEditor* createEditor() override
    {
        if (! withEditor)
            return nullptr;

        struct Own : public juce::AudioProcessorEditor
        {
            Own (juce::AudioProcessor& p, juce::Point<int> size) : AudioProcessorEditor (p) { setSize (size.x, size.y); }
            void paint (juce::Graphics& g) override
            {
                g.fillAll (juce::Colours::darkslateblue);
                g.setColour (juce::Colours::white);
                g.drawText ("Own editor", getLocalBounds(), juce::Justification::centred);
            }
        };

        // Ownership passes to the caller, as is usual for JUCE editors.
        return new Own (*this, editorSize);
    }

    bool canAddBus (bool) const override                       { return changeable; }
    // True even for the last bus on a side, so keeping at least one bus is up to the window.
    bool canRemoveBus (bool) const override                    { return changeable; }
    bool canApplyBusCountChange (bool, bool isAdding, BusProperties& properties) override
    {
        if (! changeable)
            return false;

        if (isAdding)
        {
            // The new bus is not counted yet: with one input and one output bus the first added is
            // "Extra 2", the next "Extra 3", whichever side it joins.
            properties.busName = "Extra " + juce::String (getBusCount (true) + getBusCount (false));
            properties.defaultLayout = juce::AudioChannelSet::mono();
            properties.isActivatedByDefault = true;
        }

        return true;
    }

    /** Up to eight channels a bus, or none. */
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        // One unsupported set on either side rejects the whole layout. A disabled set has no
        // channels, so it passes the limit of 8 and is refused only when the buses are fixed.
        for (const auto* sets : { &layout.inputBuses, &layout.outputBuses })
            for (const auto& set : *sets)
                if (set.size() > 8 || (! changeable && set.isDisabled()))
                    return false;

        return true;
    }

private:
    juce::StringArray programs;
    bool withEditor, changeable;
};

} // namespace deduvave::test

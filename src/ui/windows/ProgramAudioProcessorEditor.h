#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace deduvave
{

/** The "Programs" editor of a node: the processor's program names, one row each, in a
    property panel. Clicking a row makes that program current; the current one is marked.
    The names are read once, when the editor is made.

    The window form and the docked form differ only in their background.
    Message thread, except the processor's listener calls (any thread). */
class ProgramAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    enum class Form { window, docked };

    ProgramAudioProcessorEditor (juce::AudioProcessor& processor, Form form);
    ~ProgramAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The colour the form fills its background with. */
    juce::Colour getBackgroundColour() const;

    juce::PropertyPanel& getPanel() noexcept   { return panel; }

    static constexpr int rowHeight = 25;

    /** One program: a row that shows the name and selects the program when clicked. */
    class PropertyComp : public juce::PropertyComponent,
                         private juce::AudioProcessorListener,
                         private juce::AsyncUpdater
    {
    public:
        PropertyComp (const juce::String& name, juce::AudioProcessor& processor, int programIndex);
        ~PropertyComp() override;

        void refresh() override {}
        void paint (juce::Graphics&) override;
        void mouseUp (const juce::MouseEvent&) override;

        int getProgramIndex() const noexcept      { return index; }
        bool isCurrentProgram() const;

    private:
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void handleAsyncUpdate() override         { repaint(); }

        juce::AudioProcessor& processor;
        const int index;
    };

private:
    juce::PropertyPanel panel;
    const Form form;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramAudioProcessorEditor)
};

} // namespace deduvave

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace deduvave
{

/** Puts one plug-in through what the host will do with it: create one and delete it unused,
    create it again, prepare it, feed it
    blocks of noise and MIDI notes, release it, prepare and run it again (a graph rebuild does
    that), open its editor once for a while when there is a display, and delete it.

    Memory the plug-in gets from the C library is filled with a pattern meanwhile, never zero
    by luck, so that one using what it never set fails here, not later on stage.

    Run by the scan's child process, off the message thread (it stands for the audio thread);
    creation, the editor and deletion go to the message thread, which must keep running. A
    plug-in that crashes or hangs takes the child down, which is the point. Each stage is
    announced first, so that whoever watches the child can say where it died. */
class PluginTrial
{
public:
    /** Receives "instantiating", "processing audio" and so on before each stage. */
    using StageListener = std::function<void (const juce::String& stage)>;

    PluginTrial (juce::AudioPluginFormat& format, StageListener onStage);

    /** Blocks of 512 samples in the first and in the second run. */
    static constexpr int firstRunBlocks = 48, secondRunBlocks = 16, blockSize = 512;
    static constexpr double sampleRate = 44100.0;
    /** How long the editor stays open (its idle and timers run meanwhile). */
    static constexpr int editorOpenMs = 400;

    /** Empty when the plug-in came through; otherwise why it is refused (it failed to load,
        or a stage reported an error). */
    juce::String run (const juce::PluginDescription& type, bool openEditor);

private:
    void stage (const juce::String& name) const;
    void process (juce::AudioPluginInstance& instance, int blocks, juce::Random& random);

    juce::AudioPluginFormat& format;
    StageListener onStage;
};

} // namespace deduvave

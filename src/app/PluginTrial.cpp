#include "app/PluginTrial.h"

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

namespace deduvave
{

namespace
{
    /** Runs the function on the message thread and waits for it (directly when already there). */
    void onMessageThread (std::function<void()> function)
    {
        juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* f) -> void*
        {
            (*static_cast<std::function<void()>*> (f)) ();
            return nullptr;
        }, &function);
    }

    /** While it lives, the C library fills what it hands out (calloc aside) and what it takes
        back with a pattern. A plug-in that uses members it never set gets zeros from memory
        fresh from the system, which the first instance of a large one usually is, and the
        leftovers of freed blocks later on: it works in a first try and crashes after a block
        was removed and made again (Calf Wavetable). Filled, it fails the trial every time. */
    class FilledMemory
    {
    public:
        FilledMemory()
        {
           #if defined (__GLIBC__)
            mallopt (M_PERTURB, pattern);
           #endif
        }

        ~FilledMemory()
        {
           #if defined (__GLIBC__)
            mallopt (M_PERTURB, 0);
           #endif
        }

        FilledMemory (const FilledMemory&) = delete;
        FilledMemory& operator= (const FilledMemory&) = delete;

    private:
        static constexpr int pattern = 0xa5;
    };
}

PluginTrial::PluginTrial (juce::AudioPluginFormat& formatToUse, StageListener listener)
    : format (formatToUse), onStage (std::move (listener))
{
}

void PluginTrial::stage (const juce::String& name) const
{
    if (onStage)
        onStage (name);
}

void PluginTrial::process (juce::AudioPluginInstance& instance, int blocks, juce::Random& random)
{
    const int channels = juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> audio (channels, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < blocks; ++block)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                audio.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);

        // A chord that starts, moves a controller and the pitch wheel, and ends: instruments
        // and MIDI effects get the events they are made for, audio effects ignore them.
        midi.clear();
        const auto phase = block % 16;
        if (phase == 0)
            for (int note : { 48, 60, 64, 67 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note);
        if (phase == 4)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 10);
        if (phase == 6)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 10000), 100);
        if (phase == 12)
            for (int note : { 48, 60, 64, 67 })
                midi.addEvent (juce::MidiMessage::noteOff (1, note), blockSize - 1 - note);

        instance.processBlock (audio, midi);
    }
}

juce::String PluginTrial::run (const juce::PluginDescription& type, bool openEditor)
{
    const FilledMemory filled;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
    const auto create = [&]
    {
        onMessageThread ([&] { instance = format.createInstanceFromDescription (type, sampleRate, blockSize, error); });
        return instance != nullptr;
    };

    // A block removed (or a project closed) before audio ever ran deletes an instance that was
    // never activated: some plug-ins free then what only activation allocates.
    stage ("instantiating");
    if (! create())
        return error.isNotEmpty() ? error : juce::String ("it could not be created");

    stage ("deleting an instance never activated");
    onMessageThread ([&] { instance.reset(); });

    stage ("instantiating again");
    if (! create())
        return error.isNotEmpty() ? error : juce::String ("it could not be created a second time");

    juce::Random random (type.name.hashCode());

    for (const int blocks : { firstRunBlocks, secondRunBlocks })
    {
        stage ("activating");
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);

        stage ("processing audio and MIDI");
        process (*instance, blocks, random);

        stage ("deactivating");
        instance->releaseResources();
    }

    if (openEditor && instance->hasEditor())
    {
        stage ("opening its editor");
        juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
        onMessageThread ([&]
        {
            editor = instance->createEditorIfNeeded();
            if (editor != nullptr)
            {
                editor->setTopLeftPosition (40, 40);
                editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
                editor->setVisible (true);
            }
        });

        if (editor != nullptr)
        {
            stage ("running its editor");
            juce::Thread::sleep (editorOpenMs);

            stage ("closing its editor");
            onMessageThread ([&] { delete editor.getComponent(); });
        }
    }

    stage ("deleting");
    onMessageThread ([&] { instance.reset(); });
    return {};
}

} // namespace deduvave

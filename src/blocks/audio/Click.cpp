/*
 * Plays a short stereo sound from its start on a trigger event or a play request. A change of
 * either sound property leads through load to a file, and once that is opened soundOpened
 * publishes its stream. On the audio thread process picks the stream up, restarts it when asked
 * and renders it.
 */
#include "blocks/audio/Click.h"
#include "blocks/audio/ClickSounds.h"
#include "blocks/audio/SoundFiles.h"

#include "inspector/ButtonPropertyComponent.h"
#include "inspector/ChoicePropertyComponent.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/TextPropertyComponent.h"

namespace deduvave
{

Click::Click()
    : BlockType (typeName, { 0, 2, 1, 0 }, { "Trigger Input" }, {}, { "Trigger" }, {},
                  BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true), false)
{
    attachVar ("ClickSound", clickSound);
    setProperty ("ClickSound", ClickSounds::choiceOf (ClickSounds::entries().getReference (0)), true);
    setProperty ("ClickSoundCustomPath", juce::String(), false);
}

void Click::onPropertySet (const juce::String& name, const juce::var&)
{
    if (countRowButton (name))
        return;

    if (name == "ClickSound" || name == "ClickSoundCustomPath")
        load();
}

void Click::load()
{
    const auto choice = getProperty ("ClickSound").toString();

    // The custom choice takes its file from the path property, so the two properties are read
    // together and a change of either one loads again.
    if (choice == ClickSounds::customChoice())
    {
        const auto text = getProperty ("ClickSoundCustomPath").toString();
        loadFile (SoundFiles::resolvePath (text), text);
        return;
    }

    const auto file = ClickSounds::fileFor (choice);
    if (file == juce::File())
    {
        // Returning before loadFile leaves the sound in use untouched; just the status tells of
        // the unknown choice.
        setStatus ("\"" + choice + "\" is not one of the click sounds");
        return;
    }
    loadFile (file, file.getFileName());
}

void Click::soundOpened (Opened sound)
{
    publishStream (std::move (sound));
}

void Click::process (juce::AudioBuffer<float>& audio, ValueBuffers&)
{
    auto* stream = acquireStream();

    // Only the last trigger of a block counts; the click starts at the block's first sample.
    const auto& trigger = staged (0);
    // Trigger values 1, 1, 0 in one block do not start the click, since the last is not above 0.
    int restarts = trigger.getNumEvents() > 0 && trigger.getValue (trigger.getNumEvents() - 1) > 0.0 ? 1 : 0;
    // Play requests are taken before the check for a stream, so those made while there is no sound
    // do not pile up and fire once one arrives. Several in one block make a single restart.
    restarts += takePlayRequests() + takePlayRowRequests();

    if (stream == nullptr)
    {
        silence (audio);
        return;
    }

    if (restarts > 0)
    {
        stream->setPositionSeconds (0.0);
        stream->start();
    }

    render (*stream, audio);
}

void Click::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;
    // Names and values are parallel lists, so each name must be added together with its value; the
    // custom choice comes last in both.
    juce::StringArray names;
    juce::Array<juce::var> values;
    for (const auto& e : ClickSounds::entries())
    {
        names.add (e.name);
        values.add (ClickSounds::choiceOf (e));
    }
    names.add ("Custom");
    values.add (ClickSounds::customChoice());

    builder.add (new ChoicePropertyComponent (clickSound, owner, "ClickSound", "Click sound", names, values));
    builder.add (new TextPropertyComponent (owner, "ClickSoundCustomPath", "Custom click", 4096, false, true));
    builder.add (new ButtonPropertyComponent (owner, "Play", "Play"));
    init (builder.getMonitors());
}

} // namespace deduvave

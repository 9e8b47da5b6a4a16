/*
 * Runs each incoming MIDI message through an ordered table of rows and writes the results to three
 * output ports. The rows are edited on the message thread, where every change ends in publish,
 * which rebuilds the whole table for the audio thread. processMidi picks up the latest published
 * table once per block. Presets and saved states come in through setMappings, so they take the
 * same path as an edit.
 */
#include "blocks/mapping/MIDIMap.h"

#include "blocks/mapping/MIDIMapEditor.h"
#include "engine/events/MidiBufferWriter.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

MIDIMap::MIDIMap()
    : BlockType (typeName, 1, 3, { "Input" }, { "Mapped", "Filtered", "Unmapped" },
                 { "In" }, { "Mapped", "Filtered", "Unmapped" })
{
}

juce::AudioProcessorEditor* MIDIMap::createEditor()
{
    return new MIDIMapEditor (*this);
}

void MIDIMap::setMappings (const MappingsModel& newMappings)
{
    mappings = newMappings;
    publish();
}

void MIDIMap::appendMapping (const MappingTuple& row)
{
    mappings.add (row);
    publish();
}

void MIDIMap::replaceMapping (int row, const MappingTuple& tuple)
{
    if (row < 0)
        return;
    if (row < mappings.size())
        mappings.set (row, tuple);
    else
        mappings.add (tuple);
    publish();
}

void MIDIMap::removeMapping (int row)
{
    if (! juce::isPositiveAndBelow (row, mappings.size()))
        return;
    mappings.remove (row);
    publish();
}

void MIDIMap::moveMapping (int row, int direction)
{
    // Any negative direction means up and anything else, even 0, means down. Moving row 0 up gives
    // -1, which the range check below refuses.
    const int other = row + (direction < 0 ? -1 : 1);
    if (! juce::isPositiveAndBelow (row, mappings.size()) || ! juce::isPositiveAndBelow (other, mappings.size()))
        return;
    mappings.swap (row, other);
    publish();
}

void MIDIMap::publish()
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    auto& table = forAudio.back();
    // The back buffer may still hold the rows of an earlier table, so it is filled from empty.
    table.clear();
    problem.clear();
    for (int i = 0; i < mappings.size(); ++i)
    {
        if (! table.add (mappings.getReference (i)))
        {
            // Stops at the first row that does not fit, so the applied rows are an unbroken run
            // from the top: if the row at index 3 is refused, rows 0 to 2 apply. The shortened
            // table is still published.
            problem = "The mapping table is too large: only its first " + juce::String (i) + " rows are applied (at most "
                    + juce::String (MappingTable::maxMappings) + " rows, custom messages of at most "
                    + juce::String (MappingTable::maxMessageBytes) + " bytes).";
            break;
        }
    }
    forAudio.publish();
}

void MIDIMap::processMidi (int numSamples, MidiBuffers& ports)
{
    const auto& input = captureInput (0, numSamples, ports);
    // Taken once, so one table serves the whole block even if another is published meanwhile.
    const auto& table = forAudio.latest();

    MidiBufferWriter mapped (*ports.getUnchecked (0)), filtered (*ports.getUnchecked (1)), unmapped (*ports.getUnchecked (2));
    for (const auto event : input)
    {
        // The callback writes whatever the table produces at the time of the event that caused it,
        // so timing is kept on all three ports.
        table.apply (event.data, event.numBytes, [&] (MappingTable::Output output, const juce::uint8* bytes, int numBytes)
        {
            auto& writer = output == MappingTable::Output::mapped ? mapped
                         : output == MappingTable::Output::filtered ? filtered : unmapped;
            writer.add (bytes, numBytes, event.samplePosition);
        });
    }
}

//==============================================================================
void MIDIMap::reloadPresets()
{
    presets.reload (getAppProperties());
}

bool MIDIMap::loadPreset (const juce::String& name)
{
    // Reading first makes presets that other blocks have saved available here.
    reloadPresets();
    if (! presets.contains (name))
        return false;
    setMappings (presets[name]);
    return true;
}

void MIDIMap::savePreset (const juce::String& name)
{
    presets.save (name, mappings, getAppProperties());
}

bool MIDIMap::deletePreset (const juce::String& name)
{
    return presets.remove (name, getAppProperties());
}

//==============================================================================
void MIDIMap::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData, "CurrentPreset", [this] (juce::XmlElement& current)
    {
        // Only the current rows go into the state; the presets stay in the settings.
        for (auto& row : mappings)
            row.writeTo (*current.createNewChildElement ("Mapping"));
    });
}

void MIDIMap::setStateInformation (const void* data, int sizeInBytes)
{
    readState (data, sizeInBytes, "CurrentPreset", [this] (const juce::XmlElement& current)
    {
        // Going through setMappings publishes the restored rows and works out the problem text
        // anew.
        setMappings (readRows<MappingTuple> (current));
    });
}

} // namespace deduvave

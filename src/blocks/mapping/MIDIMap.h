#pragma once

#include "blocks/mapping/MappingFamilyBlock.h"
#include "blocks/mapping/MappingTable.h"
#include "blocks/mapping/MappingTuple.h"
#include "blocks/mapping/PresetLibrary.h"
#include "engine/threads/TripleBuffer.h"

namespace deduvave
{

/** "MIDI Map": rewrites MIDI by an ordered table of rows. Each message from "Input" is compared
    with the rows in order; a matching row sends a rebuilt or custom message to "Mapped" or the
    message itself to "Filtered", and may end the search; a message no row claims leaves on
    "Unmapped". Events outside the block's time pass through "Mapped" unchanged.

    Named copies of the table (presets) live in the settings under "SAVEDMIDIMAPPRESETS", shared
    by every MIDI Map; each block keeps its own copy, read when its editor opens and read again
    before each save or delete, so that one block's save never drops another's preset.

    Threads: the table and the presets belong to the message thread. Each change publishes the
    whole table, its texts read once, to the audio thread, which always applies a complete table
    and never waits. */
class MIDIMap final : public BlockType<MIDIMap, MappingFamilyBlock>
{
public:
    static constexpr const char* typeName = "MIDI Map";
    static constexpr const char* typeHelp = "Maps the incoming MIDI Channel messages into different types and ranges";
    static constexpr const char* typeIcon = "map";
    static constexpr int typeListOrder = 80;
    static constexpr const char* libraryKey = "SAVEDMIDIMAPPRESETS";

    using MappingTuple = deduvave::MappingTuple;
    using MappingsModel = deduvave::MappingsModel;
    using PresetsModel = PresetLibrary<MappingsModel>;

    MIDIMap();

    juce::AudioProcessorEditor* createEditor() override;

    //==============================================================================
    // The current table (message thread). Every change reaches the audio thread at once.
    const MappingsModel& getMappings() const noexcept { return mappings; }
    void setMappings (const MappingsModel& newMappings);
    void appendMapping (const MappingTuple& row = {});
    /** Replaces a row; a row number past the end appends, a negative one does nothing. */
    void replaceMapping (int row, const MappingTuple& tuple);
    void removeMapping (int row);
    /** Swaps a row with its neighbour (-1 above, +1 below) when there is one. */
    void moveMapping (int row, int direction);

    /** What is wrong with the table, in words for the user; empty when nothing is. */
    juce::String getProblem() const { return problem; }

    //==============================================================================
    // Presets (message thread).
    const PresetsModel::Map& getPresets() const noexcept { return presets.getPresets(); }
    juce::StringArray getPresetNames() const { return presets.getNames(); }

    /** Reads the library from the settings into the block's copy; a missing library or one of
        another kind leaves the copy as it was. */
    void reloadPresets();
    /** Reads the library again and makes a copy of a preset the current table; false when
        there is no such name. */
    bool loadPreset (const juce::String& name);
    /** Stores the current table under the name and writes the library. Empty names do nothing. */
    void savePreset (const juce::String& name);
    /** Removes the preset and writes the library; false when there is no such name. */
    bool deletePreset (const juce::String& name);

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Replaces the table with the saved one (a state without a table leaves it as it was). */
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    void processMidi (int numSamples, MidiBuffers& ports) override;
    void publish();

    MappingsModel mappings;
    PresetsModel presets { PresetsModel::rowsFormat<MappingTuple> (libraryKey, "MIDIMAPPRESETS") };
    juce::String problem;
    TripleBuffer<MappingTable> forAudio;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIMap)
};

} // namespace deduvave

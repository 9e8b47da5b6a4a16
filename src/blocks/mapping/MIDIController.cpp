/*
 * Relays MIDI between the block's ports and the controls drawn in its editor, and keeps the list
 * of those controls. Messages the controls send wait in handOver until processMidi moves them to
 * port 0. Input is copied to port 1 and, while the editor count is above zero, also queued in
 * incoming for the message thread. The items and the surface size are saved and restored together
 * as one layout.
 */
#include "blocks/mapping/MIDIController.h"

#include "blocks/mapping/MIDIControllerEditor.h"
#include "engine/events/EventCapacity.h"
#include "engine/events/MidiBufferWriter.h"

namespace deduvave
{

MIDIController::MIDIController()
    : BlockType (typeName, 1, 2, { "Input signal" }, { "Generated signal", "Thru signal" }, { "In" }, { "GenOut", "Thru" })
{
}

juce::AudioProcessorEditor* MIDIController::createEditor()
{
    return new MIDIControllerEditor (*this);
}

void MIDIController::updateItem (const LayoutItem& item)
{
    for (auto& existing : items)
    {
        if (existing.uuid == item.uuid)
        {
            // Overwritten in place, so an edited control keeps its position in the list.
            existing = item;
            return;
        }
    }
    items.add (item);
}

void MIDIController::removeItem (const juce::Uuid& uuid)
{
    for (int i = 0; i < items.size(); ++i)
    {
        if (items.getReference (i).uuid == uuid)
        {
            items.remove (i);
            return;
        }
    }
}

void MIDIController::processMidi (int numSamples, MidiBuffers& ports)
{
    const auto& input = captureInput (0, numSamples, ports);
    // Read once, so the whole block is treated alike even if an editor opens or closes meanwhile.
    const bool forEditor = openEditors.load (std::memory_order_relaxed) > 0;

    MidiBufferWriter thru (*ports.getUnchecked (1));
    for (const auto event : input)
    {
        thru.add (event);
        // Incoming has room for three bytes; a longer message, such as SysEx, still goes through
        // but is not queued.
        if (forEditor && event.numBytes <= 3)
        {
            Incoming m;
            m.size = event.numBytes;
            std::copy_n (event.data, event.numBytes, m.bytes.begin());
            if (! incoming.tryPush (m))
                EventCapacity::refuseHandOvers (1);   // with the block's refusals, where the user sees them
        }
    }

    // Outside the loop, so the controls' messages leave even when no input arrived.
    handOver.moveInto (*ports.getUnchecked (0), 0);
}

void MIDIController::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData, "CurrentLayout", [this] (juce::XmlElement& layout)
    {
        layout.setAttribute ("width", surfaceWidth);
        layout.setAttribute ("height", surfaceHeight);
        for (auto& item : items)
            item.writeTo (*layout.createNewChildElement ("LayoutItem"));
    });
}

void MIDIController::setStateInformation (const void* data, int sizeInBytes)
{
    readState (data, sizeInBytes, "CurrentLayout", [this] (const juce::XmlElement& layout)
    {
        surfaceWidth = Layout::readSide (layout, "width", 480);
        surfaceHeight = Layout::readSide (layout, "height", 200);
        items = readRows<LayoutItem> (layout);
    });
}

} // namespace deduvave

/*
 * Keeps a list of MIDI messages on the message thread and plays it from the audio thread as timed
 * bursts. Every edit of the list goes through publish(), which flattens the active entries into
 * one block of bytes with a time for each message and passes it on through a triple buffer.
 * processMidi() queues incoming messages for learning, schedules a burst per trigger and writes
 * out whatever falls into the block. mergeLearned(), run by the timer, brings the queued messages
 * back into the list and publishes again.
 */
#include "blocks/mapping/MIDIRecall.h"

#include "blocks/mapping/MIDIRecallEditor.h"
#include "engine/events/MidiBufferWriter.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

MIDIRecall::MIDIRecall()
    : BlockType (typeName, 2, 1, { "Learn Input", "Trigger Input" }, { "Output" }, { "Learn", "TrigIn" }, { "Out" })
{
    learn = addBlockParameter (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "Learn", 1 }, "Learn", true));
    startTimer (200);
}

MIDIRecall::~MIDIRecall()
{
    // Stopped before the members go, since the callback uses the queue and the list.
    stopTimer();
}

juce::AudioProcessorEditor* MIDIRecall::createEditor()
{
    return new MIDIRecallEditor (*this);
}

void MIDIRecall::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    MappingFamilyBlock::prepareToPlay (sampleRate, maximumBlockSize);
    // Processing is stopped: bursts under way are forgotten with the old stream.
    sending = nullptr;
    firstRunning = numRunning = 0;
    carried = 0;
}

//==============================================================================
void MIDIRecall::setList (const RecallsModel& newList)
{
    list = newList;
    publish();
}

void MIDIRecall::removeEntry (int index)
{
    // The editor posts its row clicks asynchronously, so the list may have become shorter by the
    // time the index arrives.
    if (! juce::isPositiveAndBelow (index, list.size()))
        return;
    list.remove (index);
    publish();
}

void MIDIRecall::flipActive (int index)
{
    if (! juce::isPositiveAndBelow (index, list.size()))
        return;
    list.getReference (index).active = ! list[index].active;
    publish();
}

bool MIDIRecall::loadPreset (const juce::String& name)
{
    reloadPresets();
    // An unknown name leaves the current list as it is.
    if (! presets.contains (name))
        return false;
    setList (presets[name]);
    return true;
}

void MIDIRecall::publish()
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    auto& burst = forAudio.back();
    burst.numMessages = burst.length = burst.usedBytes = 0;
    listProblem.clear();

    for (auto& entry : list)
    {
        if (! entry.active)
            continue;
        const auto bytes = entry.bytes();
        if (bytes.isEmpty())
            continue;   // another type, or SysEx without bytes: nothing sent, no time taken

        const int size = (int) bytes.getSize();
        // The first message that does not fit ends the burst, even if a shorter one further on
        // would fit, so what goes out is an unbroken beginning of the active list.
        if (burst.numMessages == maxEntries || burst.usedBytes + size > maxBytes)
        {
            listProblem = "The list is too long to send whole: only its first " + juce::String (burst.numMessages)
                        + " messages go out (at most " + juce::String (maxEntries) + " messages and "
                        + juce::String (maxBytes) + " bytes).";
            break;
        }
        std::memcpy (burst.bytes.data() + burst.usedBytes, bytes.getData(), (size_t) size);
        // The time is the length so far: a CC, a PC and a 6 byte SysEx get times 0, 90 and 150,
        // and the length ends at 150 + 180 = 330.
        burst.messages[(size_t) burst.numMessages++] = { burst.usedBytes, size, burst.length };
        burst.usedBytes += size;
        burst.length += entry.type == 0 ? ccSpacing : entry.type == 1 ? pcSpacing : sysExByteSpacing * size;
    }
    forAudio.publish();
}

juce::String MIDIRecall::getProblem() const
{
    auto text = listProblem;
    // This count covers a full queue, a message that is too long and a full list alike. Both
    // counters are written by other code paths at any time, so each is read once and the same
    // number is tested and shown.
    if (const int n = learnedRefused.load(); n > 0)
        text << (text.isEmpty() ? "" : " ") << n << " learned messages did not fit and were not learned.";
    if (const int n = burstsRefused.load(); n > 0)
        text << (text.isEmpty() ? "" : " ") << n << " triggers came while " << maxWaitingBursts << " bursts were waiting and were not sent.";
    return text;
}

void MIDIRecall::mergeLearned()
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    bool any = false;
    learned.popAll ([this, &any] (const Learned& message)
    {
        const auto entry = RecallTuple::fromMessage (message.bytes.data(), message.size);
        if (! entry.has_value())
            return;
        any = true;

        // A CC of the same channel and number, or a PC of the same channel, takes the new value
        // (every such entry); SysEx is always added.
        bool updated = false;
        for (auto& existing : list)
        {
            if (entry->type == 0 && existing.type == 0 && existing.channel == entry->channel && existing.number == entry->number)
            {
                existing.value = entry->value;
                updated = true;
            }
            else if (entry->type == 1 && existing.type == 1 && existing.channel == entry->channel)
            {
                existing.number = entry->number;
                updated = true;
            }
        }
        // Learning past what one burst can send is refused and counted: the list never grows
        // without bound while a device streams with "Learn" on.
        if (! updated && list.size() < maxEntries)
            list.add (*entry);
        else if (! updated)
            learnedRefused.fetch_add (1, std::memory_order_relaxed);
    });

    // Published once after the whole queue is drained, not per message.
    if (any)
    {
        publish();
        listChanged.sendChangeMessage();
    }
}

//==============================================================================
void MIDIRecall::schedule (juce::int64 start) noexcept
{
    if (numRunning == maxWaitingBursts)
    {
        burstsRefused.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    // A ring: with firstRunning 62 and 3 bursts in it, the new one goes to (62 + 3) % 64 = 1.
    running[(size_t) ((firstRunning + numRunning++) % maxWaitingBursts)] = { start, 0 };
}

void MIDIRecall::processMidi (int numSamples, MidiBuffers& ports)
{
    // Both inputs are captured before the writer below puts anything into port 0.
    const auto& learnInput = captureInput (0, numSamples, ports);
    const auto& triggers = captureInput (1, numSamples, ports);

    if (learn->get())
    {
        for (const auto event : learnInput)
        {
            const auto status = event.data[0];
            // The upper four bits give the kind on any channel: 0xb3 is a CC on channel 4 and
            // passes. SysEx is compared whole, as other 0xf_ statuses must not pass.
            if (status != 0xf0 && (status & 0xf0) != 0xb0 && (status & 0xf0) != 0xc0)
                continue;
            // Must come before the copy, which goes into an array of exactly this many bytes.
            if (event.numBytes > maxLearnedBytes)
            {
                learnedRefused.fetch_add (1, std::memory_order_relaxed);
                continue;
            }
            Learned message;
            message.size = event.numBytes;
            std::memcpy (message.bytes.data(), event.data, (size_t) event.numBytes);
            if (! learned.tryPush (message))
                learnedRefused.fetch_add (1, std::memory_order_relaxed);
        }
    }

    // A new list is taken only between bursts, so that each burst sends one list whole.
    if (numRunning == 0 || sending == nullptr)
        sending = &forAudio.latest();

    // Each trigger starts its burst its own position after the end of the one before.
    juce::int64 position = carried;
    const bool sends = sending->numMessages > 0;
    for (const auto trigger : triggers)
    {
        // With a burst length of 90, triggers at 10 and 20 start bursts at 10 and at 100 + 20 =
        // 120.
        position += trigger.samplePosition;
        if (sends)
        {
            schedule (position);
            position += sending->length;
        }
    }
    // The flag is cleared even when the list is empty, so an old "Send" does not go out once
    // entries appear. Several requests between two blocks make one burst, placed after this
    // block's triggers.
    if (sendRequested.exchange (false) && sends)
    {
        schedule (position);
        position += sending->length;
    }

    MidiBufferWriter out (*ports.getUnchecked (0));
    while (numRunning > 0)
    {
        auto& burst = running[(size_t) firstRunning];
        bool blockEnded = false;
        for (; burst.next < sending->numMessages; ++burst.next)
        {
            const auto& m = sending->messages[(size_t) burst.next];
            const auto at = burst.start + m.time;
            // Times within a burst only rise, so the first message past the block ends the work;
            // next stays on it for the following block.
            if (at >= numSamples)
            {
                blockEnded = true;
                break;
            }
            out.add (sending->bytes.data() + m.offset, m.size, (int) at);
        }
        if (blockEnded)
            break;
        firstRunning = (firstRunning + 1) % maxWaitingBursts;
        --numRunning;
    }

    // Starts may become negative: in a block of 512, a burst from 500 with its next message at
    // time 90 moves to -12, and that message goes out at 78.
    for (int i = 0; i < numRunning; ++i)
        running[(size_t) ((firstRunning + i) % maxWaitingBursts)].start -= numSamples;
    carried = numRunning > 0 ? juce::jmax ((juce::int64) 0, position - numSamples) : 0;
}

//==============================================================================
void MIDIRecall::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData, "CurrentPreset", [this] (juce::XmlElement& current)
    {
        // Inactive entries are saved too.
        for (auto& entry : list)
            entry.writeTo (*current.createNewChildElement ("Recall"));
    });
}

void MIDIRecall::setStateInformation (const void* data, int sizeInBytes)
{
    readState (data, sizeInBytes, "CurrentPreset", [this] (const juce::XmlElement& current)
    {
        setList (readRows<RecallTuple> (current));
    });
}

} // namespace deduvave

#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace deduvave {
/** Where a MIDI output device node sends. Reference counted so that a port being disabled is never
    freed while a node on the audio thread still holds it; the last reference is released off the audio thread. */
class MidiOutputSink : public juce::ReferenceCountedObject {
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiOutputSink>;
    virtual juce::String getName() const = 0;
    /** Audio thread: sends the events of one block now. Must not block for long and must not allocate. */
    virtual void sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) = 0;
};
}

/*
 * Runs a Lua script as a block with audio, MIDI and numbered parameters. A pass stages the value
 * inputs, collects parameter changes to send, applies the staged values, puts MIDI held from a
 * busy pass in front, runs the script through the link and merges its MIDI edits. The parameters
 * are atomics shared by the script, the value inputs and callers of setParameterValue. A text
 * starts through runScript(), be it new, compiled by the user, loaded or released from a hold; a
 * loaded text that must be held waits in the link.
 */
#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"

#include "blocks/lua/LuaRizeviderJuceAudioProcessorEditor.h"
#include "blocks/lua/LuaFiles.h"
#include "blocks/lua/LuaFolders.h"

#include "engine/events/EventCapacity.h"
#include "engine/events/MidiBufferWriter.h"
#include "engine/events/ValueBuffer.h"

#include <cmath>

namespace deduvave
{

const char* const LuaRizeviderJuceAudioProcessor::defaultScript =
    "-- Runs once a block on the audio thread: n samples, both channels in place.\n"
    "-- audio_get (channel, i), audio_set (channel, i, value): channel 0 or 1, i from 0 to n - 1\n"
    "-- midi_count (), midi_get (k) -> time, status, data1, data2; midi_clear (), midi_add (time, status, data1, data2)\n"
    "-- plugin_getParameter (i), plugin_setParameter (i, value): 127 parameters, 0 to 1\n"
    "function plugin_processBlock (n, channels, midi, playHead, sampleRate)\n"
    "end\n";

namespace
{
    constexpr const char* stopMessagePrefix = "script stopped: ";
    constexpr const char* heldMessage = "not running: the project is not trusted on this computer";
}

LuaRizeviderJuceAudioProcessor::LuaRizeviderJuceAudioProcessor()
    : BlockType (typeName, 1, 1, 2, 2,
                 { "L", "R", "MIDI Input", "Parameter Index", "Parameter Value" },
                 { "L", "R", "MIDI Output", "Parameter Index", "Parameter Value" },
                 { "In1", "In2", "MIDI In", "ParamIdx", "ParamVal" },
                 { "Out1", "Out2", "MIDI Out", "ParamIdx", "ParamVal" },
                 BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                  .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    for (auto& p : params)
        p.store (0.5, std::memory_order_relaxed);

    // Both buffers get here the full room that their writers are later limited to, so the audio
    // thread finds the storage in place.
    midiScratch.ensureSize ((size_t) EventCapacity::midiBytes);
    heldMidi.ensureSize ((size_t) EventCapacity::midiBytes);

    link.setCode (newScriptText());
    ScriptHold::noteRunsHere (link.getCode());   // a new block's script is made here
    runScript();

    getCustomActions().labelHook = [this] { return statusText(); };

    attachVar ("ShowMenu", showMenu);
    setProperty ("ShowMenu", true, false);
}

LuaRizeviderJuceAudioProcessor::~LuaRizeviderJuceAudioProcessor()
{
    ScriptHold::forget (*this);
    // The hook captures this block, so it must not outlive it.
    getCustomActions().labelHook = nullptr;
}

juce::String LuaRizeviderJuceAudioProcessor::newScriptText()
{
    const auto text = LuaFolders::defaultScriptText();
    // The built-in text stands in when the example file is empty or cannot be read.
    return text.isNotEmpty() ? text : juce::String (defaultScript);
}

juce::Result LuaRizeviderJuceAudioProcessor::readScriptFile (const juce::File& file, juce::MemoryBlock& text)
{
    return LuaFiles::read (file, LuaFiles::Kind::script, text);
}

juce::File LuaRizeviderJuceAudioProcessor::userScriptFolder()
{
    auto* properties = getAppProperties();
    return LuaFolders::userFolder (properties != nullptr ? properties->getUserSettings() : nullptr);
}

juce::String LuaRizeviderJuceAudioProcessor::statusText() const
{
    // Asked first, so that a held script shows as held and not as stopped by an error.
    if (isScriptHeld())
        return heldMessage;
    if (link.isCompiled())
        return "running";
    const auto& error = link.getLastError();
    return stopMessagePrefix + (error.isNotEmpty() ? error : juce::String ("not compiled"));
}

juce::AudioProcessorEditor* LuaRizeviderJuceAudioProcessor::createEditor()
{
    return new LuaRizeviderJuceAudioProcessorEditor (*this);
}

bool LuaRizeviderJuceAudioProcessor::setScript (const juce::String& code)
{
    // The user compiles it: it is theirs from now on, wherever a copy of it goes.
    link.setCode (code);
    ScriptHold::noteRunsHere (code);
    // An empty text removes the draft whatever the script is, since what was being edited is now
    // the script itself.
    setDraft ({});
    return runScript();
}

// Shared by the constructor, setScript, state loading and releaseHeldScript. It works on the text
// already in the link, so setCode has to come first; the result tells whether that text compiled.
bool LuaRizeviderJuceAudioProcessor::runScript()
{
    ScriptHold::carry (*this, link.getCode());
    return link.compile();
}

juce::String LuaRizeviderJuceAudioProcessor::getDraft()
{
    return getProperty (draftProperty, juce::String()).toString();
}

void LuaRizeviderJuceAudioProcessor::setDraft (const juce::String& text)
{
    // Kept only while it differs from the script; a block that never had one writes none.
    const auto draft = text == link.getCode() ? juce::String() : text;
    if (draft != getDraft())
        setProperty (draftProperty, draft, false);
}

// Static, so a saved state can be searched without making a block. Data that readScript refuses
// gives an empty array; a readable state with an empty script gives one empty string.
juce::StringArray LuaRizeviderJuceAudioProcessor::scriptsInState (const void* data, size_t size, const juce::PropertySet*)
{
    juce::String code;
    return readScript (data, size, code) ? juce::StringArray (code) : juce::StringArray();
}

// The held text has been in the link since the state was loaded, so it only needs compiling; the
// label then stops saying it is held.
void LuaRizeviderJuceAudioProcessor::releaseHeldScript()
{
    runScript();
    getCustomActions().refreshLabel();
}

//==============================================================================
double LuaRizeviderJuceAudioProcessor::getParameterValue (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numParameters) ? params[(size_t) index].load (std::memory_order_relaxed) : 0.0;
}

void LuaRizeviderJuceAudioProcessor::setParameterValue (int index, double value)
{
    if (! juce::isPositiveAndBelow (index, numParameters))
        return;
    // Stored before the script is told, so that a script reading the parameter in
    // plugin_paramChanged gets the new value.
    params[(size_t) index].store (value, std::memory_order_relaxed);
    noteParameterChange();
    link.callVoid ("plugin_paramChanged", index);
}

juce::String LuaRizeviderJuceAudioProcessor::getParameterNameOf (int index)
{
    return juce::isPositiveAndBelow (index, numParameters) ? link.callString ("plugin_getParameterName", index) : juce::String();
}

juce::String LuaRizeviderJuceAudioProcessor::getParameterTextOf (int index)
{
    if (! juce::isPositiveAndBelow (index, numParameters))
        return {};
    const auto text = link.callString ("plugin_getParameterText", index);
    // A script that gives no text gets the value with four decimals: 0.5 shows as "0.5000".
    return text.isNotEmpty() ? text : juce::String (getParameterValue (index), 4);
}

double LuaRizeviderJuceAudioProcessor::getScriptParameter (int index) const noexcept
{
    return getParameterValue (index);
}

// Stores like setParameterValue but does not call plugin_paramChanged, so a script that sets a
// parameter is not called back for its own change.
void LuaRizeviderJuceAudioProcessor::setScriptParameter (int index, double value) noexcept
{
    if (juce::isPositiveAndBelow (index, numParameters))
    {
        params[(size_t) index].store (value, std::memory_order_relaxed);
        noteParameterChange();
    }
}

//==============================================================================
void LuaRizeviderJuceAudioProcessor::takeValueInputs (ValueBuffers& values, int numSamples) noexcept
{
    // The same buffers bring the inputs and later take the outputs, so the events are moved to the
    // internal buffers and the shared ones emptied before the pass writes to them.
    for (int i = 0; i < 2; ++i)
    {
        auto* source = values[i];
        auto* staged = internalValueBuffers[i];
        if (staged != nullptr)
            staged->clearQuick();
        if (source == nullptr)
            continue;
        // The raw data has two numbers an event, with the value of event k at 2k + 1, so event 3
        // has its value at index 7. Times before 0 or from numSamples on are dropped, and so is a
        // NaN time, which fails both comparisons.
        if (staged != nullptr)
            for (int k = 0; k < source->getNumEvents(); ++k)
                if (const double t = source->getTime (k); t >= 0.0 && t < numSamples)
                    staged->addEvent (source->getData() + 2 * k + 1, t);
        source->clearQuick();
    }
}

void LuaRizeviderJuceAudioProcessor::applyMidiEdits (juce::MidiBuffer& midi, const LuaLink::MidiEdits& edits,
                                                     int numSamples) noexcept
{
    // Merged in time order: the incoming events (short ones unless the script cleared them),
    // then at each time the script's own in the order it added them.
    midiScratch.clear();
    MidiBufferWriter writer (midiScratch, EventCapacity::midiBytes);

    // Sorts indices and leaves the events where they are. Added times 10, 5, 10 give the order 1,
    // 0, 2: the strict comparison keeps the two events at 10 as they were added.
    std::array<int, LuaLink::maxMidiEvents> order {};
    for (int k = 0; k < edits.numAdded; ++k)
    {
        int j = k;   // insertion sort by time, stable: a script adds in nearly sorted order
        while (j > 0 && edits.added[order[(size_t) j - 1]].time > edits.added[k].time)
        {
            order[(size_t) j] = order[(size_t) j - 1];
            --j;
        }
        order[(size_t) j] = k;
    }

    int next = 0;
    // next only moves forward, so each added event is written once however often this is called.
    auto addScriptEventsUpTo = [&] (int time)
    {
        for (; next < edits.numAdded && edits.added[order[(size_t) next]].time <= time; ++next)
        {
            const auto& e = edits.added[order[(size_t) next]];
            writer.add (e.bytes, e.size, e.time);
        }
    };

    for (const auto metadata : midi)
    {
        // Clearing by the script drops only events of up to 3 bytes that lie within the block;
        // longer messages and those timed at numSamples or later stay.
        const bool isShort = metadata.numBytes <= 3 && metadata.samplePosition < numSamples;
        // Stops one sample short, so that script events at the same time follow the incoming ones:
        // before an incoming event at 20, those up to 19 are written.
        addScriptEventsUpTo (metadata.samplePosition - 1);
        if (! (isShort && edits.cleared))
            writer.add (metadata);
    }
    addScriptEventsUpTo (std::numeric_limits<int>::max());

    // Trades storage instead of copying; midiScratch then holds the events that came in, until its
    // next clear.
    midi.swapWith (midiScratch);
}

void LuaRizeviderJuceAudioProcessor::holdForNextPass (juce::MidiBuffer* midi) noexcept
{
    EventCapacity::refuseBusyPass();
    if (midi == nullptr)
        return;

    // At the start of the pass they reach, in the order they came: kept at their own times,
    // a note-off held at the end of one pass would follow a note-on of the next.
    MidiBufferWriter held (heldMidi, EventCapacity::midiBytes);
    // Over several busy passes the order holds: takeHeldMidi has already put the earlier events at
    // the front of this buffer, and the whole of it is held again.
    for (const auto metadata : *midi)
        held.add (metadata.data, metadata.numBytes, 0);   // beyond the room: refused and counted
    midi->clear();   // keeps the storage
}

void LuaRizeviderJuceAudioProcessor::takeHeldMidi (juce::MidiBuffer& midi, int room) noexcept
{
    if (heldMidi.isEmpty())
        return;

    midiScratch.clear();
    {
        // The merged events must fit both the scratch buffer and the caller's buffer they are
        // copied into, so the smaller room counts. The held events are all at time 0 and written
        // first, which keeps the result in time order.
        MidiBufferWriter writer (midiScratch, juce::jmin (room, EventCapacity::midiBytes));
        for (const auto metadata : heldMidi)
            writer.add (metadata);
        for (const auto metadata : midi)
            writer.add (metadata);
    }
    heldMidi.clear();
    // Copied, not swapped, so the buffer keeps the storage whose room the caller has measured and
    // hands on to the script.
    midi.data.clearQuick();
    midi.data.addArray (midiScratch.data.begin(), midiScratch.data.size());   // within the buffer's room
}

// Changes to send are collected before the value inputs and the script set parameters, so what
// those two set in this pass goes out in the next one.
void LuaRizeviderJuceAudioProcessor::processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values)
{
    const int n = audio.getNumSamples();
    takeValueInputs (values, n);

    // Changes made up to the last pass go out in this one.
    numPending = 0;
    for (int i = 0; i < numParameters; ++i)
    {
        const double value = params[(size_t) i].load (std::memory_order_relaxed);
        const double reported = everReported[(size_t) i] ? lastReported[(size_t) i] : 0.0;
        // The first pass sends every parameter, as none has been reported yet. A NaN never equals
        // the last value and so goes out in every pass. At most numParameters entries are pending.
        if (! everReported[(size_t) i] || value != reported || std::isnan (value))
        {
            everReported[(size_t) i] = true;
            lastReported[(size_t) i] = value;
            pendingChanges[(size_t) numPending++] = { i, value };
        }
    }

    // A value on the second input sets the parameter the first input names (or named last).
    const auto& indices = *internalValueBuffers[0];
    const auto& settings = *internalValueBuffers[1];
    // Value k goes with index k, and when the indices run out the last one serves the rest:
    // indices 3, 7 with values 0.1, 0.2, 0.3 set parameter 3 to 0.1, then 7 to 0.2 and to 0.3.
    for (int k = 0; k < settings.getNumEvents(); ++k)
    {
        double chosen = lastParamIndex;
        if (indices.getNumEvents() > 0)
            chosen = indices.getValue (juce::jmin (k, indices.getNumEvents() - 1));
        // Limited while still a double, because converting one beyond the range of int is
        // undefined. Negative and NaN indices give 0, too large ones the last parameter.
        const int index = chosen >= 0.0 ? (int) juce::jmin (chosen, (double) numParameters - 1) : 0;
        const double value = settings.getValue (k);
        // NaN is tested for by itself, as jlimit would let it through.
        params[(size_t) index].store (std::isnan (value) ? 0.0 : juce::jlimit (0.0, 1.0, value), std::memory_order_relaxed);
        noteParameterChange();
    }
    // Kept even when no value came with it, so an index sent in one pass picks the parameter for
    // values in later ones.
    if (indices.getNumEvents() > 0)
    {
        const double last = indices.getValue (indices.getNumEvents() - 1);
        lastParamIndex = last >= 0.0 ? (int) juce::jmin (last, (double) numParameters - 1) : 0;
    }

    auto* midiBuffer = midi.size() > 0 && midi[0] != nullptr ? midi[0] : nullptr;
    // Measured before the held events go in, since takeHeldMidi needs it as its limit.
    const int midiRoom = midiBuffer != nullptr ? EventCapacity::capacityOf (*midiBuffer) : 0;
    if (midiBuffer != nullptr)
        takeHeldMidi (*midiBuffer, midiRoom);

    // Gathers what the script does to the MIDI during the run; it is merged into the buffer
    // afterwards, and only if the script touched anything.
    LuaLink::MidiEdits edits;
    LuaLink::Pass pass;
    pass.channels = audio.getArrayOfWritePointers();
    pass.numChannels = juce::jmin (2, audio.getNumChannels());
    pass.numSamples = n;
    pass.midi = midiBuffer;
    pass.midiRoom = midiRoom;
    pass.playHead = getPlayHead();
    pass.sampleRate = getSampleRate();
    // A pass the message thread kept the script from (its window painting, say) passes its audio
    // on as it came, but none of its MIDI: a note-on the script would have changed must not
    // go out unchanged before its note-off comes changed.
    if (link.processBlock (pass, edits)
        && edits.touched() && midiBuffer != nullptr)
        applyMidiEdits (*midiBuffer, edits, n);
    else if (edits.busy)
        holdForNextPass (midiBuffer);
    else if (! link.isCompiled())
        getCustomActions().refreshLabel();

    // Change k goes out at time k on both outputs, so that an index and its value can be paired by
    // time.
    if (values.size() >= 2 && values[0] != nullptr && values[1] != nullptr)
    {
        for (int k = 0; k < numPending; ++k)
        {
            values[0]->addEvent (pendingChanges[(size_t) k].first, k);
            values[1]->addEvent (pendingChanges[(size_t) k].second, k);
        }
    }

    for (auto* staged : internalValueBuffers)
        staged->clearQuick();
}

//==============================================================================
namespace
{
    void writeTextArea (juce::MemoryOutputStream& out, const juce::String& text)
    {
        const auto bytes = (int) text.getNumBytesAsUTF8();
        // Leaves at least one zero after the text, by which the reader finds its end. "abc" takes
        // 6 bytes with three zeros, two characters of 3 bytes each take 7, and an empty text takes
        // 1.
        const auto size = juce::jmax (2 * text.length(), bytes + 1);
        out.writeInt (size);
        out.write (text.toRawUTF8(), (size_t) bytes);
        for (int k = bytes; k < size; ++k)
            out.writeByte (0);
    }

    /** Reads a length-prefixed text area, staying within the data. */
    bool readTextArea (juce::MemoryInputStream& in, juce::String& text, int& length)
    {
        if (in.getNumBytesRemaining() < 4)
            return false;
        length = in.readInt();
        text = {};
        // A length of zero or less is an empty text and not damage; the caller gets the length to
        // tell the two kinds of empty apart.
        if (length <= 0)
            return true;
        if (length > in.getNumBytesRemaining())
            return false;
        const auto* start = static_cast<const char*> (in.getData()) + in.getPosition();
        // The text ends at the first zero, or fills the whole area when there is none.
        const auto* end = static_cast<const char*> (std::memchr (start, 0, (size_t) length));
        const auto bytes = (int) ((end != nullptr ? end : start + length) - start);

        // Bytes that are no UTF-8 text would come back changed each time they are saved and read.
        if (! juce::CharPointer_UTF8::isValidString (start, bytes))
            return false;

        text = juce::String::fromUTF8 (start, bytes);
        // Skips the full area and not just the text, so the padding is passed over and the next
        // field is read from its start.
        in.skipNextBytes (length);
        return true;
    }
}

// Walks the same layout with the same checks as setStateInformation, so the script found here is
// the one a block would load. The two must change together.
bool LuaRizeviderJuceAudioProcessor::readScript (const void* data, size_t size, juce::String& code)
{
    if (data == nullptr || size < 4)
        return false;
    juce::MemoryInputStream in (data, size, false);
    const int n = in.readInt();
    if (n > 0)
    {
        // Multiplied in 64 bits: a count of 536870912 times 8 is 4294967296, which does not fit an
        // int and could slip past the check.
        if ((juce::int64) n * 8 > in.getNumBytesRemaining())
            return false;
        in.skipNextBytes ((juce::int64) n * 8);
    }
    int length = 0;
    return readTextArea (in, code, length);
}

// Writes the parameter count and values, the script, its saved data, the view settings and eight
// zero bytes, then the base class's state. That last part has no length of its own, so it must
// stay at the end, and readScript and setStateInformation rely on this order.
void LuaRizeviderJuceAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A stopped (or held) script keeps the data it had: it is not asked, and nothing is lost.
    if (link.isCompiled())
        link.setSavedData (link.callSaveData());

    juce::MemoryOutputStream out (destData, false);
    out.writeInt (numParameters);
    for (auto& p : params)
        out.writeDouble (p.load (std::memory_order_relaxed));
    writeTextArea (out, link.getCode());
    writeTextArea (out, link.getSavedData());
    out.writeByte ((char) (view.logVisible ? 1 : 0));
    out.writeByte ((char) (view.promptVisible ? 1 : 0));
    out.writeByte ((char) ((bool) showMenu.getValue() ? 1 : 0));
    out.writeByte ((char) view.activeTab);
    out.writeInt64 (0);
    // Cuts destData to the bytes written; the stream may have grown it further, and the base state
    // has to follow directly.
    out.flush();

    juce::MemoryBlock base;
    InternalPlugin::getStateInformation (base);
    destData.append (base.getData(), base.getSize());
}

void LuaRizeviderJuceAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 4)
        return;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    const int n = in.readInt();
    if (n > 0)
    {
        if ((juce::int64) n * 8 > in.getNumBytesRemaining())
        {
            link.addToLog ("the saved state of this block is damaged; the block keeps its script");
            return;
        }
        // Reads all saved values, even those beyond numParameters, to reach the script text behind
        // them. A state with fewer leaves the remaining parameters as they are.
        for (int i = 0; i < n; ++i)
        {
            const double value = in.readDouble();
            if (i < numParameters)
                params[(size_t) i].store (std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) : 0.5, std::memory_order_relaxed);
        }
    }

    juce::String code, saved;
    int scriptLength = 0, savedLength = 0;
    if (! readTextArea (in, code, scriptLength))
    {
        link.addToLog ("the saved state of this block is damaged; the block keeps its script");
        return;
    }

    link.setCode (code);
    // Emptied before the new script can run, so that the previous script's data is not taken for
    // its own.
    link.setSavedData ({});

    // Only a text written, compiled or trusted here starts; any other waits, with its saved
    // data, for the user's Trust or Compile.
    const bool hold = ScriptHold::mustHold (code);
    if (hold)
    {
        // The text stays in the link uncompiled, and the script that ran before is stopped.
        ScriptHold::hold (*this, code);
        link.stopRunning (heldMessage);
    }
    else
    {
        runScript();
    }

    // Even an empty text is written with a length of 1, so a script that saved nothing still gets
    // its load call.
    if (readTextArea (in, saved, savedLength) && savedLength >= 1)
    {
        // Stored for a held script too, so that saving the project again writes the data back
        // unchanged.
        link.setSavedData (saved);
        if (! hold)
            link.callLoadData (saved);
    }

    const auto rest = in.getNumBytesRemaining();
    // The writer puts 12 bytes here: three flags, the tab and eight zeros. With 11 left there is
    // no tab byte and the current tab stays; with 8 or fewer the view is left alone.
    if (rest > 8)
    {
        view.logVisible = in.readByte() != 0;
        view.promptVisible = in.readByte() != 0;
        showMenu = in.readByte() != 0;
        if (rest > 11)
        {
            // char is unsigned on some platforms; the cast makes byte 255 a -1 on all of them,
            // which is limited to tab 0, while 5 becomes 2.
            const auto tab = (int) (juce::int8) in.readByte();
            view.activeTab = juce::jlimit (0, 2, tab);
            in.skipNextBytes (8);
        }
        else
        {
            in.skipNextBytes (8);
        }
        if (in.getNumBytesRemaining() > 0)
            InternalPlugin::setStateInformation (static_cast<const char*> (data) + in.getPosition(),
                                                 (int) in.getNumBytesRemaining());
    }
    // Needed on both paths, since the label differs between a held, a running and a stopped
    // script.
    getCustomActions().refreshLabel();
}

} // namespace deduvave

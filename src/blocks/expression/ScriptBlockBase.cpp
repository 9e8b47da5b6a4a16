#include "blocks/expression/ScriptBlockBase.h"
#include "blocks/expression/ScriptEditor.h"
#include "engine/events/EventCapacity.h"
#include "engine/block/MemoryRoom.h"
#include "scripting/expression/GVariables.h"

#include <cmath>

namespace deduvave
{

ScriptBlockBase::ScriptBlockBase (const juce::String& typeName, int midiIns, int midiOuts, int valueIns, int valueOuts,
                                  juce::StringArray inputNames, juce::StringArray outputNames,
                                  juce::StringArray inputLabels, juce::StringArray outputLabels, bool isMidiScript)
    : ScriptedBlock (typeName, midiIns, midiOuts, valueIns, valueOuts, std::move (inputNames), std::move (outputNames),
                     std::move (inputLabels), std::move (outputLabels)),
      localVectors ((size_t) numLocalVectors, std::vector<double> ((size_t) localVectorLength, 0.0)),
      midiScript (isMidiScript),
      creationTime (juce::Time::getMillisecondCounterHiRes())
{
    advanceSendTime = ! isMidiScript;
    str.reserve (256);   // room for what scripts usually put there, so assigning rarely allocates
}

ScriptBlockBase::~ScriptBlockBase() = default;

namespace
{
    /** What "raw" names for a block that holds none: no script it compiled names it, so no
        script reads or writes these. Made on first use, once for the process. */
    double* sharedUnusedRaw()
    {
        static const std::unique_ptr<double[]> numbers (new double[(size_t) ScriptBlockBase::rawLength]());
        return numbers.get();
    }
}

bool ScriptBlockBase::namesRaw (const juce::String& text)
{
    const auto isNamePart = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_'; };

    for (int at = text.indexOfIgnoreCase ("raw"); at >= 0; at = text.indexOfIgnoreCase (at + 1, "raw"))
        if ((at == 0 || ! isNamePart (text[at - 1])) && ! isNamePart (text[at + 3]))
            return true;

    return false;
}

void ScriptBlockBase::makeOwnRaw()
{
    if (ownRawStorage != nullptr)
        return;

    try
    {
        // Only beside the room the program keeps: a project of many such scripts then runs
        // out of these numbers, not the program out of memory.
        MemoryRoom::require();
        ownRawStorage.reset (new double[(size_t) rawLength]());
    }
    catch (const std::bad_alloc&)
    {
        // The script runs, on the numbers no other script names: better than no script.
        juce::Logger::writeToLog ("Block \"" + getName() + "\": no memory for the script's \"raw\"");
        return;
    }

    std::copy (rawHead.begin(), rawHead.end(), ownRawStorage.get());

    // No script compiled so far names it: those to come find the block's own.
    if (compiler != nullptr)
        compiler->moveVector ("raw", ownRawStorage.get());

    ownRaw.store (ownRawStorage.get(), std::memory_order_release);
}

ScriptBindings ScriptBlockBase::makeBindings (GVariables& globals)
{
    ScriptBindings b;
    b.library = ScriptBindings::Library::full;
    b.withSendValue = ! midiScript;
    b.fileAccess = fileAccessAllowed();
    b.output = this;

    if (midiScript)
    {
        b.number ("status", &status);
        b.number ("data1", &data1);
        b.number ("data2", &data2);
    }
    b.number ("time", &time);
    for (unsigned n = 0; n < globals.getNumVectors(); ++n)
        if (auto* v = globals.getVectorReference ("gvectors[" + juce::String (n) + "]"))
            b.vector ("gvec" + juce::String (n + 1), v->data(), v->size());
    for (size_t i = 0; i < localVectors.size(); ++i)
        b.vector ("vec" + juce::String ((int) i + 1), localVectors[i].data(), localVectors[i].size());
    b.number ("rawSize", &rawSize);
    b.movableVector ("raw", ownRawStorage != nullptr ? ownRawStorage.get() : sharedUnusedRaw(), (std::size_t) rawLength);

    const char* const localNames[] { "a", "b", "c", "i", "j", "k", "x", "y", "z" };
    for (size_t k = 0; k < locals.size(); ++k)
        b.number (localNames[k], &locals[k]);
    for (auto* name : GVariables::numberNames)
        b.number (name, &globals.getVariableReference (name));
    if (! midiScript)
        for (size_t k = 0; k < inputs.size(); ++k)
            b.number ("in" + juce::String ((int) k + 1), &inputs[k]);
    b.text ("str", &str);
    b.number ("bpm", &bpm);
    b.number ("bar", &bar);
    b.number ("beat", &beat);
    return b;
}

void ScriptBlockBase::compilerReady()
{
    if (! isScriptHeld())
        runText (scriptText);
}

ScriptedBlock::Compiled ScriptBlockBase::setScriptText (const juce::String& text)
{
    if (text == scriptText && isScriptHeld())
        return {};
    if (text != scriptText)
        ScriptHold::noteRunsHere (text);
    return runText (text);
}

ScriptedBlock::Compiled ScriptBlockBase::runText (const juce::String& text)
{
    scriptText = text;
    setHeldStatus (false);

    // A text that reaches no file runs wherever it came from, and keeps no place among the
    // known texts it has not earned.
    if (ScriptHold::hasRunHere (text) || fileAccessAllowed())
        ScriptHold::carry (*this, text);
    else
        ScriptHold::forget (*this);

    if (namesRaw (text))
        makeOwnRaw();
    const auto result = compile (text, slot);
    // Before the block has its globals nothing is compiled yet: that is no error.
    compileErrorFlag.store (hasCompiler() && ! result.ok && ! result.blank, std::memory_order_release);
    return result;
}

void ScriptBlockBase::releaseHeldScript()
{
    runText (scriptText);
}

juce::StringArray ScriptBlockBase::scriptsInState (const void* data, size_t size, const juce::PropertySet* settings)
{
    if (! fileAccessAllowed (settings))
        return {};
    if (auto xml = BlockStateFormat::parse (data, (int) size))
        if (xml->hasAttribute ("expressionText"))
            return juce::StringArray (xml->getStringAttribute ("expressionText"));
    return {};
}

juce::AudioProcessorEditor* ScriptBlockBase::createEditor()
{
    return new ScriptEditor (*this);
}

void ScriptBlockBase::addStateAttributes (const StateAttributeAdder& add)
{
    add ("expressionText", scriptText);
}

void ScriptBlockBase::setStateInformation (const void* data, int sizeInBytes)
{
    InternalPlugin::setStateInformation (data, sizeInBytes);

    const auto xml = BlockStateFormat::parse (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (getStateTag()))
        return;

    // A script that may open files starts only when written, compiled or trusted here; any
    // other waits, stopped, for the user. One that reaches no file runs as it always did.
    const auto text = xml->getStringAttribute ("expressionText", scriptText);
    if (! fileAccessAllowed() || ScriptHold::mayRun (text))
    {
        runText (text);
        return;
    }

    scriptText = text;
    ScriptHold::hold (*this, text);
    setHeldStatus (true);
    compileErrorFlag.store (true, std::memory_order_release);   // the script it ran before stops
}

void ScriptBlockBase::readHostPosition() noexcept
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;

    const auto position = head->getPosition();
    if (! position.hasValue() || ! position->getIsPlaying())
        return;

    bpm = position->getBpm().orFallback (bpm);
    const auto signature = position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
    const auto numerator = (double) juce::jmax (1, signature.numerator);
    const auto quarters = 4.0 * numerator / (double) juce::jmax (1, signature.denominator);
    const auto ppq = position->getPpqPosition().orFallback (0.0);
    const auto lastBarStart = position->getPpqPositionOfLastBarStart().orFallback (0.0);

    bar = std::trunc (ppq / quarters) + 1.0;
    const auto fraction = lastBarStart > 0.0 ? (ppq - lastBarStart) / quarters
                                             : ppq / quarters - std::floor (ppq / quarters);
    beat = std::trunc (fraction / (1.0 / numerator)) * (1.0 / numerator) * numerator + 1.0;
}

double ScriptBlockBase::evaluate (CompiledScript& script) noexcept
{
    stampTime();
    return script.evaluate();
}

void ScriptBlockBase::stampTime() noexcept
{
    time = std::round (juce::Time::getMillisecondCounterHiRes() - creationTime);
}

void ScriptBlockBase::beginSends (juce::MidiBuffer* midi, ValueBuffer* values) noexcept
{
    midiTarget = midi;
    valueTarget = values;
    lastSendPosition = std::numeric_limits<int>::min();
    if (midi != nullptr)
    {
        midiRoom = EventCapacity::capacityOf (*midi);
        midiWriter.emplace (*midi, midiRoom);
    }
}

void ScriptBlockBase::endSends() noexcept
{
    midiWriter.reset();
    midiTarget = nullptr;
    valueTarget = nullptr;
}

namespace
{
    /** How many of the bytes form the message they start, as juce::MidiBuffer::addEvent cuts
        them: a SysEx up to its end byte, a meta event by its own length, a channel or system
        message by its status byte; 0 when the first byte is no status byte. */
    int scriptMessageLength (const juce::uint8* bytes, int count) noexcept
    {
        if (count <= 0 || bytes[0] < 0x80)
            return 0;

        if (bytes[0] == 0xF0 || bytes[0] == 0xF7)
        {
            int n = 1;
            while (n < count)
                if (bytes[n++] == 0xF7)
                    break;
            return n;
        }

        if (bytes[0] == 0xFF)
        {
            if (count == 1)
                return 1;
            const auto length = juce::MidiMessage::readVariableLengthValue (bytes + 1, count - 1);
            return juce::jmin (count, length.value + 2 + length.bytesUsed);
        }

        return juce::jmin (count, juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]));
    }
}

double ScriptBlockBase::sendBytes (const juce::uint8* bytes, int count, int) noexcept
{
    if (midiTarget == nullptr)
        return 0.0;

    bool added = false;
    // A first byte below 0x80 forms no message: the buffer would drop it.
    if (const auto length = scriptMessageLength (bytes, count); length > 0)
    {
        if (EventCapacity::fits (*midiTarget, length, midiRoom))
        {
            // The writer appends in time order: a send before the last one (a data event after
            // the triggers) starts a writer that finds its place from the buffer's start.
            const auto position = (int) sendTime;
            if (position < lastSendPosition)
                midiWriter.emplace (*midiTarget, midiRoom);
            lastSendPosition = position;
            midiWriter->add (bytes, length, position);
            added = true;
        }
        else
        {
            EventCapacity::refuse (1);
            refusedSends.fetch_add (1, std::memory_order_relaxed);
        }
    }

    if (advanceSendTime)
        sendTime += 1.0;
    return added ? 1.0 : 0.0;
}

double ScriptBlockBase::sendValue (double value) noexcept
{
    if (valueTarget == nullptr)
        return 0.0;
    valueTarget->addEvent (value, valueSendTime);
    valueSendTime += 1.0;
    return 1.0;
}

void ScriptBlockBase::publishPanel() noexcept
{
    auto& p = panel.back();
    p.time = time;  p.status = status;  p.data1 = data1;  p.data2 = data2;
    p.bpm = bpm;    p.bar = bar;        p.beat = beat;    p.rawSize = rawSize;
    p.locals = locals;
    p.rawLength = (int) juce::jmin ((double) ScriptPanelSnapshot::rawShown, juce::jmax (0.0, rawSize));
    if (const auto* own = ownRawNumbers())
        std::copy (own, own + ScriptPanelSnapshot::rawShown, p.raw.begin());
    else
        p.raw = rawHead;
    const auto textLength = juce::jmin (str.size(), (size_t) ScriptPanelSnapshot::textShown);
    std::copy (str.begin(), str.begin() + (std::ptrdiff_t) textLength, p.text.begin());
    p.text[textLength] = 0;
    panel.publish();
}

} // namespace deduvave

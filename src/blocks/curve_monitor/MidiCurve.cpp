/*
 * Reshapes MIDI data bytes in place on the audio thread, using a curve and switches edited on the
 * message thread. An edit updates parameters, the program tree and master; publishBank then hands
 * over the whole bank, and updatePath rebuilds the message thread's own curve. processMidi takes
 * the newest bank and any requested program, rebuilds audioShape when either calls for it, and
 * sends the block's messages through map. Program changes travel both ways: programRequest carries
 * a selection to the audio thread, programSwitched reports one made there.
 */
#include "blocks/curve_monitor/MidiCurve.h"
#include "blocks/curve_monitor/CurveEditor.h"

#include "engine/events/EventCapacity.h"
#include "engine/threads/ThreadChecks.h"

#include <cmath>

namespace deduvave
{

namespace
{
    // Must follow the order of the Index enum from ccSwitch (96) to pitchBendSwitch (102), because
    // parameterName picks by offset.
    const char* const switchNames[] { "CC", "CCNumber", "Velocity", "ChannelPressure", "AfterTouch", "Channel", "PitchBend" };

    /** Ties to even, as everywhere in this block. */
    int roundEven (double v) noexcept  { return std::isfinite (v) ? (int) std::nearbyint (juce::jlimit (-1.0e9, 1.0e9, v)) : 0; }

    // Default points lie on the diagonal, x and y alike. Point 1, which starts active along with 0
    // and 31, takes the middle at 64/127; the others spread out by index, so point 2 gets 2 * 127
    // / 31 = 8.19, that is 8/127.
    float defaultCoordinate (int k) noexcept
    {
        if (k <= 0)  return 0.0f;
        if (k == 1)  return 64.0f * (1.0f / 127.0f);
        if (k >= 31) return 1.0f;
        return (float) roundEven (k * 127.0 / 31.0) * (1.0f / 127.0f);
    }
}

MidiCurve::MidiCurve()
    : BlockType (typeName, 1, 1, { "Input signal" }, { "Output signal" }, { "In" }, { "Out" }),
      programSwitched ([this] (double p)
                       {
                           // The audio thread switched on a program change message.
                           const int index = (int) p;
                           // False keeps a request from going back: the audio thread is already on
                           // this program, and a late echo could undo a newer switch there.
                           if (index != currentProgram && juce::isPositiveAndBelow (index, numProgramSlots))
                               selectProgram (index, false);
                       })
{
    for (int i = 0; i < numProgramSlots; ++i)
        programs.appendChild (makeDefaultProgram (i), nullptr);

    loadDefaultFxb();

    // Makes selectProgram leave the stored editor sizes alone, as no program has filled the size
    // members yet.
    stateJustLoaded = true;
    setCurrentProgram (0);
}

MidiCurve::~MidiCurve() = default;

// The result is also the property key in the program tree, so after a renaming saved values would
// read as missing. Coordinates alternate: index 7 is y3, while 66 is PointType2.
juce::String MidiCurve::parameterName (int index)
{
    if (juce::isPositiveAndBelow (index, 64))
        return (index % 2 == 0 ? "x" : "y") + juce::String (index / 2);
    if (juce::isPositiveAndBelow (index - firstType, 32))
        return "PointType" + juce::String (index - firstType);
    if (juce::isPositiveAndBelow (index - ccSwitch, 7))
        return switchNames[index - ccSwitch];
    return "param" + juce::String (index);
}

juce::ValueTree MidiCurve::makeDefaultProgram (int index)
{
    juce::ValueTree p ("ProgValues");
    p.setProperty ("progIndex", index, nullptr);
    for (int k = 0; k < CurveShape::numPoints; ++k)
    {
        const double c = defaultCoordinate (k);
        p.setProperty ("x" + juce::String (k), c, nullptr);
        p.setProperty ("y" + juce::String (k), c, nullptr);
        p.setProperty ("PointType" + juce::String (k), k <= 1 || k == 31 ? 1.0 : 0.0, nullptr);
    }
    p.setProperty ("CC", 0.0, nullptr);
    // Held as a fraction of 127, which map scales back to controller 1. Of the switches around it
    // only Velocity starts on, and channel 0 means any.
    p.setProperty ("CCNumber", (double) (1.0f / 127.0f), nullptr);
    p.setProperty ("Velocity", 1.0, nullptr);
    p.setProperty ("AfterTouch", 0.0, nullptr);
    p.setProperty ("ChannelPressure", 0.0, nullptr);
    p.setProperty ("PitchBend", 0.0, nullptr);
    p.setProperty ("Channel", 0.0, nullptr);
    p.setProperty ("Name", "Program " + juce::String (index + 1), nullptr);
    p.setProperty ("lastUIWidth", 400, nullptr);
    p.setProperty ("lastUIHeight", 400, nullptr);
    return p;
}

juce::AudioProcessorEditor* MidiCurve::createEditor()
{
    return new CurveEditor (*this);
}

//==============================================================================
// Numbered parameters

float MidiCurve::getParameter (int index)
{
    return juce::isPositiveAndBelow (index, numParameters) ? parameters[(size_t) index] : 0.0f;
}

void MidiCurve::setParameter (int index, float value)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    // An unchanged value stops here and costs no new bank.
    if (! juce::isPositiveAndBelow (index, numParameters) || value == parameters[(size_t) index])
        return;

    // The first point always sits at input 0 and the last at input 1.
    if (index == 0 || index == 62)
    {
        parameters[(size_t) index] = index == 0 ? 0.0f : 1.0f;
    }
    else
    {
        parameters[(size_t) index] = value;
        programChild (currentProgram).setProperty (parameterName (index), (double) value, nullptr);
    }

    master.programs[(size_t) currentProgram] = parameters;
    publishBank();
    updatePath();
    parameterChanges.sendChangeMessage();
}

const juce::String MidiCurve::getParameterName (int index)
{
    return parameterName (index);
}

const juce::String MidiCurve::getParameterText (int index)
{
    if (! juce::isPositiveAndBelow (index, numParameters))
        return {};

    const float v = parameters[(size_t) index];
    if (index < 64 || index == ccNumber)
        return juce::String (roundEven ((double) v * 127.0));
    if (index < ccSwitch)
        return v < 0.5f ? "Off" : v < 1.0f ? "Control" : "Corner";
    if (index == channel)
    {
        // Counted in sixteenths: 0.625 shows as channel 10, and map reads it the same way.
        const int c = roundEven ((double) v * 16.0);
        return c == 0 ? juce::String ("Any") : juce::String (c);
    }
    return v < 0.5f ? "Off" : "On";
}

//==============================================================================
// The curve and the hand-over

void MidiCurve::updatePath()
{
    // For the message thread alone: the audio thread builds audioShape from its bank, so neither
    // reads a curve the other is rebuilding.
    shape.build (parameters.data());
}

void MidiCurve::publishBank()
{
    // Without a new number processMidi would keep its old curve. It tests only for inequality, so
    // wrapping round does no harm.
    master.version++;
    banks.back() = master;
    banks.publish();
}

// Fills master only: callers follow it with setCurrentProgram, which loads parameters and
// publishes. A program the tree lacks reads as zeros, which leaves its points and switches off.
void MidiCurve::readAllFromTree()
{
    for (int p = 0; p < numProgramSlots; ++p)
    {
        const auto child = programChild (p);
        for (int i = 0; i < numParameters; ++i)
            master.programs[(size_t) p][(size_t) i] = (float) (double) child.getProperty (parameterName (i), 0.0);
    }
}

//==============================================================================
// Audio thread

void MidiCurve::switchAudioProgram (int program) noexcept
{
    if (! juce::isPositiveAndBelow (program, numProgramSlots))
        return;

    if (program != audioProgram)
    {
        lastInputValue.store (-1, std::memory_order_relaxed);
        lastOutputValue.store (-1, std::memory_order_relaxed);
    }
    audioProgram = program;
    // Set even when the program stays the same; processMidi then points audioValues at it and
    // builds the curve.
    audioFresh = true;
}

int MidiCurve::mapSeven (int value) noexcept
{
    lastInputValue.store (value, std::memory_order_relaxed);
    // The input is scaled just as in defaultCoordinate, so a value of 64 meets the default x of
    // point 1 exactly. A result of -1 becomes -127 here and is limited to 0 below.
    const float scaled = (float) audioShape.valueAt ((double) ((float) value * (1.0f / 127.0f)), CurveShape::coarsePieces) * 127.0f;
    // Beyond the end of the curve (-1) and anything else outside stays a valid data byte.
    const int out = juce::jlimit (0, 127, roundEven ((double) scaled));
    lastOutputValue.store (out, std::memory_order_relaxed);
    return out;
}

bool MidiCurve::map (juce::uint8* bytes, int numBytes) noexcept
{
    const auto& v = *audioValues;
    const int status = bytes[0];
    const int kind = status & 0xf0;

    const int wanted = roundEven ((double) v[(size_t) channel] * 16.0);
    // Channel 3 is status nibble 2, hence the minus one. From 0xf0 up the low nibble is no
    // channel, so choosing a channel leaves system messages out.
    if (wanted != 0 && (status >= 0xf0 || (status & 0x0f) != wanted - 1))
        return false;

    if (kind == 0xb0 && numBytes >= 3 && v[(size_t) ccSwitch] >= 0.5f && bytes[1] == roundEven ((double) v[(size_t) ccNumber] * 127.0))
    {
        bytes[2] = (juce::uint8) mapSeven (bytes[2]);
        return true;
    }
    // In MIDI a note-on with velocity 0 is a note-off and has to stay one, so it isn't mapped.
    if (kind == 0x90 && numBytes >= 3 && bytes[2] != 0 && v[(size_t) velocitySwitch] >= 0.5f)
    {
        bytes[2] = (juce::uint8) mapSeven (bytes[2]);
        return true;
    }
    if (kind == 0xd0 && numBytes >= 2 && v[(size_t) channelPressureSwitch] >= 0.5f)
    {
        bytes[1] = (juce::uint8) mapSeven (bytes[1]);
        return true;
    }
    if (kind == 0xa0 && numBytes >= 3 && v[(size_t) afterTouchSwitch] >= 0.5f)
    {
        bytes[2] = (juce::uint8) mapSeven (bytes[2]);
        return true;
    }
    if (kind == 0xe0 && numBytes >= 3 && v[(size_t) pitchBendSwitch] >= 0.5f)
    {
        // The low seven bits come first: the centre, bytes 0 and 64, gives 64 * 128 + 0 = 8192.
        const int value = (bytes[2] & 0x7f) * 128 + (bytes[1] & 0x7f);
        lastInputValue.store (value >> 7, std::memory_order_relaxed);
        const double y = audioShape.valueAt (value / 16383.0, CurveShape::finePieces);
        // Past the end of the curve a bend goes to the top, whereas mapSeven gives 0.
        const int out = y < 0.0 ? 16383 : juce::jlimit (0, 16383, roundEven (y * 16383.0));
        lastOutputValue.store (out >> 7, std::memory_order_relaxed);
        bytes[1] = (juce::uint8) (out & 0x7f);
        bytes[2] = (juce::uint8) (out >> 7);
        return true;
    }
    return false;
}

void MidiCurve::processMidi (int numSamples, MidiBuffers& ports) noexcept
{
    if (ports.isEmpty())
        return;

    // The newest program values, and a program the message thread asked for.
    const auto& bank = banks.latest();
    if (bank.version != audioVersion)
    {
        audioVersion = bank.version;
        audioFresh = true;
    }
    double requested = 0.0;
    if (programRequest.take (requested))
        switchAudioProgram ((int) requested);

    // Set anew in each call, as the newest bank may lie in another buffer than last time. Both
    // causes of a rebuild are settled by now, so one build serves them.
    audioValues = &bank.programs[(size_t) audioProgram];
    if (audioFresh)
    {
        audioShape.build (audioValues->data());
        audioFresh = false;
    }

    // Each message inside the block is mapped where it lies: same length, same place. Messages
    // outside the block pass as they are.
    auto& raw = ports.getUnchecked (0)->data;
    auto* storage = raw.getRawDataPointer();
    const int size = raw.size();
    bool mapped = false;

    for (int read = 0; read < size;)
    {
        const auto position = EventCapacity::midiEventTime (storage + read);
        const int numBytes = EventCapacity::midiEventSize (storage + read) - EventCapacity::midiHeaderBytes;
        auto* bytes = storage + read + EventCapacity::midiHeaderBytes;
        // Moves on before the checks below, so that a skipped message can't stall the loop.
        read += EventCapacity::midiHeaderBytes + numBytes;

        if (position < 0 || position >= numSamples || numBytes == 0)
            continue;

        // A program change switches first, then passes on like any message.
        if ((bytes[0] & 0xf0) == 0xc0 && numBytes >= 2)
        {
            // A program change on any channel counts. The mask keeps the number within the 128
            // programs.
            switchAudioProgram (bytes[1] & 0x7f);
            programSwitched.publish ((double) audioProgram);
            // The pointer has to move before the build, which reads through it; clearing
            // audioFresh then spares the next block a second build.
            audioValues = &bank.programs[(size_t) audioProgram];
            audioShape.build (audioValues->data());
            audioFresh = false;
        }

        // map stands first so that it runs for each message; with mapped in front, the || would
        // skip it after the first hit.
        mapped = map (bytes, numBytes) || mapped;
    }

    // One step per call, however many messages were mapped. Release order lets a reader that loads
    // the count with acquire see the values stored before it.
    if (mapped)
        mappedCount.fetch_add (1, std::memory_order_release);
}

//==============================================================================
// Programs

void MidiCurve::setCurrentProgram (int index)
{
    selectProgram (index, true);
}

void MidiCurve::selectProgram (int p, bool tellAudioThread)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    if (! juce::isPositiveAndBelow (p, numProgramSlots))
        return;

    // Only the sizes need saving, as setParameter and resetPoints write their values to the tree
    // at once. Right after a load the size members are still the earlier ones and would overwrite
    // those just loaded.
    if (! stateJustLoaded)
    {
        auto outgoing = programChild (currentProgram);
        outgoing.setProperty ("lastUIHeight", lastUIHeight, nullptr);
        outgoing.setProperty ("lastUIWidth", lastUIWidth, nullptr);
    }

    stateJustLoaded = false;

    // Following a switch the audio thread made, the last values are already its own.
    if (p != currentProgram && tellAudioThread)
    {
        lastInputValue = -1;
        lastOutputValue = -1;
    }

    currentProgram = p;
    programs.setProperty ("lastProgram", p, nullptr);

    const auto child = programChild (p);
    for (int i = 0; i < numParameters; ++i)
        parameters[(size_t) i] = (float) (double) child.getProperty (parameterName (i), 0.0);

    // A program the tree lacks (a short bank) has no size: the editor keeps its own then.
    lastUIWidth = child.getProperty ("lastUIWidth", 0);
    lastUIHeight = child.getProperty ("lastUIHeight", 0);

    master.programs[(size_t) p] = parameters;
    publishBank();
    if (tellAudioThread)
        programRequest.request (p);

    updatePath();
    parameterChanges.sendChangeMessage();
}

const juce::String MidiCurve::getProgramName (int index)
{
    if (! juce::isPositiveAndBelow (index, numProgramSlots))
        return {};
    return programChild (index).getProperty ("Name").toString();
}

void MidiCurve::changeProgramName (int index, const juce::String& name)
{
    if (juce::isPositiveAndBelow (index, numProgramSlots) && programChild (index).isValid())
        programChild (index).setProperty ("Name", name, nullptr);
}

void MidiCurve::copySettingsToProgram (int index)
{
    auto child = programChild (index);
    if (! child.isValid())
        return;

    for (int i = 0; i < numParameters; ++i)
        child.setProperty (parameterName (i), (double) parameters[(size_t) i], nullptr);
    // The target keeps its own name; this only makes sure the property exists.
    child.setProperty ("Name", getProgramName (index), nullptr);
    child.setProperty ("lastUIHeight", lastUIHeight, nullptr);
    child.setProperty ("lastUIWidth", lastUIWidth, nullptr);
}

void MidiCurve::resetPoints()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    for (int k = 0; k < CurveShape::numPoints; ++k)
    {
        // Point k has x at 2k, y at 2k + 1 and its type at 64 + k, the layout CurveShape::build
        // reads.
        parameters[(size_t) (2 * k)] = parameters[(size_t) (2 * k + 1)] = defaultCoordinate (k);
        parameters[(size_t) (firstType + k)] = k <= 1 || k == 31 ? 1.0f : 0.0f;
    }

    auto child = programChild (currentProgram);
    for (int i = 0; i < numParameters; ++i)
        child.setProperty (parameterName (i), (double) parameters[(size_t) i], nullptr);

    // Published once for the full set; going through setParameter would send a bank for each
    // changed value.
    master.programs[(size_t) currentProgram] = parameters;
    publishBank();
    updatePath();
    parameterChanges.sendChangeMessage();
}

} // namespace deduvave

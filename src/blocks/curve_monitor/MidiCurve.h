#pragma once

#include "blocks/curve_monitor/CurveShape.h"
#include "blocks/curve_monitor/ZidAudioProcessor.h"
#include "engine/types/BlockType.h"
#include "engine/threads/PublishedValue.h"
#include "engine/threads/RequestedValue.h"
#include "engine/threads/TripleBuffer.h"

#include <array>
#include <atomic>

namespace deduvave
{

/** "MIDI Curve": reshapes note-on velocity, one controller, channel pressure, polyphonic
    aftertouch and pitch bend, on one channel or all, through a curve of up to 32 points.
    Everything it knows is 103 numbered parameters; 128 programs each keep a full set, with a
    name and the editor's size, in a value tree that is also its saved state. A program change
    message switches the program at once: later messages of the same block use the new one.

    Threads: the parameters, the program tree and the curve the editor draws belong to the
    message thread. The audio thread works on its own copy: every program's values, handed
    over whole (TripleBuffer) after each change, and the curve of the program in use, which it
    builds itself without allocating when the program changes. A program selected on the
    message thread reaches it as a request (RequestedValue); a program change message tells the
    message thread back (PublishedValue). The last mapped values are atomics the editor polls. */
class MidiCurve final : public BlockType<MidiCurve, ZidAudioProcessor>
{
public:
    static constexpr const char* typeName = "MIDI Curve";
    static constexpr bool typeAcceptsMidi = true, typeProducesMidi = true;
    static constexpr const char* typeHelp = "It modifies the incoming MIDI notes velocity to fit given curve";
    static constexpr const char* typeIcon = "curve";
    static constexpr int typeListOrder = 40;
    static constexpr int numParameters = CurveShape::numParameters;
    static constexpr int numProgramSlots = 128;

    enum Index
    {
        firstType = 64, ccSwitch = 96, ccNumber = 97, velocitySwitch = 98, channelPressureSwitch = 99,
        afterTouchSwitch = 100, channel = 101, pitchBendSwitch = 102
    };

    MidiCurve();
    ~MidiCurve() override;

    juce::AudioProcessorEditor* createEditor() override;

    // Numbered parameters (message thread).
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    int getNumParameters() override { return numParameters; }
    float getParameter (int index) override;
    void setParameter (int index, float value) override;
    const juce::String getParameterName (int index) override;
    const juce::String getParameterText (int index) override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    static juce::String parameterName (int index);

    // Programs and state (message thread).
    int getNumPrograms() override { return numProgramSlots; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& name) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    /** Writes the parameters, the name and the editor's size into program `index`'s child. */
    void copySettingsToProgram (int index);

    /** The default points in the parameters of the program in use (the editor's Reset): the
        switches, controller number and channel stay. */
    void resetPoints();

    /** The curve of the program in use as the message thread knows it (editor, tests). */
    const CurveShape& getShape() const noexcept { return shape; }

    /** The output (0..1) of the message thread's curve at input x (0..1), or -1 beyond it. The
        input is taken in single precision, as the mapping of a 7-bit value makes it. */
    double findValue (float x) const noexcept { return shape.valueAt ((double) x, CurveShape::coarsePieces); }

    const juce::ValueTree& getPrograms() const noexcept { return programs; }

    /** Announces parameter and program changes (message thread). */
    juce::ChangeBroadcaster parameterChanges;

    /** The editor's size, kept per program. */
    int lastUIWidth = 400, lastUIHeight = 400;

    /** The last value mapped and the one it came from (0..127, the upper 7 bits of a bend), -1
        before the first and after a change of program; the count grows with every mapping.
        Written by the audio thread, read anywhere. */
    std::atomic<int> lastInputValue { -1 }, lastOutputValue { -1 };
    std::atomic<juce::uint32> mappedCount { 0 };

    /** Delivers a program switch the audio thread made, now (tests). */
    void flushProgramSwitch() { programSwitched.flush(); }

private:
    using Values = std::array<float, numParameters>;
    struct Bank
    {
        std::array<Values, numProgramSlots> programs {};
        juce::uint32 version = 0;
    };

    void processMidi (int numSamples, MidiBuffers& ports) noexcept override;
    void switchAudioProgram (int program) noexcept;
    bool map (juce::uint8* bytes, int numBytes) noexcept;
    int mapSeven (int value) noexcept;

    void selectProgram (int index, bool tellAudioThread);
    void updatePath();
    void readAllFromTree();
    void publishBank();
    juce::ValueTree programChild (int index) const { return programs.getChild (index); }
    static juce::ValueTree makeDefaultProgram (int index);

    // message thread
    Values parameters {};
    CurveShape shape;
    juce::ValueTree programs { "MidiCurvePrograms" };
    int currentProgram = 0;
    bool stateJustLoaded = false;
    Bank master;

    // message thread -> audio thread
    TripleBuffer<Bank> banks;
    RequestedValue programRequest;

    // audio thread
    CurveShape audioShape;
    int audioProgram = 0;
    juce::uint32 audioVersion = 0;
    bool audioFresh = false;
    const Values* audioValues = nullptr;

    // audio thread -> message thread
    PublishedValue programSwitched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCurve)
};

} // namespace deduvave

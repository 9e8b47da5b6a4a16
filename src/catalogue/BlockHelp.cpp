#include "catalogue/BlockHelp.h"

namespace deduvave
{

namespace
{
    constexpr std::array<BlockHelp::Entry, BlockHelp::numEntries> helpEntries {{
        { "MIDI Ch Remap", "Replaces incoming MIDI messages channel numbers as per the defined mapping" },
        { "MIDI Ch Splitter", "Distributes incoming MIDI messages by their MIDI channel numbers into appropriate output ports" },
        { "MIDI Clock", "Used to generate periodic MIDI clock (0xF8) realtime messages at given BPM and subdivision" },
        { "MIDI Expression", "Generates MIDI messages of various type whenever a trigger MIDI messages appears on the input port. 1st and 2nd data bytes are defined with exprtk syntax. A lot of functions are available e.g. pi, sin etc. Use x and y variables for first and second data byte value respectively. There are also additional t (for time) and rnd (for random number) functions available and a, b, c variables for custom use" },
        { "MIDI Keyboard", "A full keyboard with scalable/scrollable keys and Y-axis simulating dynamics. It also displays incoming MIDI Note On/Off messages" },
        { "MIDI Merger 2x1", "A 2-to-1 MIDI merging box" },
        { "MIDI Merger 4x1", "A 4-to-1 MIDI merging box" },
        { "MIDI Merger 8x1", "A 8-to-1 MIDI merging box" },
        { "MIDI Delay", "Delays all incoming MIDI messages by a number of milliseconds" },
        { "MIDI Controller", "It allows creating custom controllers surfaces containing faders, knobs and buttons to send a definable MIDI messages" },
        { "MIDI Monitor", "Displays the incoming MIDI messages in a readable format" },
        { "Time Display", "" },
        { "MIDI Curve", "It modifies the incoming MIDI notes velocity to fit given curve" },
        { "MIDI Notes Filter", "Filters incoming MIDI Note (on/off) messages by notes ranges, definable per channel" },
        { "MIDI Player", "A MIDI file player with browser, transport buttons and position slider. Transport functions can be also controlled externally" },
        { "MIDI Random Generator", "Generates random MIDI messages. Messages can be sent in random intervals (with controllable probability) or when the incoming trigger message appears. Randomized can be type, channel and data" },
        { "MIDI Script", "It allows writing scripts using ExprTk syntax and functions. Scripts can be also saved and restored" },
        { "MIDI Send Message", "Sends predefined MIDI message when the 'Send' button is pressed or any message appears on the trigger input or when the project/preset is loaded" },
        { "MIDI Splitter 1x2", "A 1-to-2 MIDI splitter box" },
        { "MIDI Splitter 1x4", "A 1-to-4 MIDI splitter box" },
        { "MIDI Splitter 1x8", "A 1-to-8 MIDI splitter box" },
        { "MIDI SysEx Operator", "It reads incoming System Exclusive messages and displays them. The built-in editor allows editing and sending them further" },
        { "MIDI Transport", "Send MIDI System Real-time messages controlling sequencer functions" },
        { "MIDI Transposer Down", "Transposes the incoming MIDI notes (on/off) down a given interval (up to 1 octave)" },
        { "MIDI Transposer Up", "Transposes the incoming MIDI notes (on/off) up a given interval (up to 1 octave)" },
        { "MIDI Filter", "Acts as both filter and type router - it redirects incoming MIDI messages by their type into appropriate outputs, optionally filtering them by channel and data" },
        { "MIDI Velocity Amplifier", "Amplifies the incoming MIDI notes (on/off) by given factor" },
        { "MIDI Ch Filter", "Passes through MIDI messages from active channels only" },
        { "MIDI Zones", "Maps the incoming MIDI Note (on/off) messages into MIDI channels based on note based on zones (notes ranges)" },
        { "MIDI Map", "Maps the incoming MIDI Channel messages into different types and ranges" },
        { "MIDI Program", "Sends defined Bank/Program change messages when the 'Send' button is pressed or any message appears on the trigger input" },
        { "MIDI Patchbay 4x4", "A 4x4 MIDI patching box" },
        { "MIDI Patchbay 8x8", "An 8x8 MIDI patching box" },
        { "MIDI Store\\Recall", "" },
        { "MIDI Buffer", "Puts incoming MIDI messages into local buffer delaying them by specified number of samples, incoming trigger messages, processing block calls or time" },
        { "Macro Input (MIDI)", "A MIDI input port to be used with a macro" },
        { "Macro Output (MIDI)", "A MIDI output port to be used with a macro" },
        { "Macro Input (Audio)", "An audio input port to be used with a macro" },
        { "Macro Output (Audio)", "An audio output port to be used with a macro" },
        { "Macro Input (Value)", "A value input port to be used with a macro" },
        { "Macro Output (Value)", "A value output port to be used with a macro" },
        { "Macro", "A macro block" },
        { "Send", "It sends data to receiver(s) having same name as this block" },
        { "Receive", "Receives data from sender(s) having same name as this block" },
        { "MIDI (N)RPN", "Sends defined MIDI message when the 'Send' button is pressed or any message appears on the trigger input" },
        { "Switch 1->2", "" },
        { "Switch 2->1", "" },
        { "Gate", "Sends defined MIDI message when the 'Send' button is pressed or any message appears on the trigger input" },
        { "Auto Mixer 4m->1m", "An automatic mono 4-to-1 audio mixer" },
        { "Auto Mixer 4s->1s", "An automatic stereo 4-to-1 audio mixer" },
        { "Auto Mixer 8m->1m", "An automatic mono 8-to-1 audio mixer" },
        { "Auto Mixer 8s->1s", "An automatic stereo 8-to-1 audio mixer" },
        { "Auto Mixer 16m->1m", "An automatic mono 16-to-1 audio mixer" },
        { "Auto Mixer 16s->1s", "An automatic stereo 16-to-1 audio mixer" },
        { "Click", "Plays back a click sound" },
        { "Gain", "Gainleveler with internal (mouse controlled) and external (incoming value events) level control." },
        { "Playback", "Plays back a soundfile." },
        { "Sampler", "Plays back a soundfile or internal buffer at chosen pitch." },
        { "Noise", "Audio white noise generator" },
        { "Wave Gen", "Waveform generator" },
        { "ADSR", "ADSR envelope generator" },
        { "Abs", "Absolute value" },
        { "Unpack MIDI", "" },
        { "Pack MIDI", "Allows building channel MIDI messages from values as [16*Status+Channel,Data1,Data2]. For Status, use decimal values: 8 for note off, 9 for note on, 10 (=0xA) for poly aftertouch, 11 (=0xB) for control change, 12 (=0xC) for program change messages etc." },
        { "Add", "Returns a sum of all value inputs" },
        { "Constant", "Returns a constant numerical value event" },
        { "MIDI Trigger", "Returns a constant numerical value event. It can be triggered also by one of the input triggers" },
        { "Audio->Value", "" },
        { "Iterator", "" },
        { "Readout", "Value Readout" },
        { "Subtract", "Returns result of subtracting the second input from the first one" },
        { "Divide", "Divides first input value by the second one" },
        { "Multiply", "Multiplies values from the inputs" },
        { "Expression", "ExprTk expression is evaluated on incoming trigger message and the output is generated. Inputs can be used as in1, ..., in8 variables inside the expression script" },
        { "Read Variable", "Reads global variable's value" },
        { "Write Variable", "Writes into global variable" },
        { "Accumulator", "" },
        { "Fun1", "Unary functional operator" },
        { "Fun2", "Binary functional operator" },
        { "Selector", "n-to-1 selector" },
        { "Distributor", "1-to-n Distributor" },
        { "MIDI->Gate", "" },
        { "Trigger", "Value trigger" },
        { "Smoother", "Smooths value change" },
        { "Random", "Returns a random number" },
        { "Clock", "Used to generate periodic events with value of 1 at given BPM and subdivision or at specified frequency" },
        { "Script", "It allows writing scripts using ExprTk syntax and functions. Scripts can be also saved and restored. ExprTk script is evaluated on incoming trigger message and the output is generated. Inputs can be used as in1, ..., in8 variables inside the expression script" },
        { "Conditional Gate", "Passes 'Signal Input' into the output only when control inputs are equal to each other" },
        { "Buffer", "Puts incoming value events into local buffer delaying them by specified number of samples, incoming trigger messages, processing block calls or time" },
        { "Geiger", "Randomly generates momentary peaks" },
        { "Monitor\\Debugger", "" },
        { "MIDI Note Gate", "" },
        { "Slider", "" },
        { "Knob", "" },
        { "Button", "" },
        { "Grid", "" },
        { "Display", "" },
        { "Meter", "" },
        { "LUA Script", "LUA MIDI and audio processor" },
    }};
}

const std::array<BlockHelp::Entry, BlockHelp::numEntries>& BlockHelp::getEntries() noexcept
{
    return helpEntries;
}

juce::String BlockHelp::getHelp (const juce::String& typeName, const juce::String& category)
{
    // Device nodes are named after hardware, which may collide with a block type name.
    if (category == "MIDI Input" || category == "MIDI Output")
        return category;

    for (auto& entry : helpEntries)
        if (typeName == entry.typeName)
            return entry.text;

    return typeName;
}

} // namespace deduvave

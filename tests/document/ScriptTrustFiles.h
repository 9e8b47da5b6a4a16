#pragma once

// Hand-written project and macro files whose "LUA Script" blocks carry a script with a visible
// effect (a level on the left channel), and the blocks' levels read through processing.

#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "document/GraphHolderDocument.h"
#include "engine/threads/ThreadChecks.h"
#include "engine/events/ValueBuffer.h"

#include <vector>

namespace deduvave::test::script_trust
{

/** A script that writes the level on the left channel. What ran here is remembered for the
    whole program run: each test gives a level no other test uses. */
inline juce::String scriptSetting (float level)
{
    return "function plugin_processBlock (n) for i = 0, n - 1 do audio_set (0, i, " + juce::String (level) + ") end end\n";
}

/** A "LUA Script" state in its documented byte layout: parameters, script, saved data, view
    bytes, reserved bytes, then the block's XML. */
inline juce::String luaState (const juce::String& script, const juce::String& savedData = "kept")
{
    juce::MemoryOutputStream out;
    out.writeInt (127);
    for (int i = 0; i < 127; ++i)
        out.writeDouble (0.5);
    for (const auto& text : { script, savedData })
    {
        const auto length = (int) text.getNumBytesAsUTF8();
        out.writeInt (length + 1);
        out.write (text.toRawUTF8(), (size_t) length);
        out.writeByte (0);
    }
    for (int k = 0; k < 4; ++k)
        out.writeByte (1);
    out.writeInt64 (0);
    juce::MemoryBlock xml;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<PLUGINSETTINGSLUAScript><PROPERTIES ShowMenu=\"1\"/></PLUGINSETTINGSLUAScript>"), xml);
    out.write (xml.getData(), xml.getSize());
    return out.getMemoryBlock().toBase64Encoding();
}

/** One block as the project format writes it: type, place, parent macro, and a state for a Lua block. */
inline juce::String filter (const juce::String& type, int uid, int parent, int x, int y, const juce::String& script = {})
{
    return "<FILTER uid=\"" + juce::String (uid) + "\" uuid=\"trust" + juce::String (uid) + "-" + juce::Uuid().toString()
         + "\" parentMacro=\"" + juce::String (parent) + "\" xAsInt=\"" + juce::String (x) + "\" yAsInt=\"" + juce::String (y) + "\">"
         + "<PLUGIN name=\"" + type + "\" descriptiveName=\"" + type + "\" format=\"Internal\" category=\"Core\" manufacturer=\"Deduvave\""
         + " version=\"1.5.3\" file=\"" + type + "\" uid=\"0\" isInstrument=\"0\" numInputs=\"0\" numOutputs=\"0\" isShell=\"0\"/>"
         + (script.isEmpty() ? juce::String() : "<STATE>" + luaState (script) + "</STATE>") + "</FILTER>";
}

/** A project of one Lua block with the script. */
inline juce::String project (const juce::String& script)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH>" + filter ("LUA Script", 1, 0, 300, 200, script) + "</FILTERGRAPH>\n";
}

/** A macro file: one Macro block with a Lua block inside. */
inline juce::String macro (const juce::String& script)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MACROS>" + filter ("Macro", 1, 0, 200, 200)
         + filter ("LUA Script", 2, 1, 60, 60, script) + "</MACROS>\r\n";
}

inline std::vector<LuaRizeviderJuceAudioProcessor*> luaBlocks (GraphHolderDocument& doc)
{
    std::vector<LuaRizeviderJuceAudioProcessor*> found;
    for (auto* node : doc.getGraph().getNodes())
        if (auto* lua = dynamic_cast<LuaRizeviderJuceAudioProcessor*> (node->getProcessor()))
            found.push_back (lua);
    return found;
}

/** The project's first Lua block, in graph order; null when it has none. */
inline LuaRizeviderJuceAudioProcessor* firstLuaBlock (GraphHolderDocument& doc)
{
    const auto found = luaBlocks (doc);
    return found.empty() ? nullptr : found.front();
}

/** The level the block writes on its left channel over silence: 0 when its script does not run.
    A running graph's callback may be inside the script at the same moment, and a pass that meets
    it there comes out silent (the audio side never waits): a silent pass is tried again, a few
    times, each after a moment. */
inline float level (LuaRizeviderJuceAudioProcessor& block)
{
    block.setPlayConfigDetails (2, 2, 48000.0, 64);
    block.prepareToPlay (48000.0, 64);
    for (int pass = 0;; ++pass)
    {
        juce::AudioBuffer<float> audio (2, 64);
        audio.clear();
        juce::MidiBuffer midi;
        ValueBuffer in0 (64), in1 (64), out0 (64), out1 (64);
        MidiBuffers midiBuffers { &midi, &midi };
        ValueBuffers values { &in0, &in1, &out0, &out1 };
        {
            const ScopedAudioThread audioThread;
            block.processBlock (audio, midiBuffers, values);
        }
        if (audio.getSample (0, 63) != 0.0f || pass == 8)
            return audio.getSample (0, 63);
        juce::Thread::sleep (2);
    }
}

/** The levels of every Lua block of the project, in graph order. */
inline std::vector<float> levels (GraphHolderDocument& doc)
{
    std::vector<float> found;
    for (auto* block : luaBlocks (doc))
        found.push_back (level (*block));
    return found;
}

} // namespace deduvave::test::script_trust

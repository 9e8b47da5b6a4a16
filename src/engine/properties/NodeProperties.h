#pragma once

namespace deduvave
{

/** Names of the node properties that more than one layer reads or writes (the document, the
    canvas, the graph's macro pins and hidden links). The project file writes most of them as
    attributes of the same names; the window keys are in document/PluginGUIType.h. */
namespace NodeProperties
{
    inline constexpr const char* uuid           = "uuid";            // the node's identity across saves
    inline constexpr const char* parentMacro    = "parentMacro";     // node ID of its Macro block, 0 at the top
    inline constexpr const char* displayName    = "displayName";     // the label the user gave it
    inline constexpr const char* bypassed       = "bypassed";
    inline constexpr const char* dominantColour = "dominantColour";  // the block's colour, ARGB hex
    inline constexpr const char* compactView    = "compactView";
    inline constexpr const char* nameID         = "NameID";          // "<type> | <node ID>", shown only
    inline constexpr const char* note           = "Note";            // the user's note on the block
    inline constexpr const char* xAsInt         = "xAsInt";          // position on the canvas
    inline constexpr const char* yAsInt         = "yAsInt";
    inline constexpr const char* signalType     = "SignalType";      // kind of a Send's or Receive's pins

    /** The farthest a block stands from the canvas's origin, either way, in pixels. The canvas
        grows to hold its blocks, and the library draws in coordinates of 24 bits and a fraction
        (edge tables): a million pixels a side leaves room for the wires' bounds, half as large
        again, and is more than any screen shows. */
    inline constexpr int maxPosition = 1000000;
}

} // namespace deduvave

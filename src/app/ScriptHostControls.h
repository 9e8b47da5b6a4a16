#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace deduvave
{
class MainHostWindow;

/** The host controls a Lua script calls through LuaJIT's FFI: plain C functions exported from
    the executable under these names, each taking the main window first (the cell the script's
    global `main_host_window` points at). A null window does nothing (get_block_property gives "").
    The Lua folder's "include/host.lua" declares them for the FFI.

    Threads: graph, canvas and workspace belong to the message thread. A call made there acts at
    once, except those that may destroy the calling script's own block and interpreter under it
    (delete_block, delete_selected, the two preset loads) and set_block_property and
    invoke_menu_cmd: those are always posted and run after the script's call has returned.
    From any other thread (a script's plugin_processBlock on the audio thread) every call is handed
    to the message thread without allocating, locking or reading the window (ScriptHostRequests)
    and acts on the main window's next frame, if the window is still there; get_block_property
    gives "" there. add_block's place is chosen then, and the transport changes then. */
namespace ScriptHostControls
{
    /** Referenced by each main window as it is made, so that the exported functions are linked
        into every program that has one; installs the hand-over of the calls made off the message
        thread for it. Message thread. */
    void keepLinked (MainHostWindow&);
}

} // namespace deduvave

// With the drawing functions, in their section (ScriptExports::isExport): scripts reach no other
// function of the program.
#define DEDUVAVE_HOST_FFI extern "C" __attribute__ ((visibility ("default"), used, section ("deduvave_script_exports")))

// In the namespace of their definitions, which so take the section too.
namespace deduvave
{

DEDUVAVE_HOST_FFI void add_block (deduvave::MainHostWindow* window, const char* typeName);
DEDUVAVE_HOST_FFI void add_block_xy (deduvave::MainHostWindow* window, const char* typeName, std::int32_t x, std::int32_t y);
DEDUVAVE_HOST_FFI void delete_block (deduvave::MainHostWindow* window, std::uint32_t nodeId);
DEDUVAVE_HOST_FFI void delete_selected (deduvave::MainHostWindow* window);
DEDUVAVE_HOST_FFI void add_routing (deduvave::MainHostWindow* window, std::uint32_t sourceNode, std::int32_t sourcePin,
                                    std::uint32_t destNode, std::int32_t destPin);
DEDUVAVE_HOST_FFI void remove_routing (deduvave::MainHostWindow* window, std::uint32_t sourceNode, std::int32_t sourcePin,
                                       std::uint32_t destNode, std::int32_t destPin);
DEDUVAVE_HOST_FFI const char* get_block_property (deduvave::MainHostWindow* window, std::uint32_t nodeId, const char* name);
DEDUVAVE_HOST_FFI void set_block_property (deduvave::MainHostWindow* window, std::uint32_t nodeId, const char* name, const char* value);
DEDUVAVE_HOST_FFI double get_var (...);
DEDUVAVE_HOST_FFI void set_var (...);
DEDUVAVE_HOST_FFI void invoke_menu_cmd (deduvave::MainHostWindow* window, std::int32_t commandId);
DEDUVAVE_HOST_FFI void load_preset_by_index (deduvave::MainHostWindow* window, std::int32_t index);
DEDUVAVE_HOST_FFI void load_preset_by_name (deduvave::MainHostWindow* window, const char* name);
DEDUVAVE_HOST_FFI void show_editor (deduvave::MainHostWindow* window, std::uint32_t nodeId, bool asTab);
DEDUVAVE_HOST_FFI void set_bpm (deduvave::MainHostWindow* window, double bpm);
DEDUVAVE_HOST_FFI void transport_start (deduvave::MainHostWindow* window);
DEDUVAVE_HOST_FFI void transport_stop (deduvave::MainHostWindow* window);
DEDUVAVE_HOST_FFI void transport_pause (deduvave::MainHostWindow* window);
DEDUVAVE_HOST_FFI void transport_rewind (deduvave::MainHostWindow* window);

} // namespace deduvave

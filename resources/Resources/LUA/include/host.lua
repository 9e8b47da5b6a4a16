-- FFI declarations of the host controls: a script adds, wires and deletes blocks, reads and sets
-- their properties, runs menu commands, loads presets, opens editors and drives the transport.
--
--   local host = require "include/host"
--   host.set_bpm (host.window (), 96)
--   host.add_routing (host.window (), sourceId, 0, destId, 0)
--
-- Every function takes the main window first: host.window () reads it from the cell the global
-- main_host_window points at (null until the block is on the canvas; then nothing happens).
-- Pins are counted in the canvas's order: audio inputs, MIDI inputs, value inputs, then audio
-- outputs, MIDI outputs, value outputs. Deleting blocks and loading presets happen after the
-- script's current call has returned, as do set_block_property and invoke_menu_cmd. From
-- plugin_processBlock every call waits for the main window's next frame (up to 64 at once, names
-- up to 127 bytes, values up to 511: a call beyond is refused, and the log counts it) and
-- get_block_property gives "".

local ffi = require "ffi"

ffi.cdef [[
typedef struct MainHostWindow MainHostWindow;

void add_block (MainHostWindow* window, const char* typeName);
void add_block_xy (MainHostWindow* window, const char* typeName, int32_t x, int32_t y);
void delete_block (MainHostWindow* window, uint32_t nodeId);
void delete_selected (MainHostWindow* window);
void add_routing (MainHostWindow* window, uint32_t sourceNode, int32_t sourcePin, uint32_t destNode, int32_t destPin);
void remove_routing (MainHostWindow* window, uint32_t sourceNode, int32_t sourcePin, uint32_t destNode, int32_t destPin);
const char* get_block_property (MainHostWindow* window, uint32_t nodeId, const char* name);
void set_block_property (MainHostWindow* window, uint32_t nodeId, const char* name, const char* value);
double get_var (MainHostWindow* window, ...);
void set_var (MainHostWindow* window, ...);
void invoke_menu_cmd (MainHostWindow* window, int32_t commandId);
void load_preset_by_index (MainHostWindow* window, int32_t index);
void load_preset_by_name (MainHostWindow* window, const char* name);
void show_editor (MainHostWindow* window, uint32_t nodeId, bool asTab);
void set_bpm (MainHostWindow* window, double bpm);
void transport_start (MainHostWindow* window);
void transport_stop (MainHostWindow* window);
void transport_pause (MainHostWindow* window);
void transport_rewind (MainHostWindow* window);
]]

local host = setmetatable ({}, { __index = ffi.C })

-- The main window, or null before the block has been given it.
function host.window ()
    return ffi.cast ("MainHostWindow**", main_host_window)[0]
end

-- A block property as a Lua string ("" when there is no such block or property).
function host.property (nodeId, name)
    return ffi.string (ffi.C.get_block_property (host.window (), nodeId, name))
end

return host

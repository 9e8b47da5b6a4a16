-- What plugin_processBlock receives, read through the FFI, and the block's own globals.
--
--   local plugin = require "include/plugin"
--   function plugin_processBlock (n, channels, midi, playHead, sampleRate)
--       local left = plugin.channel (channels, 0)           -- float*, samples 0 to n - 1
--       for i = 0, n - 1 do left[i] = left[i] * 0.5 end
--       for time, bytes, size in plugin.events (midi) do     -- bytes: uint8_t*, size 1 to 3 for short messages
--           if size == 3 and bytes[0] >= 0x90 and bytes[0] < 0xA0 then bytes[1] = bytes[1] + 12 end
--       end
--       local position = plugin.position (playHead)          -- a CurrentPositionInfo, or nil
--       if position and position.isPlaying then plugin.params[0] = position.ppqPosition % 1 end
--   end
--
-- plugin_processBlock (n, channels, midi, playHead, sampleRate):
--   n          number of samples in this block
--   channels   light userdata: the block's channel pointers (float**), left then right, in place
--   midi       light userdata: the block's MIDI buffer (MidiBuffer*), in place; null without one
--   playHead   light userdata: the player's play head (AudioPlayHead*); null outside the player
--   sampleRate number
-- The MIDI buffer's bytes are a list of events in time order: a little-endian int32 sample
-- position (0 to n - 1), a uint16 byte count, then the message's bytes, no padding. A script that
-- leaves them out of that shape (or out of order, or outside the block) loses the block's MIDI,
-- and the log says so. The buffer's storage does not grow: plugin.append answers false when full.
--
-- Globals: plugin_effect (light userdata, the block itself), plugin_params (light userdata: the
-- block's 127 parameters, 64-bit numbers 0 to 1, parameter 0 first), both valid while the
-- script's state lives.

local ffi = require "ffi"
local juce = require "include/juce"

ffi.cdef [[
typedef struct __attribute__((packed)) { int32_t samplePosition; uint16_t numBytes; } MidiEventHeader;
]]

local headerSize = ffi.sizeof ("MidiEventHeader")
local plugin = {}

plugin.effect = plugin_effect
plugin.params = ffi.cast ("double*", plugin_params)

-- Channel i (0 left, 1 right) of the channel pointers plugin_processBlock was given.
function plugin.channel (channels, i)
    return ffi.cast ("float**", channels)[i]
end

-- The events of a MIDI buffer: for time, bytes, size in plugin.events (midi) do ... end
function plugin.events (midi)
    local buffer = ffi.cast ("MidiBuffer*", midi)
    if buffer == nil then return function () end end
    local data = juce.MidiBuffer_getDataPointer (buffer)
    local size = juce.MidiBuffer_getDataSize (buffer)
    local at = 0
    return function ()
        if at + headerSize > size then return nil end
        local header = ffi.cast ("MidiEventHeader*", data + at)
        local bytes, count = data + at + headerSize, header.numBytes
        at = at + headerSize + count
        return header.samplePosition, bytes, count
    end
end

-- Removes every event.
function plugin.clear (midi)
    juce.MidiBuffer_resizeData (ffi.cast ("MidiBuffer*", midi), 0)
end

-- Appends a short message (one to three bytes) at a time no earlier than the last event's;
-- false when the time would break the order or the buffer's storage is full.
function plugin.append (midi, time, ...)
    local buffer = ffi.cast ("MidiBuffer*", midi)
    local count = select ("#", ...)
    local size = juce.MidiBuffer_getDataSize (buffer)
    local last = -1
    for t in plugin.events (midi) do last = t end
    if count < 1 or count > 3 or time < last then return false end
    juce.MidiBuffer_resizeData (buffer, size + headerSize + count)
    if juce.MidiBuffer_getDataSize (buffer) ~= size + headerSize + count then
        juce.MidiBuffer_resizeData (buffer, size)
        return false
    end
    local data = juce.MidiBuffer_getDataPointer (buffer)
    local header = ffi.cast ("MidiEventHeader*", data + size)
    header.samplePosition, header.numBytes = time, count
    for k = 1, count do data[size + headerSize + k - 1] = (select (k, ...)) end
    return true
end

-- The play head's position now, or nil when there is no play head. The record is the module's
-- one, filled again by each call (nothing is made on the audio thread): copy what you keep.
local position = ffi.new ("CurrentPositionInfo")
function plugin.position (playHead)
    local head = ffi.cast ("AudioPlayHead*", playHead)
    if head == nil then return nil end
    if juce.AudioPlayHead_getCurrentPosition (head, position) then return position end
    return nil
end

return plugin

-- Level meter: the GUI tab shows the peak level of the last blocks as two bars; a click
-- resets the held peaks. Uses the drawing functions through the FFI.

local ffi = require "ffi"
local juce = require "include/juce"

local peaks = { 0, 0 }
local held = { 0, 0 }

function plugin_processBlock (n)
    for ch = 0, 1 do
        local p = 0
        for i = 0, n - 1 do
            local s = math.abs (audio_get (ch, i))
            if s > p then p = s end
        end
        peaks[ch + 1] = math.max (p, peaks[ch + 1] * 0.95)
        held[ch + 1] = math.max (held[ch + 1], p)
    end
end

function gui_paint (g)
    g = ffi.cast ("Graphics*", g)
    local panel = ffi.cast ("Component**", gui_component)[0]
    local w, h = juce.Component_getWidth (panel), juce.Component_getHeight (panel)
    juce.Graphics_fillAll2 (g, 0xff1c2024)
    for ch = 1, 2 do
        local x = 20 + (ch - 1) * (w - 40) / 2
        local bw = (w - 60) / 2
        local level = math.min (1, peaks[ch])
        juce.Graphics_setColour (g, 0xff2e353b)
        juce.Graphics_fillRect (g, ffi.new ("Rectangle", x, 20, bw, h - 40))
        juce.Graphics_setColour (g, level > 0.9 and 0xffe05040 or 0xff40c080)
        local top = 20 + (h - 40) * (1 - level)
        juce.Graphics_fillRect (g, ffi.new ("Rectangle", x, top, bw, h - 20 - top))
        juce.Graphics_setColour (g, 0xffe0e0e0)
        juce.Graphics_drawText (g, string.format ("%.2f", held[ch]), x, 2, bw, 16, 36, false)
    end
    juce.Component_repaint (panel)
end

function gui_mouseDown ()
    held = { 0, 0 }
end

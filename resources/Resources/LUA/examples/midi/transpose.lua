-- Transpose: every note moves by parameter 0, from -24 (0) to +24 (1) semitones; 0.5 is none.
-- Notes pushed outside 0 to 127 are dropped; other messages pass unchanged.

local function semitones ()
    return math.floor (plugin_getParameter (0) * 48 + 0.5) - 24
end

function plugin_getParameterName (i)
    if i == 0 then return "Semitones" end
end

function plugin_getParameterText (i)
    if i == 0 then return string.format ("%+d", semitones ()) end
end

function plugin_parameterText2Double (i, text)
    local s = tonumber (text)
    if i == 0 and s then return (math.max (-24, math.min (24, s)) + 24) / 48 end
end

function plugin_processBlock (n)
    local shift = semitones ()
    local count = midi_count ()
    if count == 0 or shift == 0 then return end
    local events = {}
    for k = 1, count do
        events[k] = { midi_get (k) }
    end
    midi_clear ()
    for k = 1, count do
        local time, status, note, velocity = unpack (events[k])
        local kind = bit.band (status, 0xf0)
        if kind == 0x80 or kind == 0x90 or kind == 0xa0 then
            note = note + shift
            if note >= 0 and note <= 127 then midi_add (time, status, note, velocity) end
        else
            midi_add (time, status, note, velocity)
        end
    end
end

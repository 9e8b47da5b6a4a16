-- Gain: parameter 0 sets the level from silence (0) to +6 dB (1); 0.5 leaves it as it is.

function plugin_getParameterName (i)
    if i == 0 then return "Gain" end
end

function plugin_getParameterText (i)
    if i == 0 then
        local g = 2 * plugin_getParameter (0)
        if g <= 0 then return "-inf dB" end
        return string.format ("%.1f dB", 20 * math.log10 (g))
    end
end

function plugin_processBlock (n)
    local g = 2 * plugin_getParameter (0)
    for ch = 0, 1 do
        for i = 0, n - 1 do
            audio_set (ch, i, g * audio_get (ch, i))
        end
    end
end

-- Slow sine: parameter 0 follows a sine of parameter 1's rate (0.05 Hz to 5 Hz), and every
-- change goes out on the value outputs (index, then value). Wire the outputs to a block's
-- value inputs to move it.

local phase = 0

function plugin_getParameterName (i)
    if i == 0 then return "Sine" end
    if i == 1 then return "Rate" end
end

local function rate ()
    return 0.05 * 100 ^ plugin_getParameter (1)
end

function plugin_getParameterText (i)
    if i == 1 then return string.format ("%.2f Hz", rate ()) end
end

function plugin_processBlock (n, channels, midi, playHead, sampleRate)
    phase = (phase + rate () * n / sampleRate) % 1
    plugin_setParameter (0, 0.5 + 0.5 * math.sin (2 * math.pi * phase))
end

function script_saveData () return tostring (phase) end
function script_loadData (text) phase = tonumber (text) or 0 end

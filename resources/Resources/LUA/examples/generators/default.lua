-- A new script. It passes audio and MIDI through unchanged until you change it.
--
-- plugin_processBlock runs once a block on the audio thread:
--   n                    samples in this block
--   audio_get (ch, i)    sample i (0 to n - 1) of channel ch (0 left, 1 right)
--   audio_set (ch, i, v)
--   midi_count ()        short MIDI messages in this block
--   midi_get (k)         message k (1 to midi_count ()): time, status, data1, data2
--   midi_clear ()        drops the incoming messages
--   midi_add (time, status, data1, data2)
--   plugin_getParameter (i), plugin_setParameter (i, v): 127 parameters (0 to 126), 0 to 1
-- print () writes into the log below. Compile with Ctrl+Return.

function plugin_processBlock (n, channels, midi, playHead, sampleRate)
end

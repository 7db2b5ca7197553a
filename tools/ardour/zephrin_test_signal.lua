ardour {
	["type"]    = "dsp",
	name        = "Zephrin Test Signal",
	category    = "Utility",
	license     = "MIT",
	description = [[Replaces its input with a known signal whose every sample tells the next one]]
}

-- Channel c at sample n carries s = (n * step + c * offset) mod 65536 as (s - 32768) / 65536:
-- every value is exact in single precision, and the check after the plug-in recovers s.

local step, offset = 7919, 12345
local n = 0

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		local out = outs[c]:array ()
		local s = (n * step + (c - 1) * offset) % 65536
		for i = 1, n_samples do
			out[i] = (s - 32768) / 65536
			s = (s + step) % 65536
		end
	end
	n = (n + n_samples) % 65536
end

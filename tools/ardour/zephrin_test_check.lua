ardour {
	["type"]    = "dsp",
	name        = "Zephrin Test Check",
	category    = "Utility",
	license     = "MIT",
	description = [[Counts the samples that carry the test signal exactly, and those that do not]]
}

-- Shared integers: [0] samples whose every channel follows the signal, [1] samples that do not,
-- [2] channels, [3] a request to start counting again (the script sets it, the check clears it),
-- [4] the first wrong value seen since the last start, times 65536 plus one, [5] the gain the
-- signal is expected at, times 1024 (0: unchanged), [7] how many channels to check, from the
-- first (0: all of them).

local step, offset = 7919, 12345
local last = {}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	self:shmem ():allocate (8)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	local shm = self:shmem ()
	if shm:atomic_get_int (3) ~= 0 then
		shm:atomic_set_int (0, 0)
		shm:atomic_set_int (1, 0)
		shm:atomic_set_int (4, 0)
		shm:atomic_set_int (3, 0)
		last = {}
	end
	local gain = shm:atomic_get_int (5)
	gain = gain > 0 and gain / 1024 or 1
	local checked = shm:atomic_get_int (7)
	if checked <= 0 or checked > #ins then checked = #ins end
	shm:atomic_set_int (2, checked)
	local good, bad, wrong = 0, 0, nil
	local data = {}
	for c = 1, checked do data[c] = ins[c]:array () end
	for i = 1, n_samples do
		local fine = true
		local first = nil
		for c = 1, checked do
			local x = data[c][i]
			local v = x / gain * 65536 + 32768
			if v ~= math.floor (v) or v < 0 or v >= 65536 then
				fine = false
			else
				if c == 1 then
					first = v
				elseif first == nil or (v - first) % 65536 ~= ((c - 1) * offset) % 65536 then
					fine = false
				end
				if last[c] ~= nil and (last[c] + step) % 65536 ~= v then
					fine = false
				end
			end
			if not fine and wrong == nil then wrong = x end
			last[c] = v
		end
		if fine then good = good + 1 else bad = bad + 1 end
	end
	shm:atomic_set_int (0, shm:atomic_get_int (0) + good)
	shm:atomic_set_int (1, shm:atomic_get_int (1) + bad)
	if wrong ~= nil and shm:atomic_get_int (4) == 0 and wrong == wrong then
		shm:atomic_set_int (4, math.floor (wrong * 65536) + 1)
	end
	-- outs are ins: the check leaves the signal as it found it
end

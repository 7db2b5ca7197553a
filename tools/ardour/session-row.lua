-- One row of tools/ardour-sessions.sh, run by ardour7-lua: a session with one track (mono or
-- stereo) holding a known signal, the plug-in and a check of its output. The plug-in gets its
-- patch from a preset; the session is saved, closed and opened again, and the check runs at both
-- ends. Lines starting with "ROW " tell the shell script what happened.
--
-- Environment: ROW_FOLDER (the session's folder), ROW_TYPE (LV2 or VST3), ROW_PLUGIN (its URI or
-- class id), ROW_CHANNELS (1 or 2), ROW_PRESET (the preset's label), ROW_DEADLINE (seconds for
-- the patch to come up). With ROW_GAIN (a plug-in of another maker, not ours, left as it starts)
-- no preset is loaded, and the output is the signal at that gain. With ROW_STATE (a file holding a VST3 plug-in state as the session file
-- keeps it, in base64) the patch comes from the session file instead of a preset: the session is
-- saved with the plug-in as it starts, its state in the file replaced, and opened.

local function say (...)
	print ("ROW", ...)
	io.stdout:flush ()
end

local function now ()
	return ARDOUR.LuaAPI.monotonic_time () / 1e6
end

local folder = os.getenv ("ROW_FOLDER")
local name = "row"
local channels = tonumber (os.getenv ("ROW_CHANNELS"))
local deadline = tonumber (os.getenv ("ROW_DEADLINE") or "120")
local rate = 48000

-- Waits, polling, until the condition holds or the seconds pass.
local function wait_for (seconds, condition)
	local until_time = now () + seconds
	while not condition () do
		if now () > until_time then
			return false
		end
		ARDOUR.LuaAPI.usleep (20000)
	end
	return true
end

-- Two seconds of output that carry the signal exactly, on every channel of the track, within the
-- deadline: the patch may need a while to come up inside the plug-in.
local function hear (check)
	local shm = check:to_insert ():plugin (0):to_luaproc ():shmem ()
	-- On a mono track the track's one channel is what comes back; an instrument's second output
	-- has no input of its own there.
	shm:atomic_set_int (7, channels)
	shm:atomic_set_int (5, math.floor (tonumber (os.getenv ("ROW_GAIN") or "1") * 1024))
	local until_time = now () + deadline
	local good, bad, first = 0, 0, 0
	repeat
		shm:atomic_set_int (3, 1)
		if not wait_for (10, function () return shm:atomic_get_int (3) == 0 end) then
			return false, "the check does not run"
		end
		wait_for (10, function () return shm:atomic_get_int (0) + shm:atomic_get_int (1) >= 2 * rate end)
		good, bad, first = shm:atomic_get_int (0), shm:atomic_get_int (1), shm:atomic_get_int (4)
		if bad == 0 and good >= 2 * rate and shm:atomic_get_int (2) == channels then
			return true, string.format ("(%d samples)", good)
		end
	until now () > until_time
	local detail = first == 1 and "silence" or first == 0 and "not a number"
		or string.format ("a value of %d/65536", first - 1)
	return false, string.format ("(%d of %d samples wrong, first: %s)", bad, good + bad, detail)
end

-- Puts the state into the session file in place of the VST3 plug-in's own.
local function replace_state (state_file)
	local file = ARDOUR.LuaAPI.build_filename (folder, name .. ".ardour")
	local xml = assert (io.open (file)):read ("a")
	local state = assert (io.open (state_file)):read ("a"):gsub ("%s", "")
	local plugin_at = assert (xml:find ("<vst3 ", 1, true), "no VST3 plug-in in the session file")
	local from, to = xml:find ("<chunk>.-</chunk>", plugin_at)
	assert (from, "the session file keeps no state of the plug-in")
	xml = xml:sub (1, from - 1) .. "<chunk>" .. state .. "</chunk>" .. xml:sub (to + 1)
	local out = assert (io.open (file, "w"))
	out:write (xml)
	out:close ()
end

local function find_check (track)
	for i = 0, 8 do
		local proc = track:nth_plugin (i)
		if proc:isnil () then
			break
		end
		if proc:name () == "Zephrin Test Check" then
			return proc
		end
	end
	return nil
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no dummy backend: the configuration must show it")
backend:set_sample_rate (rate)
backend:set_buffer_size (1024)
assert (AudioEngine:start (false) == 0, "the engine does not start")

Session = create_session (folder, name, rate)
assert (Session, "no session")

-- A handle that Lua still holds when its session closes outlives the session, and collecting it
-- later touches what is gone: handles live only inside these functions, and are collected first.
local function close ()
	collectgarbage ()
	collectgarbage ()
	close_session ()
end

-- The track with the signal, the plug-in and the check; the plug-in's preset, unless the patch
-- comes from the session file.
local function build ()
	local tracks = Session:new_audio_track (channels, 2, nil, 1, "Track", -1, ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	-- As the track dialog makes them: the plug-in's inputs and outputs follow the track's.
	track:set_strict_io (true)

	local signal = ARDOUR.LuaAPI.new_luaproc (Session, "Zephrin Test Signal")
	assert (not signal:isnil (), "no test signal script")
	track:add_processor_by_index (signal, 0, nil, true)

	local plugin = ARDOUR.LuaAPI.new_plugin (Session, os.getenv ("ROW_PLUGIN"), ARDOUR.PluginType[os.getenv ("ROW_TYPE")], "")
	assert (not plugin:isnil (), "the host does not find the plug-in")
	track:add_processor_by_index (plugin, 1, nil, true)

	local check = ARDOUR.LuaAPI.new_luaproc (Session, "Zephrin Test Check")
	assert (not check:isnil (), "no test check script")
	track:add_processor_by_index (check, 2, nil, true)

	local insert = plugin:to_insert ()
	say ("pins", insert:input_streams ():n_audio (), insert:output_streams ():n_audio ())

	if os.getenv ("ROW_GAIN") or os.getenv ("ROW_STATE") then
		return
	end
	local preset = insert:plugin (0):preset_by_label (os.getenv ("ROW_PRESET"))
	assert (preset and preset.valid, "the host does not list the preset")
	say ("preset-start", preset.uri)
	local started = now ()
	local loaded = insert:plugin (0):load_preset (preset)
	say ("preset-done", tostring (loaded), string.format ("%.2f", now () - started))
end

local function listen (stage)
	local track = Session:route_by_name ("Track")
	assert (not track:isnil (), "the track is gone")
	local heard, detail = hear (assert (find_check (track), "the check is gone"))
	say (stage, heard and "equal" or "differs", detail)
end

-- Saves, closes and opens the session again.
local function reopen (state)
	assert (Session:save_state ("", false, false, false, false, false) == 0, "the session is not saved")
	close ()
	if state then
		replace_state (state)
	end
	Session = load_session (folder, name)
	assert (Session, "the session does not open again")
end

build ()
if os.getenv ("ROW_STATE") then
	reopen (os.getenv ("ROW_STATE"))
end
listen ("created")
reopen ()
listen ("reopened")
close ()
say ("end")

-- Quarnet's LV2, or its VST3 and the VST3's presets, in Ardour 7 or 8, as its Lua
-- interpreter (ardour7-lua or ardour8-lua) drives a session without a display or an audio
-- server (the dummy back end). Run by quarnet_in_ardour.sh, which says what
-- it checks:
--
--   ardour<7|8>-lua quarnet_in_ardour.lua <create|reopen|vst3> <work folder>
--
-- Prints "PASS: ..." and "FAIL: ..." lines and what Ardour holds.

local phase, work = arg[1], arg[2]
dofile(work .. "/bank.lua") -- `bank`: the factory bank's programs, from the bank file

local uri = "urn:kelmaudio:quarnet"
local sessionFolder = work .. "/session"
local sessionName = "quarnet"
-- What the session changes after loading "High Gain Lead": a knob, the
-- oversampling factor (2x), the valve type (KT88), a model (Cabinet 12, at
-- its band's middle on the 0.01 grid, as the editor writes it) and a switch.
local afterPreset = "High Gain Lead"
local changes = {
	["Preamp Gain"] = 0.62,
	["Parameter 23"] = 0.0,
	["Poweramp Tubes Type"] = 1.0,
	["Cabinet Model"] = 0.52,
	["Eq Curve Status"] = 0.0,
}
local failures = 0

local function report(ok, what)
	if ok then
		print("PASS: " .. what)
	else
		print("FAIL: " .. what)
		failures = failures + 1
	end
	-- Shown even when a later call never returns and the run is stopped.
	io.stdout:flush()
end

-- Ardour loads the MIDNAM files of its data folder (some 460 patch files) in
-- a thread of its own that it starts with itself, and luasession aborts when
-- a session closes while that thread still runs ("FATAL: exception not
-- rethrown"). A short session closes after it has ended (at most 60 s on),
-- so that an abort at the close is left to the plug-in's teardown.
local function closeSession()
	local stat = io.open("/proc/self/stat")
	local pid = stat:read("*l"):match("^(%d+)")
	stat:close()
	local deadline = ARDOUR.LuaAPI.monotonic_time() + 60000000
	local threads, loading
	repeat
		local names = io.popen("cat /proc/" .. pid .. "/task/*/comm 2>/dev/null")
		threads = names:read("*a")
		names:close()
		loading = ("\n" .. threads):find("\nMIDNAMLoader\n", 1, true) ~= nil
		if loading then ARDOUR.LuaAPI.usleep(50000) end
	until not loading or ARDOUR.LuaAPI.monotonic_time() > deadline
	if threads == "" then
		report(false, "the names of luasession's threads can be read from /proc/" .. pid .. "/task")
	elseif loading then
		report(false, "Ardour has loaded its MIDNAM files within 60 s (its thread MIDNAMLoader still runs)")
	end
	close_session()
end

local function programNamed(name)
	for _, p in ipairs(bank.programs) do
		if p.name == name then return p end
	end
	return nil
end

-- The session's processing has run the plug-in this many times more.
local function letItRun()
	ARDOUR.LuaAPI.wait_for_process_callback(8, 5000)
end

-- The plug-in's parameter ports in bank order (Ardour numbers a plug-in's
-- controls by LV2 port index): found by the first one's shown name, each
-- checked against the name the bank gives it.
local function parameterPorts(plugin)
	local first = nil
	for i = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_is_input(i) and plugin:parameter_is_control(i) and plugin:parameter_label(i) == bank.names[1] then
			first = i
			break
		end
	end
	assert(first ~= nil, "no port shown as " .. bank.names[1])
	local ports, named = {}, true
	for k, name in ipairs(bank.names) do
		local shown = name == "Parameter 23" and "Oversampling" or name
		ports[k] = first + k - 1
		if plugin:parameter_label(ports[k]) ~= shown then
			named = false
			print("  port " .. ports[k] .. " is shown as " .. plugin:parameter_label(ports[k]) .. ", not " .. shown)
		end
	end
	report(named, "the 38 parameter ports are shown by their names (\"Oversampling\" for Parameter 23)")
	return ports
end

local function control(insert, port)
	return insert:to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, port), false)
end

-- Compares every control with the expected values (bank order) until they
-- agree or 10 seconds have passed (a plug-in may tell the host of its new
-- values after the call that set them); lists those that differ.
local function expectControls(insert, ports, expected, what)
	local differing
	local deadline = ARDOUR.LuaAPI.monotonic_time() + 10000000
	repeat
		differing = {}
		for k, port in ipairs(ports) do
			local v = control(insert, port):get_value()
			if math.abs(v - expected[k]) > 1e-6 then
				table.insert(differing, string.format("%s %.6f (expected %.6f)", bank.names[k], v, expected[k]))
			end
		end
		if #differing > 0 then letItRun() end
	until #differing == 0 or ARDOUR.LuaAPI.monotonic_time() > deadline
	report(#differing == 0, what .. (#differing == 0 and "" or ": " .. #differing .. " differ"))
	for _, d in ipairs(differing) do print("  " .. d) end
end

local function descriptor(plugin, port)
	local _, t = plugin:get_parameter_descriptor(port, ARDOUR.ParameterDescriptor())
	return t[2]
end

-- What Ardour holds to show a port's values: its scale points (by value),
-- whether it is an enumeration, and the point at the current value, whose
-- label Ardour shows for a value equal to a scale point's.
local function showChoices(insert, plugin, ports)
	local withPoints = 0
	for k, port in ipairs(ports) do
		local d = descriptor(plugin, port)
		local points = {}
		for label, value in pairs(ARDOUR.LuaAPI.desc_scale_points(d)) do
			table.insert(points, { value = value, label = label })
		end
		if #points > 0 then
			withPoints = withPoints + 1
			table.sort(points, function(a, b) return a.value < b.value end)
			local v = control(insert, port):get_value()
			local texts, current = {}, "(no point: a number)"
			for _, p in ipairs(points) do
				table.insert(texts, string.format("%.4f=%s", p.value, p.label))
				if p.value == v then current = p.label end
			end
			print(string.format("  %-22s enumeration=%-5s at %.4f: %s | %s", plugin:parameter_label(port),
				tostring(d.enumeration), v, current, table.concat(texts, " ")))
		end
	end
	report(withPoints == 15, "Ardour holds scale points for the 15 choice ports (" .. withPoints .. ")")
end

local function withAChangeOrTwo(program)
	local values = {}
	for k, name in ipairs(bank.names) do
		values[k] = changes[name] ~= nil and changes[name] or program.values[k]
	end
	return values
end

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)

if phase == "create" then
	create_session(sessionFolder, sessionName, 48000)
	assert(Session ~= nil, "no session")
	local tracks = Session:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	local track = tracks:front()
	local processor = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
	assert(not processor:isnil(), "Ardour does not find " .. uri)
	assert(track:add_processor_by_index(processor, 0, nil, true) == 0, "the plug-in is not added")
	local insert = processor:to_insert()
	local plugin = insert:plugin(0)
	letItRun()
	local ports = parameterPorts(plugin)

	-- A new instance: its controls, and the defaults Ardour resets them to.
	local default = bank.programs[bank.default + 1]
	expectControls(insert, ports, default.values, "a new instance's controls are \"" .. default.name .. "\"'s")
	local defaults = {}
	for k, port in ipairs(ports) do defaults[k] = descriptor(plugin, port).normal end
	local differing = 0
	for k = 1, #ports do
		if math.abs(defaults[k] - default.values[k]) > 1e-6 then differing = differing + 1 end
	end
	report(differing == 0, "the ports' defaults are \"" .. default.name .. "\"'s")

	print("Choices as Ardour holds them, at the new instance's values:")
	showChoices(insert, plugin, ports)

	-- The preset list, and each preset loaded in turn.
	local listed = {}
	for record in plugin:get_info():get_presets(false):iter() do listed[record.label] = record.uri end
	local missing = {}
	for _, p in ipairs(bank.programs) do
		if listed[p.name] == nil then table.insert(missing, p.name) end
	end
	report(#missing == 0, "Ardour lists every factory program among the presets" ..
		(#missing == 0 and "" or " (missing: " .. table.concat(missing, ", ") .. ")"))
	local order = {}
	for _, p in ipairs(bank.programs) do
		if p.name ~= afterPreset then table.insert(order, p) end
	end
	table.insert(order, programNamed(afterPreset))
	for _, p in ipairs(order) do
		local record = plugin:preset_by_label(p.name)
		local loaded = record ~= nil and plugin:load_preset(record)
		letItRun()
		report(loaded, "preset \"" .. p.name .. "\" loads")
		expectControls(insert, ports, p.values, "after loading \"" .. p.name .. "\" the controls are its values")
	end

	-- Changed controls, saved with the session.
	for k, name in ipairs(bank.names) do
		if changes[name] ~= nil then
			control(insert, ports[k]):set_value(changes[name], PBD.GroupControlDisposition.NoGroup)
		end
	end
	letItRun()
	print("Choices as Ardour holds them, after the changes:")
	showChoices(insert, plugin, ports)
	report(Session:save_state("", false, false, false, false, false) == 0, "the session is saved")
	closeSession()
elseif phase == "reopen" then
	load_session(sessionFolder, sessionName)
	assert(Session ~= nil, "the session does not load")
	local track = Session:route_by_name("Guitar")
	assert(not track:isnil(), "no track \"Guitar\"")
	local processor = track:nth_plugin(0)
	assert(not processor:isnil(), "no plug-in on the track")
	local insert = processor:to_insert()
	local plugin = insert:plugin(0)
	letItRun()
	local ports = parameterPorts(plugin)
	expectControls(insert, ports, withAChangeOrTwo(programNamed(afterPreset)),
		"the reopened session's controls are \"" .. afterPreset .. "\" with the changes")
	-- Saved once more, so that the plug-in's state after the reopening can
	-- be read beside the ports.
	report(Session:save_state("", false, false, false, false, false) == 0, "the reopened session is saved")
	closeSession()
elseif phase == "vst3" then
	create_session(sessionFolder, sessionName, 48000)
	assert(Session ~= nil, "no session")
	local tracks = Session:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	local processor = ARDOUR.LuaAPI.new_plugin(Session, "Quarnet", ARDOUR.PluginType.VST3, "")
	assert(not processor:isnil(), "Ardour does not find the VST3 Quarnet")
	assert(tracks:front():add_processor_by_index(processor, 0, nil, true) == 0, "the plug-in is not added")
	local insert = processor:to_insert()
	local plugin = insert:plugin(0)
	letItRun()
	local ports = parameterPorts(plugin)

	-- The instance's preset list (the one its window offers, from the preset
	-- files of every folder Ardour searches) holds every factory program.
	-- Ardour's plug-in list, which offers a plug-in with one of its presets,
	-- holds only those of the user's folder.
	local missing = {}
	for _, p in ipairs(bank.programs) do
		if plugin:preset_by_label(p.name) == nil then table.insert(missing, p.name) end
	end
	report(#missing == 0, "the VST3's preset list holds the " .. #bank.programs .. " factory programs" ..
		(#missing == 0 and "" or " (missing: " .. table.concat(missing, ", ") .. ")"))
	local inUserFolder = 0
	for _ in plugin:get_info():get_presets(false):iter() do inUserFolder = inUserFolder + 1 end
	print("  (" .. inUserFolder .. " presets in the user's folder, as Ardour's plug-in list shows them)")

	-- "High Gain Lead" from the list, after another program.
	for _, name in ipairs({ "American Clean", afterPreset }) do
		local record = plugin:preset_by_label(name)
		local loaded = record ~= nil and plugin:load_preset(record)
		report(loaded, "preset \"" .. name .. "\" loads")
		letItRun()
		expectControls(insert, ports, programNamed(name).values, "after loading \"" .. name .. "\" the controls are its values")
	end
	report(Session:save_state("", false, false, false, false, false) == 0, "the session is saved")
	closeSession()
else
	error("phase: create, reopen or vst3")
end

print(string.format("%s: %d failed", phase, failures))

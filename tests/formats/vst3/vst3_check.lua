-- vst3-check.lua: load a VST3 instrument in Ardour 7 (headless), set a parameter,
-- record a note through it, save, reload, read the parameter back, record again.
-- Usage: ardour7-lua vst3-check.lua <new session dir> <plug-in name or class UID> [param index] [param value] [MIDI note] [block size]
-- Environment: VST3_PATH=<folder that holds the .vst3 bundle>, plus a throw-away HOME/XDG_* (see the recipe).
local dir, plug_id = arg[1], arg[2]
local pidx, pval = tonumber(arg[3] or 0), tonumber(arg[4] or 0.5)
local note = tonumber(arg[5] or 69)
local block = tonumber(arg[6])               -- optional; the dummy backend defaults to 1024
local SNAP, RATE = "check", 48000
assert(dir and plug_id, "usage: vst3-check.lua <new session dir> <plug-in name|uid> [param] [value] [note] [block]")

local function result(k, v) print(string.format("RESULT %s=%s", k, tostring(v))) end

local function send_midi(port, bytes)  -- port: the "x-virtual-keyboard" AsyncMIDIPort
  local parser = ARDOUR.RawMidiParser()
  for _, b in ipairs(bytes) do
    if parser:process_byte(b) then port:write(parser:midi_buffer(), parser:buffer_size(), 0) end
  end
end

local function wait_until(pred, seconds)
  for _ = 1, math.floor(seconds / 0.02) do if pred() then return true end sleep(0.02) end
  return pred()
end

-- Roll with record enabled for `seconds`; if `kbd` is given, hold `note` for 1 s via that port.
local function record_take(seconds, kbd)
  Session:goto_start(false)
  Session:reset_xrun_count()
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  assert(wait_until(function() return Session:actively_recording() end, 5), "transport did not start recording")
  sleep(0.25)
  if kbd then
    send_midi(kbd, {0x90, note, 100}); sleep(1.0); send_midi(kbd, {0x80, note, 0}); sleep(seconds - 1.25)
  else
    sleep(seconds - 0.25)
  end
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  assert(wait_until(function() return not Session:transport_rolling() end, 5), "transport did not stop")
  Session:disable_record(false, false)
  sleep(0.5) -- let the butler finish the capture files and regions
end

-- Print the files of the newest region on the capture track.
local function report_take(tag)
  local cap = Session:route_by_name("Capture"):to_track()
  local newest
  for r in cap:playlist():region_list():iter() do newest = r end
  assert(newest, "no captured region")
  local ar = newest:to_audioregion()
  result(tag .. "_peak", ar:maximum_amplitude(nil))
  -- note: ar:audio_source(c):to_filesource() is nil in 7.3; Region:source(c) works
  for c = 0, ar:n_channels() - 1 do result(tag .. "_file" .. c, newest:source(c):to_filesource():path()) end
  result(tag .. "_xruns", Session:get_xrun_count())  -- since record_take() reset the counter
end

-- (b) new session; the dummy backend is selected by luasession itself
if block then
  AudioEngine:set_backend("None (Dummy)", "", "")
  assert(AudioEngine:set_buffer_size(block) == 0, "set_buffer_size failed")
end
local t0 = ARDOUR.LuaAPI.monotonic_time()
assert(create_session(dir, SNAP, RATE), "create_session failed (does the folder exist already?)")
result("create_ms", (ARDOUR.LuaAPI.monotonic_time() - t0) // 1000)
result("block_size", Session:get_block_size())

do
  -- (c)+(d) MIDI track with the VST3 instrument, found by name or class UID
  local pi = ARDOUR.LuaAPI.new_plugin_info(plug_id, ARDOUR.PluginType.VST3)
  if pi:isnil() then
    for p in ARDOUR.LuaAPI.list_plugins():iter() do
      if p.type == ARDOUR.PluginType.VST3 then print("  VST3 seen: " .. p.name .. " " .. p.unique_id .. " " .. p.path) end
    end
    error("VST3 plug-in not found: " .. plug_id)
  end
  result("plugin_name", pi.name); result("plugin_uid", pi.unique_id); result("plugin_module", pi.path)
  result("plugin_io", string.format("audio_in=%d audio_out=%d midi_in=%d", pi.n_inputs:n_audio(), pi.n_outputs:n_audio(), pi.n_inputs:n_midi()))

  local synth = Session:new_midi_track(
    ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
    true, pi, nil, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
  local proc = synth:nth_plugin(0)
  assert(not proc:isnil(), "instrument was not instantiated")

  -- (e) list parameters (index = n-th control, value in the plug-in's plain units)
  local plug = proc:to_insert():plugin(0)
  for j = 0, plug:parameter_count() - 1 do
    local _, _, pd = ARDOUR.LuaAPI.plugin_automation(proc, j)
    local v = ARDOUR.LuaAPI.get_processor_param(proc, j, true)
    print(string.format("PARAM %d %q value=%g range=[%g,%g] default=%g", j, plug:parameter_label(j), v, pd.lower, pd.upper, pd.normal))
  end
  assert(ARDOUR.LuaAPI.set_processor_param(proc, pidx, pval), "set_processor_param refused (index or range)")
  -- the processor only sees the change in its next process() call: wait before saving
  assert(ARDOUR.LuaAPI.wait_for_process_callback(4, 2000), "no process callback")
  result("param_set", ARDOUR.LuaAPI.get_processor_param(proc, pidx, true))

  -- (g) route: virtual-keyboard port -> Synth MIDI in; Synth audio out -> armed "Capture" track
  local cap = Session:new_audio_track(2, 2, nil, 1, "Capture", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
  cap:input():disconnect_all(nil)
  for c = 0, 1 do assert(cap:input():audio(c):connect(synth:output():audio(c):name()) == 0, "connect failed") end
  assert(Session:engine():connect("x-virtual-keyboard", synth:input():midi(0):name()) == 0, "MIDI connect failed")
  local kbd = Session:engine():get_port_by_name("x-virtual-keyboard"):to_asyncmidiport()
  cap:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  synth:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)  -- also keep the note as a MIDI region
  t0 = ARDOUR.LuaAPI.monotonic_time()
  record_take(2.5, kbd)
  result("take1_ms", (ARDOUR.LuaAPI.monotonic_time() - t0) // 1000)
  synth:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  ARDOUR.LuaAPI.wait_for_process_callback(4, 2000)  -- rec-arm changes are applied in the process thread too
  result("midi_regions", synth:to_track():playlist():n_regions())
  report_take("take1")
  -- (f) save
  assert(Session:save_state("", false, false, false, false, false) == 0, "save_state failed")
end

-- drop every Lua reference into the session before closing it, else load_session crashes
collectgarbage()
close_session()

t0 = ARDOUR.LuaAPI.monotonic_time()
assert(load_session(dir, SNAP), "load_session failed")
result("reload_ms", (ARDOUR.LuaAPI.monotonic_time() - t0) // 1000)
do
  local proc = Session:route_by_name("Synth"):nth_plugin(0)
  assert(not proc:isnil(), "instrument missing after reload")
  result("unknown_processors", Session:unknown_processors():size())
  result("param_reloaded", ARDOUR.LuaAPI.get_processor_param(proc, pidx, true))
  -- play the recorded MIDI region through the reloaded instrument into a new take
  -- (an armed MIDI track monitors its input and would not play the region)
  local synth = Session:route_by_name("Synth")
  assert(synth:rec_enable_control():get_value() == 0, "Synth track was saved rec-armed")
  record_take(2.5, nil)
  report_take("take2")
  assert(Session:save_state("", false, false, false, false, false) == 0, "save_state failed")
end
collectgarbage()
print("DONE")

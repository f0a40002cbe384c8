-- ardour_memory.lua: the resident memory a headless Ardour session has before
-- and after N MIDI tracks, each with one instance of an instrument, added at
-- 48 kHz with the transport stopped. Run by ardour_memory.sh.
-- Usage: ardour7-lua ardour_memory.lua <new session dir> <plug-in name> <VST3|LV2> <N>
local dir, plug_id, kind, n = arg[1], arg[2], arg[3], tonumber(arg[4])
assert(dir and plug_id and kind and n, "usage: ardour_memory.lua <new session dir> <plug-in name> <VST3|LV2> <N>")

-- A field of /proc/self/status, in kB (or a count).
local function status(key)
  local f = assert(io.open("/proc/self/status"))
  local value
  for line in f:lines() do
    local k, x = line:match("^(%w+):%s+(%d+)")
    if k == key then value = tonumber(x) end
  end
  f:close()
  return value
end
local function report(tag)
  collectgarbage()
  print(string.format("MEM %s rss_kb=%d anon_kb=%d threads=%d", tag, status("VmRSS"), status("RssAnon"), status("Threads")))
end

assert(create_session(dir, "memory", 48000), "create_session failed")
ARDOUR.LuaAPI.wait_for_process_callback(8, 4000)
report("session")
local pi = ARDOUR.LuaAPI.new_plugin_info(plug_id, kind == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3)
assert(not pi:isnil(), "plug-in not found: " .. plug_id)
-- One call for all tracks, named after the name given and numbered by Ardour.
local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
  true, pi, nil, nil, n, "Instrument", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == n, "tracks made: " .. tracks:size())
tracks = nil
-- Let every instance be set up, run its first blocks and idle ticks.
for _ = 1, 20 do ARDOUR.LuaAPI.wait_for_process_callback(8, 4000) end
sleep(1)
report("tracks")
print("DONE")

-- ardour_idle.lua: what N idle instances of an instrument cost a headless
-- Ardour session at 48 kHz with 512-frame cycles and the transport stopped,
-- no note sent. Run by ardour_idle.sh.
-- Usage: ardour7-lua ardour_idle.lua <new session dir> <plug-in name> <VST3|LV2> <N> <cycles> [effect types]
--   plug-in name "-": the N MIDI tracks hold no instrument (Ardour's own cost)
--   effect types: comma-separated type numbers for the first slots, e.g. 2,4,11,8,10
-- Prints one INST line per instance (Ardour's DSP statistics of the plug-in
-- insert over the window, in µs per cycle), one CPU line for the window,
-- one THREADS line per thread name (CPU in the window), DONE.
local dir, plug_id, kind, n, cycles, fx = arg[1], arg[2], arg[3], tonumber(arg[4]), tonumber(arg[5]), arg[6]
assert(dir and plug_id and kind and n and cycles, "usage: ardour_idle.lua <new session dir> <plug-in name|-> <VST3|LV2> <N> <cycles> [effect types]")
local BLOCK, RATE = 512, 48000
local FX_TYPE_FIRST, FX_PARAMS_PER_SLOT = 107, 9  -- slot s's type is parameter 107 + 9 s

-- CPU time each thread of this process has used, in ns, by thread id.
local pid = io.open("/proc/self/stat"):read("*l"):match("^(%d+)")
local function thread_times()
  local ls = io.popen("ls /proc/" .. pid .. "/task")
  local ids = {}
  for tid in ls:lines() do ids[#ids + 1] = tid end
  ls:close()
  local t = {}
  for _, tid in ipairs(ids) do
    local f = io.open("/proc/" .. pid .. "/task/" .. tid .. "/stat")
    local s = io.open("/proc/" .. pid .. "/task/" .. tid .. "/schedstat")
    if f and s then  -- a thread may end between the listing and here
      t[tid] = { name = f:read("*l"):match("%((.-)%)"), ns = tonumber(s:read("*l"):match("^(%d+)")) }
    end
    if f then f:close() end
    if s then s:close() end
  end
  return t
end
-- Ardour's engine thread and its process graph's workers ("RT-main", "RT-1"...).
local function is_audio_thread(name) return name == "audioengine" or name:match("^RT%-") ~= nil end

AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:set_buffer_size(BLOCK) == 0, "set_buffer_size failed")
assert(create_session(dir, "idle", RATE), "create_session failed")
assert(Session:get_block_size() == BLOCK, "block size " .. Session:get_block_size())

local inserts = {}
if n > 0 then
  -- Empty tracks are made with Ardour's synth, then emptied: a MIDI track
  -- made with no instrument crashes Ardour 7.3.
  local name, type = plug_id, kind == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
  if plug_id == "-" then name, type = "ACE Reasonable Synth", ARDOUR.PluginType.LV2 end
  local pi = ARDOUR.LuaAPI.new_plugin_info(name, type)
  assert(not pi:isnil(), "plug-in not found: " .. name)
  local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
    true, pi, nil, nil, n, "Instrument", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  assert(tracks:size() == n, "tracks made: " .. tracks:size())
  for t in tracks:iter() do
    local proc = t:nth_plugin(0)
    assert(not proc:isnil(), "instrument was not instantiated")
    if plug_id == "-" then
      assert(t:remove_processor(proc, nil, true) == 0, "could not empty a track")
    else
      inserts[#inserts + 1] = proc
    end
  end
end

if fx and fx ~= "" then
  local slot = 0
  for ty in fx:gmatch("%d+") do
    local index = FX_TYPE_FIRST + FX_PARAMS_PER_SLOT * slot
    local label = inserts[1]:to_insert():plugin(0):parameter_label(index)
    assert(label == string.format("FX %d Type", slot + 1), string.format("parameter %d is %q, not slot %d's type", index, label, slot + 1))
    for _, proc in ipairs(inserts) do
      assert(ARDOUR.LuaAPI.set_processor_param(proc, index, tonumber(ty)), "effect type refused: " .. ty)
    end
    slot = slot + 1
  end
  -- Parameter changes reach the plug-in in its next cycles; read them back.
  assert(ARDOUR.LuaAPI.wait_for_process_callback(8, 4000), "no process callback")
  slot = 0
  for ty in fx:gmatch("%d+") do
    for _, proc in ipairs(inserts) do
      local v = ARDOUR.LuaAPI.get_processor_param(proc, FX_TYPE_FIRST + FX_PARAMS_PER_SLOT * slot, true)
      assert(v == tonumber(ty), string.format("slot %d type reads %s, not %s", slot + 1, tostring(v), ty))
    end
    slot = slot + 1
  end
end

-- Settle: instances set up, effects' lines made, Ardour's jobs after adding tracks done.
assert(ARDOUR.LuaAPI.wait_for_process_callback(300, 60000), "no process callbacks")
for _, proc in ipairs(inserts) do proc:to_insert():clear_stats() end
-- The statistics are cleared in the insert's next cycle.
assert(ARDOUR.LuaAPI.wait_for_process_callback(2, 4000), "no process callback")

Session:reset_xrun_count()
local threads0 = thread_times()
local samples0, cpu0, wall0 = AudioEngine:processed_samples(), os.clock(), ARDOUR.LuaAPI.monotonic_time()
assert(ARDOUR.LuaAPI.wait_for_process_callback(cycles, 10 * cycles * 1000 * BLOCK // RATE + 10000), "the engine stalled")
local samples1, cpu1, wall1 = AudioEngine:processed_samples(), os.clock(), ARDOUR.LuaAPI.monotonic_time()
local threads1 = thread_times()
local dsp_load = AudioEngine:get_dsp_load()

for i, proc in ipairs(inserts) do
  local ok, s = proc:to_insert():get_stats(0, 0, 0, 0)
  assert(ok, "no DSP statistics for instance " .. i)
  print(string.format("INST %d min_us=%d max_us=%d avg_us=%.2f dev_us=%.2f", i, s[1], s[2], s[3], s[4]))
end
-- Threads by name, the graph's workers together; "main" runs this script, and
-- threads a plug-in starts without naming them carry the process's name.
local audio_ns, by_name = 0, {}
for tid, t in pairs(threads1) do
  local ns = t.ns - (threads0[tid] and threads0[tid].ns or 0)
  if is_audio_thread(t.name) then audio_ns = audio_ns + ns end
  local name = tid == pid and "main" or t.name:match("^RT%-") and "RT-*" or t.name
  local g = by_name[name] or { threads = 0, busy = 0, ns = 0, max = 0 }
  g.threads, g.ns, g.max = g.threads + 1, g.ns + ns, math.max(g.max, ns)
  if ns > 0 then g.busy = g.busy + 1 end
  by_name[name] = g
end
for name, g in pairs(by_name) do
  print(string.format("THREADS %s threads=%d busy=%d cpu_us=%d max_us=%d", (name:gsub("%s", "_")), g.threads, g.busy, g.ns // 1000, g.max // 1000))
end
-- Resident memory shows the effects' lines were made.
local rss = io.open("/proc/self/status"):read("*a"):match("VmRSS:%s*(%d+)")
print(string.format("CPU cycles=%d wall_us=%d cpu_us=%d audio_us=%d dsp_load=%.1f xruns=%d rolling=%s rss_kb=%s",
  (samples1 - samples0) // BLOCK, wall1 - wall0, math.floor((cpu1 - cpu0) * 1e6), audio_ns // 1000,
  dsp_load, Session:get_xrun_count(), tostring(Session:transport_rolling()), rss))
inserts = nil
collectgarbage()
print("DONE")

-- Ardour 7 session steps for the DAW tests, run by ardour7-lua on the "None (Dummy)" backend:
--   create DIR NAME RATE LENGTH MAIN_CHANNELS [KEY_CHANNELS]
--       a session with the track "Bass" (and "Key" for a sidechain), each holding one region of
--       LENGTH samples made by Ardour itself; writes DIR/sources.txt: TRACK CHANNEL PATH
--   insert DIR NAME FORMAT VALUES EXPORT_FOLDER STRICT KEYED
--       the plug-in (VST3 or LV2) on "Bass", strict I/O on or off, the values of the file VALUES
--       (KEY|VALUE per line, KEY as daw-helper writes it) set through its controls, "Key" routed to its sidechain
--       when KEYED is "keyed"; exports, saves; writes the values Ardour reports on insertion to
--       DIR/inserted.txt and after setting them to DIR/values.txt
--   reopen DIR NAME FORMAT EXPORT_FOLDER [save]
--       loads the saved session, checks that the plug-in is back, writes DIR/reopened.txt with the
--       values Ardour reports, exports (not when EXPORT_FOLDER is "-"; and saves the session again
--       when told to)
--   preset DIR NAME LABEL EXPORT_FOLDER
--       loads the saved session, writes the labels of the plug-in's presets as Ardour lists them to
--       DIR/presets.txt, loads the one named LABEL, writes DIR/preset-values.txt, exports
--   automate DIR NAME PORT FROM TO AT EXPORT_FOLDER
--       loads the saved session, automates the plug-in's control PORT as a step from FROM to TO
--       at sample AT, plays the automation and exports
--   list DIR NAME
--       writes DIR.plugins: TYPE|NAME|MAKER|ID for every plug-in named Brakkor Ardour lists
--   presets DIR NAME VALUES FACTORY EXPORT_USER EXPORT_FACTORY LABELS
--       the VST3 plug-in on "Bass"; writes DIR/presets.txt (LABEL|URI for each line of the file
--       LABELS that Ardour lists as a preset of the plug-in); sets the values of VALUES and saves them as the preset "Mine", sets every
--       control to its default, recalls "Mine" (DIR/recalled.txt, export), then recalls the preset
--       FACTORY (DIR/factory.txt, export)
--   recall DIR NAME SOURCE EXPORT_FOLDER
--       the VST3 plug-in on "Bass"; loads the preset SOURCE (DIR/loaded.txt), saves it as the
--       preset "Mine", sets every control to its default, recalls "Mine" (DIR/recalled.txt), exports
--   window DIR NAME FORMAT CLICK MARKS ORDER
--       loads the session, puts the plug-in (VST3 or LV2) on "Bass", saves, waits, then gives the window player of the test module
--       (tests/daw/lv2_window_driver.cpp, vst3_window_driver.cpp) the file ORDER's text as the
--       file CLICK and waits for its answer; writes DIR/window.txt: the marks of a modified session
--       Ardour made while nothing happened ("idle N"), those after the player's clicks ("clicked
--       N"), and each line of the player's answer ("done ..."); saves the session again
--   recall-window DIR NAME CLICK SHOTS
--       the VST3 plug-in on "Bass", its window open through the window player (tests/daw/vst3_window_driver.cpp,
--       told through the file CLICK), pictures of it in the folder SHOTS after each step: 0 as
--       inserted (no preset; saved as the preset "Plain"), 1 "Wah Punk" loaded, 2 "Dirt" moved
--       with Ardour's control, 3 that saved as "Mine" and "Royal" loaded, 4 "Mine" recalled,
--       5 "Wah Punk" recalled, 6 "Plain" recalled
-- Headless Ardour cannot import files, so the test writes its samples into the sources between
-- "create" and "insert".

local mode, dir, name = arg[1], arg[2], arg[3]

local function fail (message)
  io.stderr:write ("session.lua: " .. message .. "\n")
  os.exit (1)
end

local function write_lines (path, lines)
  local f = io.open (path, "w") or fail ("cannot write " .. path)
  for _, line in ipairs (lines) do f:write (line, "\n") end
  f:close ()
end

local function track (track_name)
  local r = Session:route_by_name (track_name)
  if r:isnil () then fail ("no track " .. track_name) end
  return r:to_track ()
end

-- The plug-in's 46 values as Ardour reports them: its controls by their index (the VST3 parameter's,
-- the LV2 port's) and name. Left out: the VST3 wrapper's bypass and the LV2 ports for
-- freewheeling and enabling.
-- Ardour 7's automation types, which its Lua bindings do not name.
local PluginAutomation = 7

local function controls (proc)
  local list = {}
  local a = proc:to_automatable ()
  for p in a:all_automatable_params ():iter () do
    local ac = a:automation_control (p, false)
    local d = ac:desc ()
    local key
    if p:type () == PluginAutomation and d.label ~= "Bypass" and d.label ~= "Free Wheeling" and d.label ~= "Enabled" then
      key = string.format ("%d|%s", p:id (), d.label)
    end
    if key then list[#list + 1] = { key = key, control = ac } end
  end
  return list
end

local function report (proc, path)
  local lines = {}
  for _, c in ipairs (controls (proc)) do lines[#lines + 1] = string.format ("%s|%.9g", c.key, c.control:get_value ()) end
  table.sort (lines)
  write_lines (path, lines)
  return #lines
end

-- Exports the master bus from sample 0 to `length` as one float WAV into the empty `folder`.
local function export (folder, length)
  local e = Session:simple_export ()
  e:set_folder (folder)
  e:set_range (0, length)
  if not e:set_preset ("8d2f4a6b-1c3e-4f5a-b7d9-0e1f2a3b4c5d") then fail ("no float WAV export preset") end
  if not e:run_export () then fail ("export failed") end
  -- Dropped at once: Ardour 7.3 frees an export's channels twice when the garbage collector
  -- drops an export object late, after another export was set up.
  e = nil
  collectgarbage ()
end

local function session_length ()
  for r in track ("Bass"):playlist ():region_list ():iter () do return r:length ():samples () end
  fail ("no region on Bass")
end

-- A new instance of the plug-in on "Bass", as the session's first processor.
local function insert_plugin (format)
  ARDOUR.LuaAPI.list_plugins () -- fills the plug-in list; it needs a session
  local id = format == "VST3" and "Brakkor" or "https://tandrelaudio.com/plugins/brakkor"
  local proc = ARDOUR.LuaAPI.new_plugin (Session, id, format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2, "")
  if proc:isnil () then fail ("Ardour does not find the " .. format .. " plug-in") end
  if track ("Bass"):add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("Ardour refuses the plug-in on Bass") end
  return proc
end

local function plugin_on (t)
  local proc = t:nth_plugin (0)
  if proc:isnil () then fail ("no plug-in on " .. t:name ()) end
  return proc
end

AudioEngine:set_backend ("None (Dummy)", "", "")

if mode == "create" then
  local rate, length, main_channels, key_channels = tonumber (arg[4]), tonumber (arg[5]), tonumber (arg[6]), tonumber (arg[7] or "0")
  if not create_session (dir, name, rate) then fail ("cannot create the session") end
  local sources = {}
  local function add (track_name, channels)
    local t = Session:new_audio_track (channels, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
    t:set_name (track_name)
    local region = t:bounce_range (0, length, ARDOUR.InterThreadInfo (), t:main_outs (), false, track_name)
    if region:isnil () then fail ("no region on " .. track_name) end
    -- A clip that starts and ends at full level: no fades of Ardour's own.
    region:to_audioregion ():set_fade_in_active (false)
    region:to_audioregion ():set_fade_out_active (false)
    t:playlist ():add_region (region, Temporal.timepos_t (0), 1, false)
    -- Ardour connects a new track to the master bus from a thread of its own, which a loaded
    -- machine can leave behind the save below (the session then exports silence for good): the
    -- connection is made here.
    local master = Session:master_out ()
    for c = 0, t:n_outputs ():n_audio () - 1 do
      local to = master:input ():audio (c):name ()
      t:output ():audio (c):connect (to)
      if not t:output ():audio (c):connected_to (to) then fail (track_name .. " is not connected to " .. to) end
    end
    for c = 0, region:to_audioregion ():n_channels () - 1 do
      sources[#sources + 1] = string.format ("%s %d %s", track_name, c, region:source (c):to_filesource ():path ())
    end
  end
  add ("Bass", main_channels)
  if key_channels > 0 then add ("Key", key_channels) end
  write_lines (dir .. "/sources.txt", sources)
  Session:save_state ("", false, false, false, false, false)
  close_session ()

elseif mode == "list" then
  -- The plug-in list can only be asked for once a session exists.
  if not create_session (dir, name, 48000) then fail ("cannot create the session") end
  local lines = {}
  for p in ARDOUR.LuaAPI.list_plugins ():iter () do
    if p.name == "Brakkor" then
      lines[#lines + 1] = string.format ("%s|%s|%s|%s", ARDOUR.PluginType.name (p.type), p.name, p.creator, p.unique_id)
    end
  end
  table.sort (lines)
  write_lines (dir .. ".plugins", lines)
  close_session ()

elseif mode == "presets" then
  local values_file, factory, out_user, out_factory, labels = arg[4], arg[5], arg[6], arg[7], arg[8]
  if not load_session (dir, name) then fail ("cannot load the session") end
  ARDOUR.LuaAPI.list_plugins ()
  local proc = ARDOUR.LuaAPI.new_plugin (Session, "Brakkor", ARDOUR.PluginType.VST3, "")
  if proc:isnil () then fail ("Ardour does not find the VST3 plug-in") end
  if track ("Bass"):add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("Ardour refuses the plug-in on Bass") end
  local plugin = proc:to_insert ():plugin (0)
  -- Ardour's bindings give no list of a plug-in's presets, only a look-up by label.
  local function listed ()
    local found = {}
    for label in io.lines (labels) do
      local r = plugin:preset_by_label (label)
      if r ~= nil then found[#found + 1] = label .. "|" .. r.uri end
    end
    return found
  end
  write_lines (dir .. "/presets.txt", listed ())

  local wanted = {}
  for line in io.lines (values_file) do
    local key, value = line:match ("^(.*)|([^|]+)$")
    wanted[key] = tonumber (value)
  end
  for _, c in ipairs (controls (proc)) do
    if wanted[c.key] == nil then fail ("no value for " .. c.key) end
    c.control:set_value (wanted[c.key], PBD.GroupControlDisposition.NoGroup)
  end
  -- Values set through Ardour's controls reach the plug-in with its next cycles.
  ARDOUR.LuaAPI.usleep (200000)
  if plugin:save_preset ("Mine").uri == "" then fail ("Ardour saves no preset") end
  write_lines (dir .. "/presets-saved.txt", listed ())
  for _, c in ipairs (controls (proc)) do
    c.control:set_value (c.control:desc ().normal, PBD.GroupControlDisposition.NoGroup)
  end
  ARDOUR.LuaAPI.usleep (200000)

  local function recall (label, values_path, folder)
    local r = plugin:preset_by_label (label)
    if r == nil then fail ("Ardour lists no preset " .. label) end
    if not plugin:load_preset (r) then fail ("Ardour cannot load the preset " .. label) end
    report (proc, values_path)
    ARDOUR.LuaAPI.usleep (200000)
    export (folder, session_length ())
  end
  recall ("Mine", dir .. "/recalled.txt", out_user)
  recall (factory, dir .. "/factory.txt", out_factory)
  close_session ()

elseif mode == "recall" then
  local source, out = arg[4], arg[5]
  if not load_session (dir, name) then fail ("cannot load the session") end
  ARDOUR.LuaAPI.list_plugins ()
  local proc = ARDOUR.LuaAPI.new_plugin (Session, "Brakkor", ARDOUR.PluginType.VST3, "")
  if proc:isnil () then fail ("Ardour does not find the VST3 plug-in") end
  if track ("Bass"):add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("Ardour refuses the plug-in on Bass") end
  local plugin = proc:to_insert ():plugin (0)
  local function load (label)
    local r = plugin:preset_by_label (label)
    if r == nil then fail ("Ardour lists no preset " .. label) end
    if not plugin:load_preset (r) then fail ("Ardour cannot load the preset " .. label) end
    ARDOUR.LuaAPI.usleep (200000)
  end
  load (source)
  report (proc, dir .. "/loaded.txt")
  if plugin:save_preset ("Mine").uri == "" then fail ("Ardour saves no preset") end
  for _, c in ipairs (controls (proc)) do
    c.control:set_value (c.control:desc ().normal, PBD.GroupControlDisposition.NoGroup)
  end
  ARDOUR.LuaAPI.usleep (200000)
  load ("Mine")
  report (proc, dir .. "/recalled.txt")
  export (out, session_length ())
  close_session ()

elseif mode == "window" then
  local format, click, marks, order = arg[4], arg[5], arg[6], arg[7]
  if not load_session (dir, name) then fail ("cannot load the session") end
  insert_plugin (format)
  Session:save_state ("", false, false, false, false, false)
  local function count ()
    local n, f = 0, io.open (marks)
    if f then
      for _ in f:lines () do n = n + 1 end
      f:close ()
    end
    return n
  end
  ARDOUR.LuaAPI.usleep (300000)
  local before = count ()
  ARDOUR.LuaAPI.usleep (1000000)
  local idle = count () - before
  local given = io.open (order) or fail ("cannot read " .. order)
  local text = given:read ("a")
  given:close ()
  local f = io.open (click .. ".new", "w") or fail ("cannot write " .. click)
  f:write (text)
  f:close ()
  os.rename (click .. ".new", click)
  local done
  for _ = 1, 200 do
    ARDOUR.LuaAPI.usleep (100000)
    done = io.open (click .. ".done")
    if done then break end
  end
  if not done then fail ("the window player did not answer") end
  local lines = { "idle " .. idle }
  ARDOUR.LuaAPI.usleep (500000)
  lines[#lines + 1] = "clicked " .. (count () - before - idle)
  for line in done:lines () do lines[#lines + 1] = "done " .. line end
  done:close ()
  write_lines (dir .. "/window.txt", lines)
  Session:save_state ("", false, false, false, false, false)
  close_session ()

elseif mode == "recall-window" then
  local click, shots = arg[4], arg[5]
  if not load_session (dir, name) then fail ("cannot load the session") end
  local proc = insert_plugin ("VST3")
  local plugin = proc:to_insert ():plugin (0)
  local steps = { "shot " .. shots .. "/0.ppm" }
  for i = 1, 6 do
    steps[#steps + 1] = "await " .. shots .. "/go" .. i
    steps[#steps + 1] = "shot " .. shots .. "/" .. i .. ".ppm"
  end
  write_lines (click .. ".new", steps)
  os.rename (click .. ".new", click)
  local function await (path)
    for _ = 1, 300 do
      local f = io.open (path)
      if f then f:close () return end
      ARDOUR.LuaAPI.usleep (100000)
    end
    fail ("the window player did not write " .. path)
  end
  local function step (i, action)
    await (shots .. "/" .. (i - 1) .. ".ppm")
    action ()
    ARDOUR.LuaAPI.usleep (300000)
    write_lines (shots .. "/go" .. i, {})
  end
  local function load (label)
    local r = plugin:preset_by_label (label)
    if r == nil then fail ("Ardour lists no preset " .. label) end
    if not plugin:load_preset (r) then fail ("Ardour cannot load the preset " .. label) end
  end
  local function save (label)
    if plugin:save_preset (label).uri == "" then fail ("Ardour saves no preset " .. label) end
  end
  step (1, function () save ("Plain") load ("Wah Punk") end)
  step (2, function ()
    for _, c in ipairs (controls (proc)) do
      if c.key:match ("|Dirt$") then c.control:set_value (0.25, PBD.GroupControlDisposition.NoGroup) end
    end
  end)
  step (3, function () save ("Mine") load ("Royal") end)
  step (4, function () load ("Mine") end)
  step (5, function () load ("Wah Punk") end)
  step (6, function () load ("Plain") end)
  await (click .. ".done")
  close_session ()

elseif mode == "insert" then
  local format, values_file, out, strict, keyed = arg[4], arg[5], arg[6], arg[7], arg[8]
  if not load_session (dir, name) then fail ("cannot load the session") end
  ARDOUR.LuaAPI.list_plugins () -- fills the plug-in list; it needs a session
  local bass = track ("Bass")
  bass:set_strict_io (strict == "strict")
  local id = format == "VST3" and "Brakkor" or "https://tandrelaudio.com/plugins/brakkor"
  local proc = ARDOUR.LuaAPI.new_plugin (Session, id, format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2, "")
  if proc:isnil () then fail ("Ardour does not find the " .. format .. " plug-in") end
  if bass:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("Ardour refuses the plug-in on Bass") end
  report (proc, dir .. "/inserted.txt")

  local wanted = {}
  for line in io.lines (values_file) do
    local key, value = line:match ("^(.*)|([^|]+)$")
    wanted[key] = tonumber (value)
  end
  local set = 0
  for _, c in ipairs (controls (proc)) do
    local v = wanted[c.key]
    if v == nil then fail ("no value for " .. c.key) end
    c.control:set_value (v, PBD.GroupControlDisposition.NoGroup)
    set = set + 1
  end
  if set ~= 46 then fail (set .. " controls, not 46") end

  if keyed == "keyed" then
    local key = track ("Key")
    if not bass:add_sidechain (proc) then fail ("Ardour adds no sidechain") end
    local sidechain = proc:to_insert ():sidechain_input ()
    key:output ():disconnect_all (nil)
    for c = 0, key:n_outputs ():n_audio () - 1 do
      local port = sidechain:audio (c)
      if port:isnil () then fail ("the sidechain has no input " .. c) end
      key:output ():audio (c):connect (port:name ())
    end
  end

  ARDOUR.LuaAPI.usleep (200000) -- let the values reach the processor before the export
  export (out, session_length ())
  report (proc, dir .. "/values.txt")
  Session:save_state ("", false, false, false, false, false)
  close_session ()

elseif mode == "reopen" then
  local format, out = arg[4], arg[5]
  if not load_session (dir, name) then fail ("cannot load the session") end
  local proc = plugin_on (track ("Bass"))
  local plugin = proc:to_insert ():plugin (0)
  local kind = ARDOUR.PluginType.name (proc:to_insert ():type ())
  if plugin:name () ~= "Brakkor" or kind ~= format then
    fail ("the reopened session holds " .. kind .. " " .. plugin:name () .. " instead of " .. format .. " Brakkor")
  end
  report (proc, dir .. "/reopened.txt")
  if out ~= "-" then export (out, session_length ()) end
  if arg[6] == "save" then Session:save_state ("", false, false, false, false, false) end
  close_session ()

elseif mode == "preset" then
  local label, out = arg[4], arg[5]
  if not load_session (dir, name) then fail ("cannot load the session") end
  local proc = plugin_on (track ("Bass"))
  local plugin = proc:to_insert ():plugin (0)
  local labels = {}
  for p in ARDOUR.LuaAPI.list_plugins ():iter () do
    if p.unique_id == plugin:unique_id () and p.type == proc:to_insert ():type () then
      for pset in p:get_presets ():iter () do labels[#labels + 1] = pset.label end
    end
  end
  table.sort (labels)
  write_lines (dir .. "/presets.txt", labels)
  local preset = plugin:preset_by_label (label)
  if not preset or not preset.valid then fail ("no preset " .. label) end
  if not plugin:load_preset (preset) then fail ("Ardour cannot load the preset " .. label) end
  ARDOUR.LuaAPI.usleep (200000)
  report (proc, dir .. "/preset-values.txt")
  export (out, session_length ())
  close_session ()

elseif mode == "automate" then
  local port, from, to, at, out = tonumber (arg[4]), tonumber (arg[5]), tonumber (arg[6]), tonumber (arg[7]), arg[8]
  if not load_session (dir, name) then fail ("cannot load the session") end
  local proc = plugin_on (track ("Bass"))
  local ac = proc:to_automatable ():automation_control (Evoral.Parameter (PluginAutomation, 0, port), false)
  if ac:isnil () then fail ("no control " .. port) end
  local list = ac:alist ()
  -- A step: FROM up to AT, TO from AT on.
  list:set_interpolation (0) -- Evoral::ControlList::Discrete, which the bindings leave unnamed
  list:add (Temporal.timepos_t (0), from, false, false)
  list:add (Temporal.timepos_t (at), to, false, false)
  ac:set_automation_state (ARDOUR.AutoState.Play)
  ARDOUR.LuaAPI.usleep (200000)
  export (out, session_length ())
  close_session ()

else
  fail ("unknown step " .. tostring (mode))
end

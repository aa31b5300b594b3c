-- wrk script for maze-server: form-encoded POSTs (or GETs) with a reply check.
-- Environment: MAZE_KIND = submit | list | pass | get; MAZE_PATH; MAZE_SECRETS (file, one per line);
-- MAZE_LEVEL (list level); MAZE_EXPECT (text every good reply contains).
local kind = os.getenv("MAZE_KIND") or "get"
local path = os.getenv("MAZE_PATH") or "/"
local expect = os.getenv("MAZE_EXPECT") or ""
local level = os.getenv("MAZE_LEVEL") or "0"
local secrets = {}
local file = os.getenv("MAZE_SECRETS")
if file and file ~= "" then
  for line in io.lines(file) do
    if #line > 0 then secrets[#secrets + 1] = line end
  end
end
local headers = { ["Content-Type"] = "application/x-www-form-urlencoded" }
local n = 0
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  bad = 0
  n = math.random(1, 100000)
end

function request()
  n = n + 1
  if kind == "get" then
    return wrk.format("GET", path)
  end
  local secret = secrets[(n % #secrets) + 1]
  local body
  if kind == "submit" then
    body = "secret_id=" .. secret .. "&level=" .. (n % 4) .. "&score=100" ..
        "&response=" .. (7000 + (n * 104729) % 593000) .. "&os=wrk"
  elseif kind == "pass" then
    body = "id=" .. secret
  else
    body = "secret_id=" .. secret .. "&level=" .. level
  end
  return wrk.format("POST", path, headers, body)
end

function response(status, hdrs, body)
  if status ~= 200 or (expect ~= "" and not string.find(body, expect, 1, true)) then
    bad = bad + 1
  end
end

function done(summary, latency, requests)
  local b = 0
  for _, t in ipairs(threads) do b = b + (t:get("bad") or 0) end
  local e = summary.errors
  io.write(string.format(
      "MAZE rps=%.0f p50_ms=%.3f p99_ms=%.3f requests=%d bad=%d connect_err=%d read_err=%d write_err=%d timeouts=%d\n",
      summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000,
      latency:percentile(99) / 1000, summary.requests, b, e.connect, e.read, e.write, e.timeout))
end

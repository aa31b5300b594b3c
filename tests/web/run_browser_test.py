#!/usr/bin/env python3
"""Plays the web test bundles in headless Chromium and exits with their result.

Builds the `web` preset (a no-op when it is up to date), serves the bundle's folder on 127.0.0.1
at a port the OS picks, opens the page in a headless Chromium with a fresh profile and reads the
scenario's result from the page over the DevTools protocol on a pipe, within a time limit.
--suite storage and --suite platform run the cases of those bundles instead, each case in a
profile of its own, a browser restarted or killed over it where the case says, within the time
limit each.
Exit 0 when the scenario (every case) passed, 1 when it failed or ran out of time, 77 (ctest's
skip) when the wasm toolchain or Chromium is not installed.
"""

import argparse
import base64
import fcntl
import functools
import http.server
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
NODE_PATH = "/usr/share/nodejs"  # what Debian's emcc needs with this Node
BUNDLE = "build/web/src/shell/web"
STATE_JS = """(function () {
  var r = document.getElementById('result'), l = document.getElementById('log');
  return r ? [r.getAttribute('data-state'), r.textContent, l ? l.textContent : ''] : null;
})()"""


LOG_NAME = ["web_scenario"]


def log(*parts):
    print(f"{LOG_NAME[0]}:", *parts, flush=True)


def build(source, timeout):
    env = dict(os.environ, NODE_PATH=NODE_PATH)
    jobs = str(min(6, os.cpu_count() or 2))
    steps = [["cmake", "--preset", "web"], ["cmake", "--build", "--preset", "web", "-j", jobs]]
    if os.path.exists(os.path.join(source, "build/web/build.ninja")):
        steps = steps[1:]  # the build re-runs its configure step itself when it must
    deadline = time.monotonic() + timeout
    for cmd in steps:
        left = deadline - time.monotonic()
        try:
            r = subprocess.run(cmd, cwd=source, env=env, timeout=max(left, 1),
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        except subprocess.TimeoutExpired:
            log(f"'{' '.join(cmd)}' ran out of its {timeout} s")
            return False
        if r.returncode != 0:
            sys.stdout.write(r.stdout[-20000:])
            log(f"'{' '.join(cmd)}' failed ({r.returncode})")
            return False
    return True


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {".html": "text/html; charset=utf-8", ".js": "text/javascript",
                      ".wasm": "application/wasm", "": "application/octet-stream"}

    def log_message(self, *args):
        pass

    def do_POST(self):
        """The platform bundle's fetch cases: /test/echo (the content type and the body back),
        /test/status?code=N, /test/slow (held back 4 s), /test/huge (a reply without end, until the
        client goes), /test/declared (a length far beyond any reply)."""
        path, _, query = self.path.partition("?")
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        try:
            if path == "/test/echo":
                self.reply(200, self.headers.get("Content-Type", "").encode() + b"\n" + body)
            elif path == "/test/status":
                self.reply(int(query.partition("=")[2] or 500), b"teapot")
            elif path == "/test/slow":
                time.sleep(4)
                self.reply(200, b"late")
            elif path == "/test/huge":
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.end_headers()
                for _ in range(4096):  # bounded all the same: 64 MiB
                    self.wfile.write(b"x" * 16384)
            elif path == "/test/declared":
                self.send_response(200)
                self.send_header("Content-Length", str(1 << 30))
                self.end_headers()
                self.wfile.write(b"short")
            else:
                self.reply(404, b"")
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up, as it should

    def reply(self, status, data):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class DevTools:
    """The browser end of --remote-debugging-pipe: JSON messages, each ended by a NUL byte."""

    def __init__(self, to_browser, from_browser):
        self.out, self.inp = to_browser, from_browser
        self.buf = b""
        self.next_id = 0
        self.events = []

    def call(self, method, params=None, session=None, deadline=None):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        data = json.dumps(msg).encode() + b"\0"
        while data:
            data = data[os.write(self.out, data):]
        while True:
            m = self.read(deadline)
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError(f"{method}: {m['error']}")
                return m.get("result", {})
            self.events.append(m)

    def read(self, deadline):
        while b"\0" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from the browser")
            ready, _, _ = select.select([self.inp], [], [], left)
            if ready:
                chunk = os.read(self.inp, 65536)
                if not chunk:
                    raise EOFError("the browser closed its pipe")
                self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)


def high_fd(fd):
    # Above the descriptors the child's shell sets up, so the moves to 3 and 4 cannot collide.
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return moved


def end_group(pgid):
    """Ends the browser and whatever it started: they share the session made for it."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(pgid, sig)
        except ProcessLookupError:
            return
        for _ in range(30):
            time.sleep(0.1)
            try:
                os.killpg(pgid, 0)
            except ProcessLookupError:
                return


class Chromium:
    """A headless Chromium over a profile folder, driven over --remote-debugging-pipe."""

    def __init__(self, path, profile, errlog):
        to_r, to_w = map(high_fd, os.pipe())
        from_r, from_w = map(high_fd, os.pipe())
        self.fds = [to_w, from_r]
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", f"--user-data-dir={profile}", "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses root with its sandbox on
        try:
            self.proc = subprocess.Popen(
                ["bash", "-c", f'exec "$0" "$@" 3<&{to_r} 4>&{from_w}', path, *flags, "about:blank"],
                pass_fds=(to_r, from_w), start_new_session=True, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=errlog)
        finally:
            os.close(to_r)
            os.close(from_w)
        self.cdp = DevTools(to_w, from_r)

    def close(self, ask=True):
        """Ends the browser: asked to close (unless it was already), given 5 s to go, then its
        whole process group ended."""
        if ask:
            try:
                self.cdp.call("Browser.close", deadline=time.monotonic() + 5)
            except (TimeoutError, EOFError, RuntimeError, OSError):
                pass  # ended with its process group all the same
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        end_group(self.proc.pid)
        self._ended()

    def kill(self):
        """Ends the browser and what it started at once, as a crash would."""
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        end_group(self.proc.pid)
        self._ended()

    def _ended(self):
        self.proc.wait()
        for fd in self.fds:
            os.close(fd)
        self.fds = []


def serve(folder, handler=Handler):
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def print_errlog(errlog):
    errlog.seek(0)
    lines = [l for l in errlog.read().decode(errors="replace").splitlines() if "dbus" not in l]
    if lines:
        print("chromium said:", *lines[-20:], sep="\n")


def run_page(chromium, folder, timeout, play_fn=None, handler=Handler, entry="index.html",
             shots=None):
    """Serves `folder` through `handler`, opens `entry` in a fresh headless Chromium and returns
    what `play_fn` (default: wait for the page's #result, then take its pictures into `shots`)
    returns; the browser ends with it."""
    play_fn = play_fn or (lambda cdp, url, timeout: play(cdp, url, timeout, shots))
    profile = tempfile.mkdtemp(prefix="maze-web-chromium-")
    errlog = tempfile.TemporaryFile()
    server = serve(folder, handler)
    browser = None
    passed = False
    try:
        browser = Chromium(chromium, profile, errlog)
        url = f"http://127.0.0.1:{server.server_address[1]}/{entry}"
        passed = play_fn(browser.cdp, url, timeout)
        return passed
    except (TimeoutError, EOFError, RuntimeError, OSError, AssertionError) as e:
        log(f"FAIL ({timeout} s limit): {e}")
        return False
    finally:
        server.shutdown()
        server.server_close()
        if browser:
            browser.close(ask=False)
        if not passed:
            print_errlog(errlog)
        errlog.close()
        shutil.rmtree(profile, ignore_errors=True)


def take_shots(cdp, session, deadline, folder):
    """Writes the page's window.mazeShots (name: PNG data URL) into `folder` as name.png."""
    names = cdp.call("Runtime.evaluate", {"expression": "Object.keys(window.mazeShots || {})",
                                          "returnByValue": True}, session, deadline)
    names = names.get("result", {}).get("value") or []
    os.makedirs(folder, exist_ok=True)
    prefix = "data:image/png;base64,"
    for name in names:
        if not name.replace("-", "").replace("_", "").isalnum():
            raise RuntimeError(f"a picture named {name!r}")
        r = cdp.call("Runtime.evaluate", {"expression": f"window.mazeShots[{json.dumps(name)}]",
                                          "returnByValue": True}, session, deadline)
        url = r.get("result", {}).get("value") or ""
        if not url.startswith(prefix):
            raise RuntimeError(f"picture {name} is not a PNG")
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(base64.b64decode(url[len(prefix):]))
    log(f"{len(names)} pictures in {folder}")
    return len(names)


def play(cdp, url, timeout, shots=None):
    """Opens the page in a new tab and waits for its #result to say pass or fail."""
    deadline = time.monotonic() + timeout
    target = cdp.call("Target.createTarget", {"url": "about:blank"}, deadline=deadline)
    session = cdp.call("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True},
                       deadline=deadline)["sessionId"]
    nav = cdp.call("Page.navigate", {"url": url}, session, deadline)
    if nav.get("errorText"):
        log(f"FAIL: could not open {url}: {nav['errorText']}")
        return False
    state = None
    while time.monotonic() < deadline:
        r = cdp.call("Runtime.evaluate", {"expression": STATE_JS, "returnByValue": True},
                     session, deadline)
        state = r.get("result", {}).get("value")
        if state and state[0] in ("pass", "fail"):
            break
        time.sleep(0.1)
    taken = True
    if shots and state and state[0] == "pass":
        taken = take_shots(cdp, session, deadline, shots) > 0
    try:
        cdp.call("Browser.close", deadline=time.monotonic() + 5)
    except (TimeoutError, EOFError, RuntimeError, OSError):
        pass  # ended with its process group all the same
    if state and state[2]:
        print(state[2], end="")
    if not state or state[0] not in ("pass", "fail"):
        shown = f"{state[0]}: {state[1]}" if state else "no page"
        log(f"FAIL: no result within {timeout} s (the page says {shown})")
        return False
    log(state[1])
    return state[0] == "pass" and taken


STORAGE_JS = """(function () {
  var r = document.getElementById('result'), p = document.getElementById('progress');
  return r ? [r.getAttribute('data-state'), r.textContent, p ? p.textContent : ''] : null;
})()"""


# Runs `%s` with `os` the storage's object store in a read-write transaction; `done(v)` ends it.
IDB_JS = """new Promise(function (resolve) {
  var req = indexedDB.open('maze', 1), out = 'done';
  req.onerror = function () { resolve('open: ' + req.error); };
  req.onsuccess = function () {
    var tx = req.result.transaction('folders', 'readwrite');
    var os = tx.objectStore('folders');
    var done = function (v) { out = v; };
    %s;
    tx.oncomplete = function () { req.result.close(); resolve(out); };
    tx.onabort = function () { resolve('aborted: ' + tx.error); };
  };
})"""


class Tab:
    """One page of the storage bundle, at a phase of its program."""

    def __init__(self, cdp, base, query, deadline):
        """Opens the page at `query`, or a blank one for None."""
        self.cdp, self.deadline = cdp, deadline
        self.target = cdp.call("Target.createTarget", {"url": "about:blank"},
                               deadline=deadline)["targetId"]
        self.session = cdp.call("Target.attachToTarget", {"targetId": self.target, "flatten": True},
                                deadline=deadline)["sessionId"]
        self.query = "blank"
        if query is not None:
            self.go(base, query)

    def go(self, base, query):
        self.query = query
        nav = self.cdp.call("Page.navigate", {"url": f"{base}?{query}"}, self.session,
                            self.deadline)
        if nav.get("errorText"):
            raise RuntimeError(f"could not open {query}: {nav['errorText']}")

    def state(self):
        r = self.cdp.call("Runtime.evaluate", {"expression": STORAGE_JS, "returnByValue": True},
                          self.session, self.deadline)
        return r.get("result", {}).get("value") or ["loading", "", ""]

    def wait(self, until):
        """Polls the page until `until(state)` holds or the page ends; returns the state."""
        while time.monotonic() < self.deadline:
            st = self.state()
            if st[0] in ("pass", "fail") or until(st):
                return st
            time.sleep(0.05)
        raise TimeoutError(f"{self.query}: no end in time")

    def passes(self):
        st = self.wait(lambda st: False)
        log(f"  {self.query}: {st[0]}: {st[1]}")
        return st[0] == "pass"

    def value(self, expression):
        """The value of `expression`, a promise waited for."""
        r = self.cdp.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                               "awaitPromise": True}, self.session, self.deadline)
        return r.get("result", {}).get("value")

    def evaluate(self, expression):
        self.cdp.call("Runtime.evaluate", {"expression": expression}, self.session, self.deadline)

    def close(self):
        self.cdp.call("Target.closeTarget", {"targetId": self.target}, deadline=self.deadline)


def churn_until_durable(tab, least):
    """Lets the churn phase write until `least` of its records are durable, and returns the last
    one it reported durable (more may be on their way)."""
    st = tab.wait(lambda st: st[2].startswith("churn: durable ") and
                  int(st[2].split()[2]) >= least)
    if st[0] in ("pass", "fail"):
        raise RuntimeError(f"churn ended: {st[1]}")
    return int(st[2].split()[2])


def storage_cases():
    """Each case runs in a profile of its own: (name, fn(session) -> bool)."""

    def save_reload_read(s):
        tab = s.tab("phase=write&value=1")
        if not tab.passes():
            return False
        tab.go(s.base, "phase=read&value=1")  # the page reloaded
        if not tab.passes():
            return False
        s.restart()  # a new browser over the same profile
        return s.tab("phase=read&value=1").passes()

    def mid_save(end):
        def case(s):
            tab = s.tab("phase=churn")
            durable = churn_until_durable(tab, 5)
            if end == "reload":
                tab.go(s.base, f"phase=whole&value={durable}")
                return tab.passes()
            if end == "close":
                tab.close()
            else:
                s.restart(kill=True)
            return s.tab(f"phase=whole&value={durable}").passes()
        return case

    def refused(s):
        # One byte for the origin: the browser refuses every write, as with a full disk or
        # a private window's storage limit. Chromium takes the override from a page's session.
        tab = s.tab(None)
        s.cdp.call("Storage.overrideQuotaForOrigin", {"origin": s.origin, "quotaSize": 1},
                   tab.session, s.deadline)
        tab.go(s.base, "phase=refused&recover=1&value=4")
        st = tab.wait(lambda st: "save error shown" in st[2])
        if st[0] != "running":
            log(f"  {tab.query}: {st[0]}: {st[1]}")
            return False
        # Room again: the next save is written, and read back by a new page.
        s.cdp.call("Storage.overrideQuotaForOrigin", {"origin": s.origin}, tab.session,
                   s.deadline)
        tab.evaluate("window.mazeGo = true")
        return tab.passes() and s.tab("phase=read&value=4").passes()

    def burst(s):
        tab = s.tab("phase=burst&value=5")
        return tab.passes() and s.tab("phase=read&value=5").passes()

    def unreadable(s):
        # A folder the browser holds but will not give (storage turned off, a private window) is
        # never replaced by a fresh one: that run's saves fail, and the next page reads it again.
        tab = s.tab("phase=write&value=3")
        if not tab.passes():
            return False
        blocked = s.tab(None)
        s.cdp.call("Page.enable", {}, blocked.session, s.deadline)
        # Only the read at the start is refused: a write afterwards would go through.
        s.cdp.call("Page.addScriptToEvaluateOnNewDocument", {"source": (
            "(function () { var open = IDBFactory.prototype.open, n = 0;"
            " IDBFactory.prototype.open = function () {"
            "  if (n++ === 0) throw new DOMException('refused for the test', 'SecurityError');"
            "  return open.apply(this, arguments); }; })();")},
                   blocked.session, s.deadline)
        blocked.go(s.base, "phase=refused")
        if not blocked.passes():
            return False
        blocked.close()
        return s.tab("phase=read&value=3").passes()

    def foreign_value(s):
        # A value under the folder's key that is not a folder of ours (outside input): not read,
        # and left exactly as it is.
        tab = s.tab("phase=write&value=6")
        if not tab.passes():
            return False
        planted = tab.value(IDB_JS % "os.put({generation: 'x', files: 7}, 'private')")
        if planted != "done":
            log(f"  could not plant the value: {planted}")
            return False
        tab.go(s.base, "phase=refused")
        if not tab.passes():
            return False
        kept = tab.value(IDB_JS % "var g = os.get('private'); "
                         "g.onsuccess = function () { done(JSON.stringify(g.result)); }")
        if kept != '{"generation":"x","files":7}':
            log(f"  the stored value became {kept}")
            return False
        return True

    def corrupt(s):
        tab = s.tab("phase=plant")
        if not tab.passes():
            return False
        for query in ("phase=corrupt", "phase=write&value=2", "phase=read&value=2"):
            tab.go(s.base, query)
            if not tab.passes():
                return False
        return True

    def second_tab(s):
        # A starts, then B over what A wrote. B saves first: A's folder is now older than the
        # browser's, and A's save must be refused rather than written over B's.
        def ready(t):
            st = t.wait(lambda st: st[2].endswith("ready"))
            if st[0] != "running":
                log(f"  {t.query}: {st[0]}: {st[1]}")
            return st[0] == "running"
        a = s.tab("phase=tab&value=A&expect=refused")
        if not ready(a):
            return False
        b = s.tab("phase=tab&value=B&expect=ok")
        if not ready(b):
            return False
        b.evaluate("window.mazeGo = true")
        if not b.passes():
            return False
        a.evaluate("window.mazeGo = true")
        if not a.passes():
            return False
        return s.tab("phase=read&value=B").passes()

    return [
        ("saves, reloads and reads back", save_reload_read),
        ("saves on consecutive turns are all written", burst),
        ("a page reloaded in the middle of saves keeps a whole record", mid_save("reload")),
        ("a page closed in the middle of saves keeps a whole record", mid_save("close")),
        ("a browser killed in the middle of saves keeps a whole record", mid_save("kill")),
        ("quota full shows the save error, and the next save after it goes through", refused),
        ("storage that cannot be read is not written over", unreadable),
        ("a stored value of another shape is neither read nor written over", foreign_value),
        ("a corrupt stored record is moved aside and the game starts afresh", corrupt),
        ("a second tab never writes over the first one's newer record", second_tab),
    ]


class Session:
    """A browser over one profile, restarted over it when a case asks."""

    def __init__(self, chromium, profile, errlog, origin, deadline):
        self.chromium, self.profile, self.errlog = chromium, profile, errlog
        self.origin, self.base, self.deadline = origin, origin + "/index.html", deadline
        self.browser = Chromium(chromium, profile, errlog)

    @property
    def cdp(self):
        return self.browser.cdp

    def tab(self, query):
        return Tab(self.cdp, self.base, query, self.deadline)

    def restart(self, kill=False):
        if kill:
            self.browser.kill()
        else:
            self.browser.close()
        self.browser = Chromium(self.chromium, self.profile, self.errlog)

    def end(self):
        self.browser.close()


def platform_cases():
    def phase(name):
        return lambda s: s.tab(f"phase={name}").passes()
    def sound(s):
        # Audio waits for a gesture: a click on the page, as a player's first touch.
        tab = s.tab("phase=sound")
        tab.wait(lambda st: "waiting for the gesture" in st[2])
        for kind in ("mousePressed", "mouseReleased"):
            s.cdp.call("Input.dispatchMouseEvent", {"type": kind, "x": 20, "y": 20,
                                                    "button": "left", "clickCount": 1},
                       tab.session, s.deadline)
        return tab.passes()

    return [
        ("fetch: replies, deadline, size bound, cancel", phase("http")),
        ("sound through Web Audio after the first gesture", sound),
        ("text fields over the stage", phase("text")),
        ("the browser opens http and https only", phase("browser")),
    ]


def run_cases(cases, chromium, folder, timeout, only=""):
    server = serve(folder)
    origin = f"http://127.0.0.1:{server.server_address[1]}"
    failed = []
    try:
        for name, case in cases:
            if only not in name:
                continue
            log(name)
            profile = tempfile.mkdtemp(prefix="maze-web-chromium-")
            errlog = tempfile.TemporaryFile()
            session = None
            ok = False
            try:
                session = Session(chromium, profile, errlog, origin,
                                         time.monotonic() + timeout)
                ok = case(session)
            except (TimeoutError, EOFError, RuntimeError, OSError) as e:
                log(f"  FAIL ({timeout} s limit): {e}")
            finally:
                if session:
                    session.end()
                if not ok:
                    print_errlog(errlog)
                    failed.append(name)
                errlog.close()
                shutil.rmtree(profile, ignore_errors=True)
    finally:
        server.shutdown()
        server.server_close()
    for name in failed:
        log(f"FAIL: {name}")
    if not failed:
        log("PASS every case")
    return not failed


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--source", required=True, help="the source tree (its build/web is used)")
    p.add_argument("--build-timeout", type=int, default=900)
    p.add_argument("--timeout", type=int, default=120, help="seconds for the page to end")
    p.add_argument("--no-build", action="store_true", help="use the bundle as it is")
    p.add_argument("--page", help="serve this folder instead of the bundle (implies --no-build)")
    p.add_argument("--index", help="the page of the folder to open (default: the scenario's)")
    p.add_argument("--shots", help="write the page's window.mazeShots here as PNG files")
    p.add_argument("--suite", choices=("scenario", "storage", "platform"), default="scenario",
                   help="storage, platform: that bundle's cases, --timeout seconds each")
    p.add_argument("--only", default="", help="storage, platform: the cases whose name holds this")
    args = p.parse_args()
    if args.suite != "scenario":
        LOG_NAME[0] = f"web_{args.suite}"

    missing = [t for t in ("emcc", "chromium") if not shutil.which(t)]
    if missing:
        log(f"SKIPPED: {' and '.join(missing)} not installed (scripts/setup installs them)")
        return SKIP
    source = os.path.abspath(args.source)
    if args.page:
        folder = os.path.abspath(args.page)
    else:
        if not args.no_build:
            started = time.monotonic()
            if not build(source, args.build_timeout):
                return 1
            log(f"web bundle up to date in {time.monotonic() - started:.1f} s")
        folder = os.path.join(source, BUNDLE)
        if args.suite != "scenario":
            folder = os.path.join(folder, args.suite)
        wasm = f"maze_web_{args.suite}.wasm"
        if not os.path.exists(os.path.join(folder, wasm)):
            log(f"FAIL: no bundle in {folder}")
            return 1
    if args.suite != "scenario":
        cases = storage_cases() if args.suite == "storage" else platform_cases()
        return 0 if run_cases(cases, shutil.which("chromium"), folder, args.timeout, args.only) else 1
    shots = os.path.abspath(args.shots) if args.shots else None
    # The scenario's page lies beside the game's own index.html.
    entry = args.index or ("index.html" if args.page else "scenario.html")
    return 0 if run_page(shutil.which("chromium"), folder, args.timeout, entry=entry,
                         shots=shots) else 1


if __name__ == "__main__":
    sys.exit(main())

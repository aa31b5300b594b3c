#!/usr/bin/env python3
"""Plays the web test bundle's scenario in headless Chromium and exits with its result.

Builds the `web` preset (a no-op when it is up to date), serves the bundle's folder on 127.0.0.1
at a port the OS picks, opens the page in a headless Chromium with a fresh profile and reads the
scenario's result from the page over the DevTools protocol on a pipe, within a time limit.
Exit 0 when the scenario passed, 1 when it failed or ran out of time, 77 (ctest's skip) when the
wasm toolchain or Chromium is not installed.
"""

import argparse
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


def log(*parts):
    print("web_scenario:", *parts, flush=True)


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


def run_page(chromium, folder, timeout, play_fn=None, handler=Handler, entry="index.html"):
    """Serves `folder`, opens `entry` in a fresh headless Chromium and returns what `play_fn`
    (default: wait for the scenario's #result) returns; the browser ends with the call."""
    play_fn = play_fn or play
    profile = tempfile.mkdtemp(prefix="maze-web-chromium-")
    errlog = tempfile.TemporaryFile()
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(handler, directory=folder))
    serving = None
    browser = None
    passed = False
    to_r, to_w = map(high_fd, os.pipe())
    from_r, from_w = map(high_fd, os.pipe())
    try:
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", f"--user-data-dir={profile}", "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses root with its sandbox on
        browser = subprocess.Popen(
            ["bash", "-c", f'exec "$0" "$@" 3<&{to_r} 4>&{from_w}', chromium, *flags, "about:blank"],
            pass_fds=(to_r, from_w), start_new_session=True, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=errlog)
        os.close(to_r)
        os.close(from_w)
        to_r = from_w = -1
        serving = threading.Thread(target=server.serve_forever, daemon=True)
        serving.start()
        url = f"http://127.0.0.1:{server.server_address[1]}/{entry}"
        passed = play_fn(DevTools(to_w, from_r), url, timeout)
        return passed
    except (TimeoutError, EOFError, RuntimeError, OSError, AssertionError) as e:
        log(f"FAIL ({timeout} s limit): {e}")
        return False
    finally:
        if serving:
            server.shutdown()
        server.server_close()
        for fd in (to_r, to_w, from_r, from_w):
            if fd >= 0:
                os.close(fd)
        if browser:
            try:
                browser.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
            end_group(browser.pid)
            browser.wait()
        if not passed:
            errlog.seek(0)
            lines = [l for l in errlog.read().decode(errors="replace").splitlines() if "dbus" not in l]
            if lines:
                print("chromium said:", *lines[-20:], sep="\n")
        errlog.close()
        shutil.rmtree(profile, ignore_errors=True)


def play(cdp, url, timeout):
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
    return state[0] == "pass"


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--source", required=True, help="the source tree (its build/web is used)")
    p.add_argument("--build-timeout", type=int, default=900)
    p.add_argument("--timeout", type=int, default=120, help="seconds for the page to end")
    p.add_argument("--no-build", action="store_true", help="use the bundle as it is")
    p.add_argument("--page", help="serve this folder instead of the bundle (implies --no-build)")
    args = p.parse_args()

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
        if not os.path.exists(os.path.join(folder, "maze_web_scenario.wasm")):
            log(f"FAIL: no bundle in {folder}")
            return 1
    entry = "index.html" if args.page else "scenario.html"
    return 0 if run_page(shutil.which("chromium"), folder, args.timeout, entry=entry) else 1


if __name__ == "__main__":
    sys.exit(main())

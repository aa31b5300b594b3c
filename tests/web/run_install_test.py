#!/usr/bin/env python3
"""The installable game served by maze-server, in headless Chromium: starts offline, updates whole.

Puts a bundle together with the game's own dist step (src/shell/web/dist.cmake: manifest, worker,
icons, the worker's build hash) around the scenario bundle, serves it with maze-server
--web-root on 127.0.0.1 at a port the OS picks, and checks over the DevTools protocol that:
the scenario passes under the service's Content-Security-Policy; the worker takes the page and
keeps one cache named after the build; with the service stopped the page starts again from that
cache; a new build replaces the cache once the old page has closed, and its page runs the new
files; a folder whose files do not match its worker's hashes (a stale file beside a new worker)
is refused and the build in charge stays. Exit 0 on success, 1 on a failure, 77 when emcc or
Chromium is missing.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_browser_test as runner  # noqa: E402

SKIP = 77


def log(*parts):
    print("web_install:", *parts, flush=True)


class Failure(Exception):
    pass


def make_bundle(source, folder, build):
    """The scenario bundle as a game page of its own: no inline script, a mark of its build."""
    os.makedirs(folder, exist_ok=True)
    built = os.path.join(source, runner.BUNDLE)
    shutil.copyfile(os.path.join(built, "maze_web_scenario.js"), os.path.join(folder, "probe_bundle.js"))
    shutil.copyfile(os.path.join(built, "maze_web_scenario.wasm"), os.path.join(folder, "probe_bundle.wasm"))
    page = open(os.path.join(built, "scenario.html"), encoding="utf-8").read()
    start, end = page.index("<script>") + len("<script>"), page.index("</script>")
    script = page[start:end].replace(
        "window.Module = {",
        "window.Module = {\n    locateFile: function (p) { return p.replace('maze_web_scenario', 'probe_bundle'); },")
    with open(os.path.join(folder, "probe.js"), "w", encoding="utf-8") as f:
        f.write(f"window.mazeBuild = '{build}';\n{script}")
    with open(os.path.join(folder, "game.html"), "w", encoding="utf-8") as f:
        f.write('<!doctype html>\n<html lang="en"><head><meta charset="utf-8">'
                '<link rel="manifest" href="manifest.webmanifest">'
                '<script src="install.js" defer></script></head><body>'
                '<pre id="result" data-state="loading">loading</pre><pre id="log"></pre>'
                '<script src="probe.js"></script><script src="probe_bundle.js"></script>'
                '</body></html>\n')


def dist(source, bundle, out, icons):
    r = subprocess.run(["cmake", f"-DSOURCE={source}/src/shell/web", f"-DBUNDLE={bundle}",
                        f"-DDIST={out}", f"-DICONS={icons}", "-P",
                        f"{source}/src/shell/web/dist.cmake"],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    if r.returncode != 0:
        raise Failure(f"dist.cmake failed:\n{r.stdout}")
    return open(os.path.join(out, "version.txt")).read().strip()


class Server:
    def __init__(self, binary, root, db, port=0):
        self.proc = subprocess.Popen(
            [binary, "--address", "127.0.0.1", "--port", str(port), "--db", db, "--threads", "2",
             "--web-root", root], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        deadline = time.monotonic() + 30
        self.port = None
        while time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            if line.startswith("maze-server listening on "):
                self.port = int(line.rsplit(":", 1)[1])
                return
        self.stop()
        raise Failure("maze-server did not start")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Browser:
    def __init__(self, chromium, profile):
        self.errlog = tempfile.TemporaryFile()
        to_r, to_w = map(runner.high_fd, os.pipe())
        from_r, from_w = map(runner.high_fd, os.pipe())
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", f"--user-data-dir={profile}", "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.proc = subprocess.Popen(
            ["bash", "-c", f'exec "$0" "$@" 3<&{to_r} 4>&{from_w}', chromium, *flags, "about:blank"],
            pass_fds=(to_r, from_w), start_new_session=True, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=self.errlog)
        os.close(to_r)
        os.close(from_w)
        self.fds = (to_w, from_r)
        self.cdp = runner.DevTools(to_w, from_r)

    def open(self, url, deadline):
        target = self.cdp.call("Target.createTarget", {"url": "about:blank"}, deadline=deadline)
        session = self.cdp.call("Target.attachToTarget",
                                {"targetId": target["targetId"], "flatten": True},
                                deadline=deadline)["sessionId"]
        nav = self.cdp.call("Page.navigate", {"url": url}, session, deadline)
        if nav.get("errorText"):
            raise Failure(f"could not open {url}: {nav['errorText']}")
        return target["targetId"], session

    def close(self, target, deadline):
        self.cdp.call("Target.closeTarget", {"targetId": target}, deadline=deadline)

    def eval(self, session, expression, deadline):
        r = self.cdp.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                               "awaitPromise": True}, session, deadline)
        if "exceptionDetails" in r:
            raise Failure(f"{expression}: {r['exceptionDetails'].get('text')} "
                          f"{r.get('result', {}).get('description', '')}")
        return r.get("result", {}).get("value")

    def wait_for(self, session, expression, deadline, what):
        value = None
        while time.monotonic() < deadline:
            try:
                value = self.eval(session, expression, deadline)
            except Failure:
                value = None  # the page is still loading
            if value:
                return value
            time.sleep(0.1)
        raise Failure(f"no {what} in time (last: {value!r})")

    def end(self):
        try:
            self.cdp.call("Browser.close", deadline=time.monotonic() + 5)
        except (TimeoutError, EOFError, RuntimeError, OSError):
            pass
        for fd in self.fds:
            os.close(fd)
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        runner.end_group(self.proc.pid)
        self.proc.wait()

    def said(self):
        self.errlog.seek(0)
        lines = [l for l in self.errlog.read().decode(errors="replace").splitlines() if "dbus" not in l]
        return "\n".join(lines[-20:])


RESULT = "(function(){var r=document.getElementById('result');return r&&['pass','fail'].indexOf(r.getAttribute('data-state'))>=0?[r.getAttribute('data-state'),r.textContent]:null;})()"
CONTROLLED = "navigator.serviceWorker.ready.then(function(){return !!navigator.serviceWorker.controller;})"
CACHES = "caches.keys()"
BUILD = "window.mazeBuild"


def played(b, session, deadline, when):
    state = b.wait_for(session, RESULT, deadline, f"scenario result {when}")
    if state[0] != "pass":
        raise Failure(f"the scenario failed {when}: {state[1]}")
    log(f"scenario passed {when}: {state[1]}")


def check(source, server_bin, icons, chromium, work, timeout):
    deadline = time.monotonic() + timeout
    db = os.path.join(work, "maze.db")
    bundle, root = os.path.join(work, "bundle"), os.path.join(work, "dist")
    make_bundle(source, bundle, "A")
    first = dist(source, bundle, root, icons)
    server = Server(server_bin, root, db)
    port = server.port
    url = f"http://127.0.0.1:{port}/play/"
    b = Browser(chromium, os.path.join(work, "profile"))
    try:
        target, session = b.open(url, deadline)
        played(b, session, deadline, "under the service's policy")
        b.wait_for(session, CONTROLLED, deadline, "worker in charge of the page")
        keys = b.eval(session, CACHES, deadline)
        if keys != [f"maze-bundle-{first}"]:
            raise Failure(f"caches after the first start: {keys}, not build {first}")
        manifest = b.eval(session, "fetch('manifest.webmanifest').then(function(r){return r.json();})", deadline)
        icons_ok = b.eval(session, "Promise.all(" + json.dumps([i["src"] for i in manifest["icons"]]) +
                          ".map(function(s){return fetch(s).then(function(r){return r.ok&&r.headers.get('content-type')==='image/png';});}))", deadline)
        if not all(icons_ok):
            raise Failure(f"an icon of the manifest is missing: {icons_ok}")

        # No network: the service is gone, and the page starts again from the cache.
        server.stop()
        offline = b.eval(session, f"fetch('http://127.0.0.1:{port}/information/maze/jp.xml').then(function(){{return false;}},function(){{return true;}})", deadline)
        if not offline:
            raise Failure("the service still answers")
        b.cdp.call("Page.reload", {"ignoreCache": False}, session, deadline)
        played(b, session, deadline, "with no service")

        # A new build: installed beside the old, in charge once the old page has closed.
        make_bundle(source, bundle, "B")
        second = dist(source, bundle, root, icons)
        if second == first:
            raise Failure("a changed file left the build's hash as it was")
        shutil.copyfile(os.path.join(root, "probe.js"), os.path.join(work, "probe-B.js"))
        server = Server(server_bin, root, db, port)
        b.eval(session, "navigator.serviceWorker.getRegistration().then(function(r){return r.update();}).then(function(){return true;})", deadline)
        b.close(target, deadline)
        time.sleep(0.5)
        target, session = b.open(url, deadline)
        b.wait_for(session, f"(function(){{return window.mazeBuild==='B'||(location.reload(),false);}})()", deadline, "page of the new build")
        played(b, session, deadline, "after the update")
        keys = b.wait_for(session, f"caches.keys().then(function(k){{return k.length===1&&k[0]==='maze-bundle-{second}'?k:null;}})", deadline, "old cache gone")
        log(f"build {first} replaced by {second}: caches {keys}")

        # A stale file beside a newer worker: the install is refused, build B stays.
        server.stop()
        make_bundle(source, bundle, "C")
        third = dist(source, bundle, root, icons)
        shutil.copyfile(os.path.join(work, "probe-B.js"), os.path.join(root, "probe.js"))
        server = Server(server_bin, root, db, port)
        refused = b.eval(session, "navigator.serviceWorker.getRegistration().then(function(r){return r.update().then(function(){var w=r.installing||r.waiting;if(!w)return 'no new worker';return new Promise(function(res){w.addEventListener('statechange',function(){if(w.state==='redundant')res(true);if(w.state==='installed')res('installed');});});},function(){return true;});})", deadline)
        if refused is not True:
            raise Failure(f"a mixed folder was taken: {refused}")
        keys = b.eval(session, CACHES, deadline)
        if keys != [f"maze-bundle-{second}"]:
            raise Failure(f"caches after a refused build {third}: {keys}")
        log(f"a folder of build {third} with a stale file was refused; build {second} stays")
        return True
    except Failure:
        said = b.said()
        if said:
            print("chromium said:", said, sep="\n")
        raise
    finally:
        b.end()
        server.stop()


def run_main(doc, check_fn, work_prefix, timeout, bundle, failures=(Failure,)):
    """The command line both served-folder tests share: builds the web preset (unless
    --no-build), runs `check_fn` in a temporary folder and turns its end into an exit code."""
    p = argparse.ArgumentParser(description=doc.splitlines()[0])
    p.add_argument("--source", required=True)
    p.add_argument("--server", required=True, help="the maze-server binary")
    p.add_argument("--icons", required=True, help="the maze-icons binary")
    p.add_argument("--timeout", type=int, default=timeout)
    p.add_argument("--no-build", action="store_true", help=f"use {bundle} as it is")
    args = p.parse_args()
    missing = [t for t in ("emcc", "chromium") if not shutil.which(t)]
    if missing:
        log(f"SKIPPED: {' and '.join(missing)} not installed (scripts/setup installs them)")
        return SKIP
    source = os.path.abspath(args.source)
    if not args.no_build and not runner.build(source, 900):
        return 1
    work = tempfile.mkdtemp(prefix=work_prefix)
    try:
        check_fn(source, args.server, args.icons, shutil.which("chromium"), work, args.timeout)
        log("PASS")
        return 0
    except (*failures, TimeoutError, EOFError, RuntimeError, OSError) as e:
        log(f"FAIL: {e}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    return run_main(__doc__, check, "maze-web-install-", 240, "the scenario bundle")


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The game's own page installed and then played with no network, in headless Chromium.

The game's bundle put together by the game's dist step (src/shell/web/dist.cmake), as ./run --web
serves it, under maze-server --web-root on 127.0.0.1 at a port the OS picks, at a phone's size
with touch. Loaded once with the service up; then with the service stopped the page starts from
the worker's cache, the title comes with no dialog on a day already started, the easiest maze is
played by swipes to its result, and its record is saved and still there after another reload;
on the next day (the page's clock a day on) the day start shows its connection dialog. With the
service back and a new build in the folder, the page of the old build keeps running it until it
closes; the next page is the new build's, its script and WebAssembly from one cache.
Exit 0 passed, 1 failed, 77 skipped (no emcc or chromium).
"""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_browser_test as runner  # noqa: E402
import run_game_test as game  # noqa: E402
import run_install_test as install  # noqa: E402

SKIP = 77
W, H, DPR = 390, 844, 3
DAY_MS = 86400000


def log(*parts):
    print("web_offline_game:", *parts, flush=True)


WASM = ("fetch('maze_web.wasm').then(function(r){return r.arrayBuffer();})"
        ".then(function(b){return b.byteLength;})")
CONTROLLED = "navigator.serviceWorker.ready.then(function(){return !!navigator.serviceWorker.controller;})"
# The private folder as the page keeps it in the origin's storage: its generation and its files'
# sizes and a digest of their bytes.
STORED = """new Promise(function(ok, no) {
  var r = indexedDB.open('maze');
  r.onerror = function() { no(r.error); };
  r.onsuccess = function() {
    var g = r.result.transaction('folders').objectStore('folders').get('private');
    g.onerror = function() { no(g.error); };
    g.onsuccess = function() {
      var v = g.result; r.result.close();
      if (!v) { ok(null); return; }
      var files = {};
      Object.keys(v.files).forEach(function(k) {
        var b = new Uint8Array(v.files[k]), h = 0;
        for (var i = 0; i < b.length; ++i) h = (h * 31 + b[i]) >>> 0;
        files[k] = [b.length, h];
      });
      ok({generation: v.generation, files: files});
    };
  };
})"""


def open_phone(b, url, deadline, day_on=False):
    """A new tab at the phone's size with touch; `day_on` sets its clock a day ahead."""
    target = b.cdp.call("Target.createTarget", {"url": "about:blank"}, deadline=deadline)
    session = b.cdp.call("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True},
                         deadline=deadline)["sessionId"]
    p = game.Page(b.cdp, session, deadline, DPR)
    p.size = (W, H)
    p.call("Emulation.setDeviceMetricsOverride", {"width": W, "height": H,
           "deviceScaleFactor": DPR, "mobile": True})
    p.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    p.call("Page.enable")
    if day_on:
        p.call("Page.addScriptToEvaluateOnNewDocument", {"source":
               f"(function(){{var now=Date.now.bind(Date);Date.now=function(){{return now()+{DAY_MS};}};}})()"})
    nav = p.call("Page.navigate", {"url": url})
    if nav.get("errorText"):
        raise install.Failure(f"could not open {url}: {nav['errorText']}")
    p.wait("the page's core", p.probe, 60)
    return target["targetId"], p


def play_easiest(p):
    p.enter_level(0)
    swipes = 0
    while p.probe()["scene"] == "game":
        q = game.at_rest(p)
        d = game.next_step(q["maze"], q["piece"][0], q["piece"][1])
        if d < 0 or q["scene"] != "game":
            break
        before = q["piece"][:2]
        p.swipe(d)
        swipes += 1
        if swipes > 400:
            raise install.Failure("no goal after 400 swipes")
        p.wait("the piece moved", lambda: (lambda r: r.get("piece") and (
            r["piece"][:2] != before or r["scene"] != "game"))(p.probe()), 10)
    p.scene("result", 15)
    return p.shown("resultMCT")["text"]


def check(source, server_bin, icons, chromium, work, timeout):
    deadline = time.monotonic() + timeout
    db = os.path.join(work, "maze.db")
    bundle, root = os.path.join(work, "bundle"), os.path.join(work, "dist")
    shutil.copytree(os.path.join(source, runner.BUNDLE), bundle,
                    ignore=shutil.ignore_patterns("CMakeFiles", "*.a", "*.cmake", "storage",
                                                  "platform"))
    first = install.dist(source, bundle, root, icons)
    # The tests' bundles beside the game's are no part of what is served (nor cached).
    stray = [n for n in os.listdir(root) if n.startswith(("maze_web_scenario", "maze_web_shots"))]
    if stray:
        raise install.Failure(f"the served folder holds test bundles: {stray}")
    server = install.Server(server_bin, root, db)
    port = server.port
    url = f"http://127.0.0.1:{port}/play/"
    b = install.Browser(chromium, os.path.join(work, "profile"))
    try:
        # Online once: the title (a first visit's welcome), the worker in charge, its one cache.
        target, p = open_phone(b, url, deadline)
        p.scene("title", 30)
        p.tap("menuBegin/btnClose")
        p.wait("the welcome closed", lambda: not p.control("menuBegin")["shown"])
        b.wait_for(p.session, CONTROLLED, deadline, "worker in charge of the page")
        b.wait_for(p.session, f"caches.keys().then(function(k){{return k.length===1&&"
                   f"k[0]==='maze-bundle-{first}';}})", deadline, f"the cache of build {first}")
        p.wait("the save durable", lambda: not p.probe()["saving"], 10)

        # No network: the page starts from the cache; today's start was made, so no dialog.
        server.stop()
        p.call("Page.reload")
        p.wait("the page's core from the cache", p.probe, 60)
        p.scene("title", 30)
        time.sleep(0.5)
        for dialog in ("menuErrorConnection", "menuBegin"):
            if p.control(dialog)["shown"]:
                raise install.Failure(f"{dialog} on the offline title of a day already started")
        before = b.eval(p.session, STORED, deadline)
        shown = play_easiest(p)
        log(f"played the easiest maze offline: {shown}")
        p.wait("the play saved", lambda: not p.probe()["saving"], 10)
        after = b.eval(p.session, STORED, deadline)
        if after["generation"] <= before["generation"] or after["files"] == before["files"]:
            raise install.Failure(f"the offline play stored nothing: {before} -> {after}")
        p.tap("btnHome")
        p.scene("title")
        p.call("Page.reload")
        p.wait("the page's core, reloaded offline", p.probe, 60)
        p.scene("title", 30)
        p.wait("the save durable", lambda: not p.probe()["saving"], 10)
        kept = b.eval(p.session, STORED, deadline)
        for name, value in after["files"].items():
            if name in ("UserInfo.rec", "playData.db") and kept["files"].get(name) != value:
                raise install.Failure(f"{name} after an offline reload: {kept['files'].get(name)},"
                                      f" saved {value}")
        log(f"the record kept: {sorted(kept['files'])}, generation {kept['generation']}")
        b.close(target, deadline)

        # The next day with no network: the day start shows its connection dialog.
        target, p = open_phone(b, url, deadline, day_on=True)
        p.scene("title", 30)
        p.shown("menuErrorConnection", 20)
        text = p.shown("menuErrorConnection/errorMSG")["text"]
        if not text:
            raise install.Failure("the connection dialog has no message")
        log(f"the next day's start offline: {text!r}")
        b.close(target, deadline)

        # A new build while a page of the old one is open: that page keeps its build; once it
        # has closed, the next page is the new build's, script and WebAssembly of one cache.
        server = install.Server(server_bin, root, db, port)
        target, p = open_phone(b, url, deadline)
        with open(os.path.join(bundle, "game.js"), "a", encoding="utf-8") as f:
            f.write("\nwindow.mazeBuild = 'B';\n")
        # The new build's WebAssembly differs too (a custom section, which changes no code).
        old_wasm = os.path.getsize(os.path.join(bundle, "maze_web.wasm"))
        name, data = b"mazeBuild", b"B"
        body = bytes([len(name)]) + name + data
        with open(os.path.join(bundle, "maze_web.wasm"), "ab") as f:
            f.write(b"\0" + bytes([len(body)]) + body)
        new_wasm = old_wasm + 2 + len(body)
        second = install.dist(source, bundle, root, icons)
        if second == first:
            raise install.Failure("a changed file left the build's hash as it was")
        server.stop()
        server = install.Server(server_bin, root, db, port)
        b.eval(p.session, "navigator.serviceWorker.getRegistration().then(function(r){"
               "return r.update();}).then(function(){return true;})", deadline)
        time.sleep(0.5)
        if b.eval(p.session, "window.mazeBuild || null", deadline) is not None:
            raise install.Failure("the open page ran the new build's script")
        p.call("Page.reload")
        p.wait("the page's core", p.probe, 60)
        if b.eval(p.session, "window.mazeBuild || null", deadline) is not None:
            raise install.Failure("a reload with the old build's page open took the new script")
        if b.eval(p.session, WASM, deadline) != old_wasm:
            raise install.Failure("the old build's page was given the new build's WebAssembly")
        b.close(target, deadline)
        time.sleep(0.5)
        target, p = open_phone(b, url, deadline)
        b.wait_for(p.session, "(function(){return window.mazeBuild==='B'||(location.reload(),false);})()",
                   deadline, "the page of the new build")
        p.wait("the new build's core", p.probe, 60)
        p.scene("title", 30)
        keys = b.wait_for(p.session, f"caches.keys().then(function(k){{return k.length===1&&"
                          f"k[0]==='maze-bundle-{second}'?k:null;}})", deadline, "old cache gone")
        if b.eval(p.session, WASM, deadline) != new_wasm:
            raise install.Failure("the new build's page was given the old build's WebAssembly")
        log(f"build {first} replaced by {second}: caches {keys}")
        return True
    except (install.Failure, AssertionError):
        said = b.said()
        if said:
            print("chromium said:", said, sep="\n")
        raise
    finally:
        b.end()
        server.stop()


def main():
    return install.run_main(__doc__, check, "maze-web-offline-", 300, "the game's bundle",
                            (install.Failure, AssertionError))


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Figures of the game's page in headless Chromium on loopback (not part of ./test).

- start-up: navigation to the wasm module fetched and ready (newer pages note it), to the first
  painted frame (the logo) and to the first painted title
  (which the logo's three-second timer holds back), over several fresh profiles;
- one frame's work (the page's animation-frame callback, timed in the page) during slides of
  level 3 (the expert level) and during a flick of the world ranking's list of 100 rows, at
  360 x 800 CSS px at 3x (a 1080 x 2400 canvas). The player's saved record is seeded before the
  measured page starts, as a record of a player with an account and level 3 open (written into
  the browser's stored folder through DevTools, in the record's own format); the stand-in
  service answers the ranking list;
- a still title: animation frames and timers fired over 10 s (the page counts them).

Usage: bench/web/web_bench.py [--source .] [--runs 5] [--still 10] [--compare OTHER_BUNDLE]
The bundle must be built (cmake --build --preset web). --compare runs the same benchmark on
another built bundle folder first (e.g. a copy of build/web/src/shell/web from an older build),
so both sets of figures come from one run on one machine.
"""

import argparse
import base64
import json
import os
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "../../tests/web"))
import run_browser_test as rbt  # noqa: E402
import run_game_test as game  # noqa: E402


def summary(xs):
    xs = sorted(xs)
    if not xs:
        return "no samples"
    p95 = xs[min(len(xs) - 1, int(len(xs) * 0.95))]
    return (f"median {statistics.median(xs):6.3f} ms  p95 {p95:6.3f} ms  max {xs[-1]:6.3f} ms  "
            f"({len(xs)} frames)")


RANK_ROWS = 100


class BenchService(game.Service):
    """The stand-in service of the game tests, with a long world ranking and the seeded
    player's name."""

    def do_POST(self):
        path = self.path.split("?")[0]
        if "/list/world/" in path or "/list/friend/" in path:
            rows = "".join(f"<row><num>{i}</num><user_id>{1000 + i}</user_id><name>player {i}"
                           f"</name><score>100</score><response>{60000 + 997 * i}</response>"
                           f"</row>" for i in range(1, RANK_ROWS + 1))
            body = game.envelope(data=rows)
        elif path == "/getname/":
            body = game.envelope(data="<name>bench</name>")
        else:
            return super().do_POST()
        n = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(min(n, 1 << 20))
        self.send_xml(body)


# Rewrites the saved record in the page's stored folder: a name, an account and level 3 open
# (positions 0, 1, 2 and 5 of the record's values, one typed value a line after two header
# lines). Resolves to the record's file name, or to why it could not.
SEED = """(async () => {
  const req = (r) => new Promise((ok, no) => { r.onsuccess = () => ok(r.result);
                                              r.onerror = () => no(r.error); });
  const db = await req(indexedDB.open('maze', 1));
  const v = await req(db.transaction('folders', 'readonly').objectStore('folders').get('private'));
  if (!v || !v.files) return 'no stored folder';
  const dec = new TextDecoder();
  const name = Object.keys(v.files).find(n => dec.decode(v.files[n]).startsWith('maze-record 1\\n'));
  if (!name) return 'no record in ' + Object.keys(v.files).join(',');
  const lines = dec.decode(v.files[name]).split('\\n');
  const values = {0: 't bench', 1: 't 100000001', 2: 't BENCH-SECRET', 5: 'i 1'};
  for (const pos in values) lines[2 + Number(pos)] = values[pos];
  v.files[name] = new TextEncoder().encode(lines.join('\\n'));
  v.generation += 1;
  await new Promise((ok, no) => {
    const tx = db.transaction('folders', 'readwrite', {durability: 'strict'});
    tx.objectStore('folders').put(v, 'private');
    tx.oncomplete = ok;
    tx.onerror = tx.onabort = () => no(tx.error);
  });
  db.close();
  return 'seeded ' + name;
})()"""


def shot(p, args, name):
    """The page as shown, into --shots DIR (to look at what was measured)."""
    if not args.shots:
        return
    os.makedirs(args.shots, exist_ok=True)
    data = p.call("Page.captureScreenshot", {"format": "png"})["data"]
    with open(os.path.join(args.shots, name + ".png"), "wb") as f:
        f.write(base64.b64decode(data))


def seed(cdp, url, deadline, w, h, dpr):
    """A fresh player's first start, then its record rewritten while no measured page runs."""
    p, tid = open_tab(cdp, url, deadline, w, h, dpr)
    p.scene("title", 30)
    said = None
    for _ in range(100):
        r = p.call("Runtime.evaluate", {"expression": SEED, "awaitPromise": True,
                                        "returnByValue": True})
        said = r.get("result", {}).get("value")
        if "exceptionDetails" in r:
            said = r["exceptionDetails"].get("exception", {}).get("description")
        if isinstance(said, str) and said.startswith("seeded"):
            break
        time.sleep(0.1)
    cdp.call("Target.closeTarget", {"targetId": tid}, deadline=deadline)
    if not (isinstance(said, str) and said.startswith("seeded")):
        raise AssertionError(f"the saved record could not be seeded: {json.dumps(said)}")


def open_tab(cdp, url, deadline, w, h, dpr, fresh=True):
    target = cdp.call("Target.createTarget", {"url": "about:blank"}, deadline=deadline)
    session = cdp.call("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True},
                       deadline=deadline)["sessionId"]
    p = game.Page(cdp, session, deadline, dpr)
    p.call("Emulation.setDeviceMetricsOverride", {"width": w, "height": h,
           "deviceScaleFactor": dpr, "mobile": True})
    p.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    if fresh:
        p.call("Storage.clearDataForOrigin", {"origin": "/".join(url.split("/", 3)[:3]),
                                              "storageTypes": "all"})
    p.call("Page.navigate", {"url": url})
    return p, target["targetId"]


def bench(args, folder=None):
    out = {}

    def play(cdp, url, timeout):
        deadline = time.monotonic() + timeout
        w, h, dpr = game.PHONES["1080x2400"]
        first, title, ready, fetched = [], [], [], []
        for _ in range(args.runs):
            p, tid = open_tab(cdp, url, deadline, w, h, dpr)
            p.wait("the first title", lambda: p.ev("window.mazePage && "
                   "mazePage.stats.firstTitlePaint"), 30)
            f, t, r, wasm = p.ev("[mazePage.stats.firstPaint, mazePage.stats.firstTitlePaint, "
                              "mazePage.stats.wasmReady || 0, (performance.getEntriesByType("
                              "'resource').find(e => e.name.endsWith('maze_web.wasm')) || "
                              "{responseEnd: 0}).responseEnd]")
            first.append(f)
            title.append(t)
            if r:
                ready.append(r)
            if wasm:
                fetched.append(wasm)
            cdp.call("Target.closeTarget", {"targetId": tid}, deadline=deadline)
        out["first"], out["title"], out["ready"], out["fetched"] = first, title, ready, fetched

        p, tid = open_tab(cdp, url, deadline, w, h, dpr)
        p.scene("title", 30)
        p.tap("menuBegin/btnClose")
        # A still title: what runs in 10 s.
        p.wait("a still title", lambda: (lambda q: not q["frameWanted"] and not q["timerArmed"])(
            p.probe()), 10)
        a = p.ev("[mazePage.stats.frames, mazePage.stats.timers]")
        time.sleep(args.still)
        b = p.ev("[mazePage.stats.frames, mazePage.stats.timers]")
        out["still"] = (b[0] - a[0], b[1] - a[1])

        cdp.call("Target.closeTarget", {"targetId": tid}, deadline=deadline)

        seed(cdp, url, deadline, w, h, dpr)
        p, tid = open_tab(cdp, url, deadline, w, h, dpr, fresh=False)
        p.scene("title", 30)
        if p.control("menuBegin") and p.control("menuBegin")["shown"]:
            p.tap("menuBegin/btnClose")

        # The world ranking's long list thrown by a finger, up and down.
        p.tap("btnRanking")
        p.scene("ranking")
        p.tap("btnWorld")
        p.scene("rankingWorld")
        p.wait("the list's rows", lambda: (p.probe() or {}).get("scene") == "rankingWorld" and
               not p.probe()["frameWanted"] and p.control("listBaseMC") and
               p.control("listBaseMC")["h"] > 2 * p.shown("listMaskMC")["h"], 15)
        mask = p.shown("listMaskMC")
        mx = (mask["x"] + mask["w"] / 2) / dpr
        top, bottom = mask["y"] / dpr, (mask["y"] + mask["h"]) / dpr
        flick = []
        for i in range(8):
            p.wait("the end of the press guard", lambda: not p.probe()["guarding"])
            p.ev("mazePage.stats.frameWork.length = 0")
            y0, y1 = (bottom - 20, top + 20) if i < 4 else (top + 20, bottom - 20)
            p.drag(mx, y0, mx, y1, steps=6, pause=0.016)
            p.wait("the list at rest", lambda: not p.probe()["frameWanted"], 15)
            flick += p.ev("mazePage.stats.frameWork")
            if i == 1:
                shot(p, args, "flick")
        out["flick"] = flick
        p.tap("btnReturn")
        p.scene("ranking")
        p.tap("btnHome")
        p.scene("title")

        # Slides along the path of level 3, the largest.
        p.enter_level(3)
        slide = []
        for _ in range(40):
            q = p.wait("the piece at rest", lambda: (lambda q: q if q.get("piece") and
                       q["piece"][2] == 0 else None)(p.probe()))
            d = game.next_step(q["maze"], q["piece"][0], q["piece"][1])
            if d < 0:
                break
            before = q["piece"][:2]
            p.ev("mazePage.stats.frameWork.length = 0")
            p.swipe(d)
            p.wait("the piece moved and stopped", lambda: (lambda q: q.get("piece") and
                   q["piece"][:2] != before and q["piece"][2] == 0)(p.probe()), 10)
            slide += p.ev("mazePage.stats.frameWork")
            if len(slide) and not args.shots_taken:
                args.shots_taken = True
                shot(p, args, "slide")
        out["slide"] = slide
        cdp.call("Target.closeTarget", {"targetId": tid}, deadline=deadline)
        return True

    BenchService.policy = game.content_policy(args.source)
    folder = folder or os.path.join(args.source, rbt.BUNDLE)
    if not rbt.run_page("chromium", folder, 600, play, BenchService):
        return 1
    for key, what in (("fetched", "wasm fetched"), ("ready", "wasm ready"),
                      ("first", "first painted frame")):
        print(f"{what:20} (navigation, ms): {summary(out[key])}".replace("frames)", "runs)"))
    print(f"first painted title  (navigation, ms): {summary(out['title'])}".replace("frames)",
          "runs)"))
    print(f"level-3 slide frame, 1080x2400 canvas: {summary(out['slide'])}")
    print(f"ranking flick frame ({RANK_ROWS} rows), 1080x2400: {summary(out['flick'])}")
    print(f"still title over {args.still} s: {out['still'][0]} animation frames, "
          f"{out['still'][1]} timers fired")
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--source", default=".")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--still", type=int, default=10)
    ap.add_argument("--shots", help="a folder for screenshots of the measured screens")
    ap.add_argument("--compare", help="another built bundle folder, measured first")
    args = ap.parse_args()
    args.source = os.path.abspath(args.source)
    args.shots_taken = False
    if args.compare:
        print(f"== {args.compare}")
        rc = bench(args, os.path.abspath(args.compare))
        if rc:
            return rc
        print(f"== {os.path.join(args.source, rbt.BUNDLE)}")
    return bench(args)


if __name__ == "__main__":
    sys.exit(main())

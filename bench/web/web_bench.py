#!/usr/bin/env python3
"""Figures of the game's page in headless Chromium on loopback (not part of ./test).

- start-up: navigation to the first painted frame (the logo) and to the first painted title
  (which the logo's three-second timer holds back), over several fresh profiles;
- one frame's work (the page's animation-frame callback, timed in the page) during slides of
  the third level (the fourth is locked for a fresh player) and during the settings panel thrown by a finger, at 360 x 800 CSS px at 3x
  (a 1080 x 2400 canvas);
- a still title: animation frames and timers fired over 10 s (the page counts them).

Usage: bench/web/web_bench.py [--source .] [--runs 5] [--still 10]
The bundle must be built (cmake --build --preset web).
"""

import argparse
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


def open_tab(cdp, url, deadline, w, h, dpr):
    target = cdp.call("Target.createTarget", {"url": "about:blank"}, deadline=deadline)
    session = cdp.call("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True},
                       deadline=deadline)["sessionId"]
    p = game.Page(cdp, session, deadline, dpr)
    p.call("Emulation.setDeviceMetricsOverride", {"width": w, "height": h,
           "deviceScaleFactor": dpr, "mobile": True})
    p.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    p.call("Storage.clearDataForOrigin", {"origin": "/".join(url.split("/", 3)[:3]),
                                          "storageTypes": "all"})
    p.call("Page.navigate", {"url": url})
    return p, target["targetId"]


def bench(args):
    out = {}

    def play(cdp, url, timeout):
        deadline = time.monotonic() + timeout
        w, h, dpr = game.PHONES["1080x2400"]
        first, title = [], []
        for _ in range(args.runs):
            p, tid = open_tab(cdp, url, deadline, w, h, dpr)
            p.wait("the first title", lambda: p.ev("window.mazePage && "
                   "mazePage.stats.firstTitlePaint"), 30)
            f, t = p.ev("[mazePage.stats.firstPaint, mazePage.stats.firstTitlePaint]")
            first.append(f)
            title.append(t)
            cdp.call("Target.closeTarget", {"targetId": tid}, deadline=deadline)
        out["first"], out["title"] = first, title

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

        # The settings panel thrown by a finger, up and down.
        p.tap("btnSetting")
        p.scene("setting")
        mask = p.shown("listMaskMC")
        mx = (mask["x"] + mask["w"] / 2) / dpr
        top, bottom = mask["y"] / dpr, (mask["y"] + mask["h"]) / dpr
        flick = []
        for i in range(6):
            p.wait("the end of the press guard", lambda: not p.probe()["guarding"])
            p.ev("mazePage.stats.frameWork.length = 0")
            y0, y1 = (bottom - 20, top + 20) if i % 2 == 0 else (top + 20, bottom - 20)
            p.drag(mx, y0, mx, y0 + (y1 - y0) * 0.4, steps=6, pause=0.016)
            p.wait("the list at rest", lambda: not p.probe()["frameWanted"], 10)
            flick += p.ev("mazePage.stats.frameWork")
        out["flick"] = flick
        p.tap("btnHome")
        p.scene("title")

        # Slides along the path of the largest level a fresh player has open (the fourth opens
        # only after days of play).
        p.tap("btnStart")
        p.scene("select")
        p.tap("btn2")
        p.scene("count")
        if p.control("helpWindow") and p.control("helpWindow")["shown"]:
            p.tap("helpWindow/btn0")
        p.scene("game", 15)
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
        out["slide"] = slide
        cdp.call("Target.closeTarget", {"targetId": tid}, deadline=deadline)
        return True

    game.Service.policy = game.content_policy(args.source)
    folder = os.path.join(args.source, rbt.BUNDLE)
    if not rbt.run_page("chromium", folder, 600, play, game.Service):
        return 1
    print(f"first painted frame  (navigation, ms): {summary(out['first'])}".replace("frames)",
          "runs)"))
    print(f"first painted title  (navigation, ms): {summary(out['title'])}".replace("frames)",
          "runs)"))
    print(f"level-2 slide frame, 1080x2400 canvas: {summary(out['slide'])}")
    print(f"settings flick frame, 1080x2400:       {summary(out['flick'])}")
    print(f"still title over {args.still} s: {out['still'][0]} animation frames, "
          f"{out['still'][1]} timers fired")
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--source", default=".")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--still", type=int, default=10)
    args = ap.parse_args()
    args.source = os.path.abspath(args.source)
    return bench(args)


if __name__ == "__main__":
    sys.exit(main())

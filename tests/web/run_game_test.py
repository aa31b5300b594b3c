#!/usr/bin/env python3
"""Plays the game's own page (build/web/src/shell/web/index.html) by touch in headless Chromium.

At each emulated phone (a CSS size and device pixel ratio, touch on) the page goes from the
logo to the result: the title, the how-to pages (and Escape as the back key), a second finger
that presses nothing, the settings (a list thrown by a finger goes on moving after it lifts; a
wall style chosen), a reload, the level select, the easiest maze by touch swipes to the result
(the pause menu by the browser's back; the wall style chosen before the reload on the maze; mid-
play a cancelled swipe and press, a second finger, the phone turned and back, the page hidden),
the result's time and mark, its name field following the phone's turns, a still title that asks for no frame and arms no timer, and the back
gesture there leaving the next back to the browser. The page's service requests are answered
here, and its files carry maze-server's content policy.
Exit 0 passed, 1 failed, 77 skipped (no emcc or chromium).
"""

import argparse
import collections
import http.server
import json
import math
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_browser_test as rbt  # noqa: E402

PHONES = {"390x844@3": (390, 844, 3), "1080x2400": (360, 800, 3)}


def envelope(result="true", data="", extra=""):
    return ('<?xml version="1.0" encoding="UTF-8"?><response><result>' + result +
            "</result><error_msg></error_msg><data>" + data + "</data>" + extra + "</response>")


def content_policy(source):
    """The policy maze-server sends with the browser build's files, read from its source."""
    with open(os.path.join(source, "server/http/static_files.h"), encoding="utf-8") as f:
        m = re.search(r"kContentSecurityPolicy =\s*((?:\s*\"[^\"]*\")+);", f.read())
    return "".join(re.findall(r'"([^"]*)"', m.group(1))) if m else None


class Service(rbt.Handler):
    """The game's service as far as these flows reach (no friends, no news), and its files with
    the content policy maze-server gives them."""
    policy = None

    def end_headers(self):
        if self.policy:
            self.send_header("Content-Security-Policy", self.policy)
        super().end_headers()

    def do_POST(self):
        n = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(min(n, 1 << 20))
        path = self.path.split("?")[0]
        if path == "/badge/ios/":
            body = envelope(extra="<badge>0</badge>")
        elif path == "/friend/list/":
            body = envelope()
        else:
            body = envelope("false")
        self.send_xml(body)

    def send_xml(self, body):
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Page:
    def __init__(self, cdp, session, deadline, dpr):
        self.cdp, self.session, self.deadline, self.dpr = cdp, session, deadline, dpr
        self.touch_id = 0

    def enter_level(self, level):
        """From the title: the level select, `level`, past the help window to its maze."""
        self.tap("btnStart")
        self.scene("select")
        self.tap(f"btn{level}")
        self.scene("count")
        if self.control("helpWindow") and self.control("helpWindow")["shown"]:
            self.tap("helpWindow/btn0")
        self.scene("game", 15)

    def call(self, method, params=None):
        return self.cdp.call(method, params or {}, self.session, self.deadline)

    def ev(self, expr):
        r = self.call("Runtime.evaluate", {"expression": expr, "returnByValue": True})
        if "exceptionDetails" in r:
            raise AssertionError(f"{expr}: {r['exceptionDetails'].get('text')}")
        return r.get("result", {}).get("value")

    def probe(self):
        return self.ev("window.mazePage && mazePage.probe()")

    def control(self, path):
        return self.ev(f"mazePage.control({json.dumps(path)})")

    def wait(self, what, cond, limit=20):
        end = min(self.deadline, time.monotonic() + limit)
        last = None
        while time.monotonic() < end:
            last = cond()
            if last:
                return last
            time.sleep(0.05)
        raise AssertionError(f"no {what} within {limit} s (page: {self.probe()})")

    def scene(self, name, limit=20):
        self.wait(f"scene {name!r}", lambda: (self.probe() or {}).get("scene") == name, limit)

    def shown(self, path, limit=20):
        return self.wait(f"{path} shown", lambda: (lambda c: c if c and c["shown"] else None)(
            self.control(path)), limit)

    def touches(self, kind, pts):
        self.call("Input.dispatchTouchEvent", {"type": kind, "touchPoints": pts})

    def together(self, events):
        """Touch events sent at once, their answers read after: the browser takes them back to
        back, with no pause of this side between them."""
        ids = []
        for kind, pts in events:
            self.cdp.next_id += 1
            ids.append(self.cdp.next_id)
            msg = {"id": ids[-1], "method": "Input.dispatchTouchEvent", "sessionId": self.session,
                   "params": {"type": kind, "touchPoints": pts}}
            data = json.dumps(msg).encode() + b"\0"
            while data:
                data = data[os.write(self.cdp.out, data):]
        left = set(ids)
        while left:
            m = self.cdp.read(self.deadline)
            if m.get("id") in left:
                if "error" in m:
                    raise AssertionError(f"Input.dispatchTouchEvent: {m['error']}")
                left.discard(m["id"])
            else:
                self.cdp.events.append(m)

    def point(self, x, y, tid=0):
        return {"x": x, "y": y, "id": tid, "radiusX": 1, "radiusY": 1, "force": 1}

    def centre(self, path):
        c = self.shown(path)
        return (c["x"] + c["w"] / 2) / self.dpr, (c["y"] + c["h"] / 2) / self.dpr

    def tap(self, path):
        """A finger's tap once the screen is shown long enough to take one."""
        x, y = self.centre(path)
        self.wait("the end of the press guard", lambda: not self.probe()["guarding"])
        self.touches("touchStart", [self.point(x, y)])
        self.touches("touchEnd", [])

    def drag(self, x0, y0, x1, y1, steps=8, pause=0.01):
        """A finger from (x0, y0) to (x1, y1) in `steps` moves about `pause` s apart, lifted
        with its last move, as a finger lifts still moving."""
        self.touches("touchStart", [self.point(x0, y0)])
        for i in range(1, steps):
            time.sleep(pause)
            f = i / steps
            self.touches("touchMove", [self.point(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f)])
        time.sleep(pause)
        self.together([("touchMove", [self.point(x1, y1)]), ("touchEnd", [])])

    def swipe(self, direction):
        """A swipe across half the stage's width from its centre: 0 up, 1 right, 2 down, 3 left."""
        scale, ox, oy = self.probe()["letterbox"]
        cx, cy = (ox + 240 * scale) / self.dpr, (oy + 400 * scale) / self.dpr
        d = 240 * scale / self.dpr
        dx, dy = [(0, -d), (d, 0), (0, d), (-d, 0)][direction]
        self.drag(cx, cy, cx + dx, cy + dy, steps=4, pause=0.016)

    def back(self):
        """The browser's back, as the phone's back gesture."""
        h = self.call("Page.getNavigationHistory")
        i = h["currentIndex"]
        if i == 0:
            raise AssertionError("no history entry to go back from")
        self.call("Page.navigateToHistoryEntry", {"entryId": h["entries"][i - 1]["id"]})

    def key(self, key, code):
        for t in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", {"type": t, "key": key, "code": code,
                                                 "windowsVirtualKeyCode": 27})


def next_step(maze, px, py):
    """The direction from (px, py) one cell nearer the exit, by breadth-first search from it."""
    rows, cols = len(maze), len(maze[0])
    ex, ey = cols - 1, rows - 2
    dist = {(ex, ey): 0}
    q = collections.deque([(ex, ey)])
    while q:
        x, y = q.popleft()
        for nx, ny in ((x, y - 1), (x + 1, y), (x, y + 1), (x - 1, y)):
            if 0 <= nx < cols and 0 <= ny < rows and maze[ny][nx] == "0" and (nx, ny) not in dist:
                dist[(nx, ny)] = dist[(x, y)] + 1
                q.append((nx, ny))
    here = dist.get((px, py))
    if here is None or here == 0:
        return -1
    for d, (nx, ny) in enumerate(((px, py - 1), (px + 1, py), (px, py + 1), (px - 1, py))):
        if dist.get((nx, ny)) == here - 1:
            return d
    return -1


DIRECTIONS = [(0, -1), (1, 0), (0, 1), (-1, 0)]  # up, right, down, left


def fit(width, height):
    """The stage's letterbox in a canvas of width x height device pixels: the rule the core uses
    (its offsets rounded half away from zero)."""
    scale = min(width / 480, height / 800)
    return [scale, math.floor((width - 480 * scale) / 2 + 0.5),
            math.floor((height - 800 * scale) / 2 + 0.5)]


def turn(p, landscape):
    """The phone turned: its CSS size swapped, and the screen's orientation with it."""
    w, h = p.size if not landscape else p.size[::-1]
    p.call("Emulation.setDeviceMetricsOverride", {
        "width": w, "height": h, "deviceScaleFactor": p.dpr, "mobile": True,
        "screenOrientation": {"type": "landscapePrimary" if landscape else "portraitPrimary",
                              "angle": 90 if landscape else 0}})
    want = [round(w * p.dpr), round(h * p.dpr)]
    p.wait("the canvas resized", lambda: p.ev(
        "(function(c){return [c.width, c.height]})(document.getElementById('stage'))") == want)
    lb = p.wait("the letterbox following the canvas", lambda: (lambda q: q["letterbox"] if all(
        abs(a - b) < 2e-3 for a, b in zip(q["letterbox"], fit(*want))) else None)(p.probe()))
    return lb


def at_rest(p):
    return p.wait("the piece at rest", lambda: (lambda q: q if q.get("piece") and
                  q["piece"][2] == 0 else None)(p.probe()))


def moved_along(p, before, d):
    """Waits for the piece to come to rest away from `before`; fails unless it went way `d`."""
    q = p.wait("the piece moved", lambda: (lambda q: q if q.get("piece") and q["piece"][2] == 0
               and q["piece"][:2] != before else None)(p.probe()), 10)
    dx, dy = q["piece"][0] - before[0], q["piece"][1] - before[1]
    ux, uy = DIRECTIONS[d]
    assert dx * uy == dy * ux and dx * ux + dy * uy > 0, (
        f"the piece went from {before} to {q['piece'][:2]}, not {['up', 'right', 'down', 'left'][d]}")
    return q


def stage_centre(p):
    scale, ox, oy = p.probe()["letterbox"]
    return (ox + 240 * scale) / p.dpr, (oy + 400 * scale) / p.dpr, 240 * scale / p.dpr


def interruptions(p, name):
    """What a phone does to a play under way: a touch the system takes back, a second finger,
    a turn of the phone, the page hidden."""
    # A swipe the system cancels half way (a call, the browser's own gesture) moves nothing, and
    # a press it cancels taps nothing and leaves no button pushed in.
    q = at_rest(p)
    d = next_step(q["maze"], q["piece"][0], q["piece"][1])
    cx, cy, dist = stage_centre(p)
    ux, uy = DIRECTIONS[d]
    p.touches("touchStart", [p.point(cx, cy)])
    for f in (0.3, 0.6, 1.0):
        time.sleep(0.016)
        p.touches("touchMove", [p.point(cx + ux * dist * f, cy + uy * dist * f)])
    p.touches("touchCancel", [])
    bx, by = p.centre("btnStopGame")
    p.wait("the end of the press guard", lambda: not p.probe()["guarding"])
    p.touches("touchStart", [p.point(bx, by)])
    assert p.probe()["pressed"], "the pause button under the finger is not drawn pushed in"
    p.touches("touchCancel", [])
    time.sleep(0.4)
    after = p.probe()
    assert after["piece"] == q["piece"], f"a cancelled swipe moved the piece: {after['piece']}"
    assert not after["pressed"], "a button stays pushed in after its touch was cancelled"
    assert not p.control("menuMC")["shown"], "a cancelled press on the pause button paused"

    # A second finger that comes down and moves the other way during a swipe is ignored: the
    # piece goes the first finger's way.
    q = at_rest(p)
    d = next_step(q["maze"], q["piece"][0], q["piece"][1])
    ux, uy = DIRECTIONS[d]
    first = lambda f: p.point(cx + ux * dist * f, cy + uy * dist * f, 1)
    other = lambda f: p.point(cx - ux * dist * f + 30, cy - uy * dist * f + 30, 2)
    p.touches("touchStart", [first(0)])
    p.touches("touchStart", [first(0), other(0)])
    for f in (0.25, 0.5, 0.75):
        time.sleep(0.016)
        p.touches("touchMove", [first(f), other(f)])
    p.together([("touchMove", [first(1), other(1)]), ("touchEnd", [])])
    moved_along(p, q["piece"][:2], d)

    # Turned with a finger resting on the maze: where it came down and where it lifts are in two
    # different fits of the stage, and no swipe comes of a finger that did not move.
    q = at_rest(p)
    cx, cy, _ = stage_centre(p)
    p.touches("touchStart", [p.point(cx, cy)])
    turn(p, True)
    p.touches("touchEnd", [])
    time.sleep(0.4)
    assert p.probe()["piece"] == q["piece"], (
        f"a finger that did not move swiped across a turn: {q['piece']} -> {p.probe()['piece']}")
    turn(p, False)

    # The phone turned mid-play: the letterbox follows the canvas and a swipe still goes the way
    # the finger went; turned back, the same.
    for landscape in (True, False):
        lb = turn(p, landscape)
        q = at_rest(p)
        d = next_step(q["maze"], q["piece"][0], q["piece"][1])
        if d < 0:
            break
        p.swipe(d)
        moved_along(p, q["piece"][:2], d)
        rbt.log(f"{name}: {'landscape' if landscape else 'portrait'} letterbox {lb}, swiped")

    # The page hidden (another app, the phone locked) pauses the play, as leaving the app does;
    # shown again, the pause menu waits for the player.
    hide(p, True)
    p.shown("menuMC", 5)
    hide(p, False)
    time.sleep(0.3)
    assert p.control("menuMC")["shown"], "the pause menu went when the page came back"
    p.tap("menuMC/btnContinue")
    p.wait("the pause menu closed", lambda: not p.control("menuMC")["shown"])


def hide(p, hidden):
    """Another tab brought to the front, which hides the page as another app would; closed again,
    the page is in front once more."""
    if hidden:
        p.cover = p.cdp.call("Target.createTarget", {"url": "about:blank"},
                             deadline=p.deadline)["targetId"]
        p.cdp.call("Target.activateTarget", {"targetId": p.cover}, deadline=p.deadline)
    else:
        p.cdp.call("Target.closeTarget", {"targetId": p.cover}, deadline=p.deadline)
        p.cdp.call("Target.activateTarget", {"targetId": p.target}, deadline=p.deadline)
    want = "hidden" if hidden else "visible"
    p.wait(f"the page {want}", lambda: p.ev("document.visibilityState") == want, 10)


def fields_follow(p, name):
    """The name field on the result's entry dialog stands over its control, and follows it when
    the phone turns."""
    p.tap("btnJoinRank")
    for landscape in (False, True, False):
        turn(p, landscape)
        c = p.shown("menuEntry/nameMC")
        box = p.wait("the name field", lambda: p.ev(
            "(function(e){if(!e)return null;var r=e.getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height]})(document.querySelector('#fields input'))"))
        want = [c["x"] / p.dpr, c["y"] / p.dpr, c["w"] / p.dpr, c["h"] / p.dpr]
        assert all(abs(a - b) <= 1.5 for a, b in zip(box, want)), (
            f"the name field at {box}, its control at {want} ({'landscape' if landscape else 'portrait'})")
    p.tap("menuEntry/btnClose")
    p.wait("the entry dialog closed", lambda: not p.control("menuEntry")["shown"])
    rbt.log(f"{name}: the name field followed the turns")


def flows(p, name):
    # The logo first, then the title on its own.
    first = p.wait("the page's core", p.probe)
    assert first["scene"] in ("", "title"), f"starts on {first['scene']!r}"
    p.scene("title", 20)
    p.tap("menuBegin/btnClose")
    p.wait("the welcome notice closed", lambda: not p.control("menuBegin")["shown"])

    # How-to: its pages forward, then Escape as the back key takes the player to the title.
    p.tap("btnHowto")
    p.scene("howto")
    page0 = p.control("pageMC")["text"]
    p.tap("btnNext")
    p.wait("the next how-to page", lambda: p.control("pageMC")["text"] != page0)
    p.key("Escape", "Escape")
    p.scene("title")

    # A second finger is ignored while the first is down: it presses nothing.
    x, y = p.centre("btnStart")
    p.wait("the end of the press guard", lambda: not p.probe()["guarding"])
    p.touches("touchStart", [p.point(20, 20, 1)])
    p.touches("touchStart", [p.point(20, 20, 1), p.point(x, y, 2)])
    p.touches("touchEnd", [p.point(20, 20, 1)])
    p.touches("touchEnd", [])
    time.sleep(0.3)
    assert p.probe()["scene"] == "title", "a second finger pressed a button"

    # Settings: a list thrown by a finger keeps moving after the finger lifts.
    p.tap("btnSetting")
    p.scene("setting")
    mask = p.shown("listMaskMC")
    p.wait("the end of the press guard", lambda: not p.probe()["guarding"])
    mx = (mask["x"] + mask["w"] / 2) / p.dpr
    top, bottom = mask["y"] / p.dpr, (mask["y"] + mask["h"]) / p.dpr
    y0 = p.control("listBaseMC")["y"]
    p.drag(mx, bottom - 20, mx, bottom - 20 - (bottom - top) * 0.3, steps=6, pause=0.016)
    lifted = p.control("listBaseMC")["y"]
    time.sleep(0.25)
    later = p.control("listBaseMC")["y"]
    assert later < lifted < y0 or later < lifted <= y0, (
        f"the thrown list stood still after the finger lifted ({y0} -> {lifted} -> {later})")
    p.wait("the list at rest, asking for no frame",
           lambda: (lambda q: not q["frameWanted"])(p.probe()), 10)
    # Thrown, it comes to rest beyond where the finger left it (which is where a drag ends).
    rest = p.control("listBaseMC")["y"]
    dragged = (bottom - top) * 0.3 * p.dpr
    rbt.log(f"{name}: list at {y0:.0f}, finger left it at {y0 - dragged:.0f}, at rest {rest:.0f}")
    assert rest < y0 - dragged - 10, "the list was not thrown beyond the finger's drag"
    # A wall style other than the one in use, in the panel's window now.
    choice = None
    for i in range(5):
        c = p.control(f"btnC{i}")
        if c["shown"] and c["y"] >= mask["y"] and c["y"] + c["h"] <= mask["y"] + mask["h"]:
            choice = i
    assert choice is not None, "no wall style button in the panel's window"
    p.tap(f"btnC{choice}")
    p.wait("the style marked in use", lambda: p.control(f"btnCT{choice}")["shown"])
    p.tap("btnHome")
    p.scene("title")

    # Saved in the browser: the page reloaded comes back to it (no welcome on a second visit).
    p.wait("the save durable", lambda: not p.probe()["saving"], 10)
    p.call("Page.reload")
    p.wait("the reloaded page's core", p.probe, 30)
    p.scene("title", 20)
    assert not p.control("menuBegin")["shown"], "the welcome notice showed again after a reload"

    # The level select, the easiest level, past the help window to the maze.
    p.enter_level(0)
    assert p.control("mazeBase/b0_0")["state"] == choice + 1, (
        "the maze after the reload is not in the wall style chosen before it")

    # The browser's back opens the pause menu; its button plays on.
    p.wait("the end of the press guard", lambda: not p.probe()["guarding"])
    p.back()
    p.shown("menuMC")
    p.tap("menuMC/btnContinue")
    p.wait("the pause menu closed", lambda: not p.control("menuMC")["shown"])

    interruptions(p, name)

    # The maze by touch swipes along its one path.
    swipes = 0
    while True:
        q = p.wait("the piece at rest", lambda: (lambda q: q if q.get("piece") and
                   q["piece"][2] == 0 else None)(p.probe()))
        if p.control("goalMsgMC") and p.control("goalMsgMC")["shown"]:
            break
        d = next_step(q["maze"], q["piece"][0], q["piece"][1])
        if d < 0:
            p.shown("goalMsgMC", 5)
            break
        before = q["piece"][:2]
        p.swipe(d)
        swipes += 1
        assert swipes < 400, "no goal after 400 swipes"
        p.wait("the piece moved", lambda: (lambda q: q.get("piece") and (q["piece"][:2] != before
               or q["scene"] != "game"))(p.probe()), 10)
    p.scene("result", 15)
    shown = p.shown("resultMCT")["text"]
    assert re.fullmatch(r"\d\d'\d\d\"\d\d", shown), f"result time {shown!r}"
    mark = p.shown("totalMark")["state"]
    assert 1 <= mark <= 3, f"mark state {mark}"
    rbt.log(f"{name}: goal in {swipes} swipes, {shown}, mark {mark}")
    fields_follow(p, name)

    # Back on the title, nothing moves: no frame asked for and no timer armed.
    p.tap("btnSelect")
    p.scene("select")
    p.tap("btnHome")
    p.scene("title")
    p.wait("a still title", lambda: (lambda q: not q["frameWanted"] and not q["timerArmed"])(
        p.probe()), 10)
    before = p.ev("[mazePage.stats.frames, mazePage.stats.timers]")
    time.sleep(1.0)
    after = p.ev("[mazePage.stats.frames, mazePage.stats.timers]")
    assert before == after, f"a still title ran frames or timers: {before} -> {after}"

    # The back gesture on the title keeps the title and leaves the page's own entry popped: the
    # next back leaves the game, as from a phone's first screen.
    p.back()
    time.sleep(0.3)
    assert p.probe()["scene"] == "title", "the back gesture left the title"
    h = p.call("Page.getNavigationHistory")
    here, earlier = h["entries"][h["currentIndex"]], h["entries"][h["currentIndex"] - 1]
    assert here["url"].startswith(p.ev("location.origin")) and \
        not earlier["url"].startswith(p.ev("location.origin")), \
        "the page pushed its entry again on the title: the next back would not leave it " + \
        str([(e["url"][-12:], e["title"]) for e in h["entries"]]) + f" at {h['currentIndex']}"


def play_phones(phones):
    def play(cdp, url, timeout):
        deadline = time.monotonic() + timeout
        for name in phones:
            w, h, dpr = PHONES[name]
            target = cdp.call("Target.createTarget", {"url": "about:blank"}, deadline=deadline)
            session = cdp.call("Target.attachToTarget", {"targetId": target["targetId"],
                               "flatten": True}, deadline=deadline)["sessionId"]
            p = Page(cdp, session, deadline, dpr)
            p.size, p.target = (w, h), target["targetId"]
            p.call("Emulation.setDeviceMetricsOverride", {"width": w, "height": h,
                   "deviceScaleFactor": dpr, "mobile": True})
            p.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
            p.call("Page.enable")
            # A first visit at every phone: nothing kept from the one before in this browser.
            origin = url.split("/", 3)
            p.call("Storage.clearDataForOrigin", {"origin": "/".join(origin[:3]),
                                                  "storageTypes": "all"})
            nav = p.call("Page.navigate", {"url": url})
            if nav.get("errorText"):
                raise AssertionError(f"could not open {url}: {nav['errorText']}")
            p.wait("the page's core", p.probe, 30)
            canvas = p.wait("the canvas sized", lambda: p.ev(
                "(function(c){return c && c.width > 1 ? [c.width, c.height] : null})"
                "(document.getElementById('stage'))"))
            assert canvas == [round(w * dpr), round(h * dpr)], f"canvas {canvas} at {name}"
            flows(p, name)
            cdp.call("Target.closeTarget", {"targetId": target["targetId"]}, deadline=deadline)
            rbt.log(f"PASS {name}")
        return True
    return play


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--source", required=True)
    ap.add_argument("--timeout", type=int, default=240)
    ap.add_argument("--build-timeout", type=int, default=900)
    ap.add_argument("--no-build", action="store_true")
    ap.add_argument("--phone", action="append", choices=sorted(PHONES))
    ap.add_argument("--folder", help="serve this folder (build/web/dist, say) instead of the bundle's"
                    " (implies --no-build)")
    args = ap.parse_args()
    missing = [t for t in ("emcc", "chromium") if not shutil.which(t)]
    if missing:
        rbt.log(f"SKIPPED: {' and '.join(missing)} not installed (scripts/setup installs them)")
        return rbt.SKIP
    source = os.path.abspath(args.source)
    if not args.no_build and not args.folder and not rbt.build(source, args.build_timeout):
        return 1
    folder = os.path.abspath(args.folder) if args.folder else os.path.join(source, rbt.BUNDLE)
    if not os.path.exists(os.path.join(folder, "maze_web.wasm")):
        rbt.log(f"FAIL: no game bundle in {folder}")
        return 1
    Service.policy = content_policy(source)
    if not Service.policy:
        rbt.log("FAIL: no content policy found in server/http/static_files.h")
        return 1
    ok = rbt.run_page(shutil.which("chromium"), folder, args.timeout,
                      play_phones(args.phone or list(PHONES)), Service)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

// The page side of the game (game_main.cpp): the canvas at the viewport's size in device pixels,
// animation frames and one timer only when the core asks for them, the first finger's pointer
// events, the keys, the back gesture through the History API, and fetch for the service.
(function () {
  'use strict';
  var canvas = document.getElementById('stage');
  var ready = false;
  var frameId = 0;     // the animation frame asked for, 0 for none
  var timerId = 0;     // the one timer, 0 for none
  var fingerId = null; // the pointer the game follows; others are ignored until it ends
  // An entry of our own lies on top of the page's in the history; after a reload on it, still.
  var guarded = !!(history.state && history.state.maze === 'in');
  var requests = {};   // fetches under way by request id: their AbortController and deadline
  var kDeadlineMs = 30000, kMaxReplyBytes = 4 << 20;

  // What the page counts for its tests and benchmarks: animation frames run, timers fired, the
  // wasm module ready, the first painted frame and title (ms since navigation), and the last
  // frames' work in ms.
  var kFrameLog = 600;
  var stats = { frames: 0, timers: 0, wasmReady: 0, firstPaint: 0, firstTitlePaint: 0,
                frameWork: [] };

  function size() {
    var dpr = window.devicePixelRatio || 1;
    var w = window.innerWidth, h = window.innerHeight;
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    var fields = document.getElementById('fields');
    fields.style.width = w + 'px';
    fields.style.height = h + 'px';
    canvas.width = Math.max(1, Math.round(w * dpr));
    canvas.height = Math.max(1, Math.round(h * dpr));
    return [canvas.width, canvas.height, canvas.width / Math.max(1, w)];
  }

  function onFrame() {
    frameId = 0;
    stats.frames++;
    var t0 = performance.now();
    Module._maze_web_frame();
    stats.frameWork.push(performance.now() - t0);
    if (stats.frameWork.length > kFrameLog) stats.frameWork.shift();
  }

  function onTimer() {
    timerId = 0;
    stats.timers++;
    Module._maze_web_time_due();
  }

  var page = {
    wantFrame: function () {
      if (!frameId) frameId = requestAnimationFrame(onFrame);
    },
    // `ms` from now, or below 0 for no timer.
    wakeIn: function (ms) {
      if (timerId) clearTimeout(timerId);
      timerId = ms < 0 ? 0 : setTimeout(onTimer, Math.max(0, Math.ceil(ms)));
    },
    // After each paint: the first one that shows the title is marked for the start-up benchmark.
    painted: function () {
      if (stats.firstTitlePaint || !ready) return;
      var p = page.probe();  // null until the core has started
      if (p && !stats.firstPaint) {
        stats.firstPaint = performance.now();
        performance.mark('maze-first-paint');
      }
      if (p && p.scene === 'title') {
        stats.firstTitlePaint = performance.now();
        performance.mark('maze-first-title-paint');
      }
    },
    open: function (url) {
      window.open(url, '_blank', 'noopener,noreferrer');
    },
    post: function (id, url, body) {
      var abort = new AbortController();
      var r = { abort: abort, deadline: setTimeout(function () { abort.abort(); }, kDeadlineMs) };
      requests[id] = r;
      fetch(url, {
        method: 'POST', body: body, signal: abort.signal, credentials: 'omit', cache: 'no-store',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' }
      }).then(function (res) {
        var len = Number(res.headers.get('Content-Length'));
        if (len > kMaxReplyBytes) throw new Error('reply too long');
        return res.text().then(function (t) { return [res.status, t]; });
      }).then(function (st) {
        done(id, 1, st[0], st[1]);
      }, function (e) {
        done(id, 0, 0, String(e && e.message || e));
      });
    },
    abort: function (id) {
      var r = requests[id];
      if (!r) return;
      delete requests[id];
      clearTimeout(r.deadline);
      r.abort.abort();
    },
    probe: function () {
      return ready ? JSON.parse(Module.UTF8ToString(Module._maze_web_probe())) : null;
    },
    control: function (path) {
      if (!ready) return null;
      var n = lengthBytes(path) + 1, mem = Module._malloc(n);
      Module.stringToUTF8(path, mem, n);
      var s = Module.UTF8ToString(Module._maze_web_control(mem));
      Module._free(mem);
      return JSON.parse(s);
    },
    stats: stats
  };
  window.mazePage = page;

  function lengthBytes(s) { return Module.lengthBytesUTF8(s); }

  function done(id, ok, status, text) {
    var r = requests[id];
    if (!r) return;  // aborted: the core no longer waits for it
    delete requests[id];
    clearTimeout(r.deadline);
    var n = Module.lengthBytesUTF8(text) + 1, mem = Module._malloc(n);
    Module.stringToUTF8(text, mem, n);
    Module._maze_web_http_done(id, ok, status, mem);
  }

  // Canvas device pixels of an event.
  function at(e) {
    var r = canvas.getBoundingClientRect(), dpr = canvas.width / Math.max(1, r.width);
    return [(e.clientX - r.left) * dpr, (e.clientY - r.top) * dpr];
  }

  function input(kind, e) {
    var p = at(e);
    Module._maze_web_input(kind, p[0], p[1]);
  }

  // The History API entry that the back gesture pops: pushed while the page has the player's
  // attention (a browser skips entries pushed without it).
  function guard() {
    if (guarded) return;
    history.pushState({ maze: 'in' }, '');
    guarded = true;
  }

  function listen() {
    canvas.addEventListener('pointerdown', function (e) {
      if (fingerId !== null || (e.pointerType === 'mouse' && e.button !== 0)) return;
      fingerId = e.pointerId;
      try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* already gone */ }
      canvas.focus({ preventScroll: true });
      guard();
      input(0, e);
      e.preventDefault();
    });
    canvas.addEventListener('pointermove', function (e) {
      if (e.pointerId === fingerId) {
        var evs = e.getCoalescedEvents ? e.getCoalescedEvents() : [];
        input(1, evs.length ? evs[evs.length - 1] : e);
      }
    });
    canvas.addEventListener('pointerup', function (e) {
      if (e.pointerId !== fingerId) return;
      fingerId = null;
      input(2, e);
    });
    canvas.addEventListener('pointercancel', function (e) {
      if (e.pointerId !== fingerId) return;
      fingerId = null;
      input(3, e);
    });
    canvas.addEventListener('lostpointercapture', function (e) {
      if (e.pointerId !== fingerId) return;
      fingerId = null;
      input(3, e);
    });
    canvas.addEventListener('pointerleave', function (e) {
      if (fingerId === null && e.pointerType === 'mouse') input(4, e);
    });
    canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });

    var keys = { ArrowUp: 0, ArrowRight: 1, ArrowDown: 2, ArrowLeft: 3, Escape: 4 };
    window.addEventListener('keydown', function (e) {
      if (!(e.key in keys)) return;
      // A text field keeps its arrow keys; Escape is the back key from anywhere.
      if (e.key !== 'Escape' && e.target !== canvas && e.target !== document.body) return;
      if (!e.repeat) Module._maze_web_key(keys[e.key]);
      e.preventDefault();
    });
    window.addEventListener('popstate', function () {
      guarded = false;
      Module._maze_web_key(4);
      // On the title the entry stays popped: the next back leaves the page.
      if (Module._maze_web_keeps_back()) guard();
    });

    function resized() {
      var s = size();
      Module._maze_web_resize(s[0], s[1], s[2]);
    }
    window.addEventListener('resize', resized);
    window.addEventListener('orientationchange', resized);
    // A change of devicePixelRatio alone (a zoom, a move to another screen) fires no resize.
    (function watchRatio() {
      var q = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      q.addEventListener('change', function () { resized(); watchRatio(); }, { once: true });
    })();
    // What is typed in a field has reached the core by now (the field's own listener ran first).
    var fields = document.getElementById('fields');
    ['input', 'compositionend'].forEach(function (type) {
      fields.addEventListener(type, function () { Module._maze_web_changed(); });
    });
    document.addEventListener('visibilitychange', function () {
      Module._maze_web_active(document.visibilityState === 'visible' ? 1 : 0);
    });
    window.addEventListener('languagechange', function () { Module._maze_web_language_changed(); });
  }

  window.Module = {
    canvas: canvas,
    onRuntimeInitialized: function () {
      stats.wasmReady = performance.now();
      performance.mark('maze-wasm-ready');
      var s = size();
      ready = true;
      listen();
      Module._maze_web_start(s[0], s[1], s[2]);
    }
  };
})();

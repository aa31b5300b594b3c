// The browser's side of the web platform classes (web_*.cpp), linked with --js-library. Every
// answer goes back through an exported C function of the class that asked, keyed by the object's
// address; an object that went away is forgotten first, so nothing reaches it afterwards.
mergeInto(LibraryManager.library, {
  // ---- shared helpers ----
  $MazeWebUtil__deps: ['malloc'],
  $MazeWebUtil: {
    // A C string the C++ side frees.
    newString: function (s) {
      var n = lengthBytesUTF8(s) + 1;
      var p = _malloc(n);
      stringToUTF8(s, p, n);
      return p;
    },
    newBytes: function (bytes) {
      var p = _malloc(Math.max(bytes.length, 1));
      HEAPU8.set(bytes, p);
      return p;
    },
    errorText: function (e) {
      if (!e) return 'unknown error';
      if (e.name && e.message) return e.name + ': ' + e.message;
      return String(e);
    },
  },

  // ---- storage: one folder of MEMFS kept whole in one IndexedDB value ----
  // The value under the folder's key is {generation, files: {name: Uint8Array}}, written in one
  // strict-durability transaction: the browser holds either the old folder or the new one. The
  // generation is compared and bumped in the same transaction, so a page that read an older
  // folder (a second tab) never writes over a newer one.
  $MazeStore__deps: ['$FS', '$MazeWebUtil'],
  $MazeStore: {
    kDb: 'maze',
    kStore: 'folders',
    kMaxFolderBytes: 64 * 1024 * 1024,
    live: {},
    db: null,
    openDb: function () {
      if (MazeStore.db) return MazeStore.db;
      MazeStore.db = new Promise(function (resolve, reject) {
        var req;
        try {
          req = indexedDB.open(MazeStore.kDb, 1);
        } catch (e) {
          reject(e);
          return;
        }
        req.onupgradeneeded = function () {
          req.result.createObjectStore(MazeStore.kStore);
        };
        req.onsuccess = function () {
          var db = req.result;
          // Another page upgrading the database: let it, this one reopens on its next write.
          db.onversionchange = function () {
            db.close();
            MazeStore.db = null;
          };
          resolve(db);
        };
        req.onerror = function () {
          reject(req.error);
        };
        req.onblocked = function () {
          reject(new Error('storage blocked by another page'));
        };
      });
      MazeStore.db.catch(function () {
        MazeStore.db = null;
      });
      return MazeStore.db;
    },
    validName: function (n) {
      return typeof n === 'string' && n.length > 0 && n.length <= 255 && n !== '.' &&
             n !== '..' && n.indexOf('/') < 0 && n.indexOf('\0') < 0;
    },
    // The folder's regular files; directories and anything else are not ours to keep.
    readDir: function (dir) {
      var files = {};
      var names;
      try {
        names = FS.readdir(dir);
      } catch (e) {
        return files;
      }
      names.forEach(function (n) {
        if (n === '.' || n === '..') return;
        var path = dir + '/' + n;
        try {
          if (FS.isFile(FS.stat(path).mode)) files[n] = FS.readFile(path);
        } catch (e) {
        }
      });
      return files;
    },
    // What each regular file of the folder is, without reading it: node, size, change time. A
    // folder whose description is the one seen at the last look, taken at least a millisecond
    // after its newest change, has not changed (a write within that same millisecond would not
    // move the change time, so then the files are compared).
    describe: function (dir) {
      var parts = [], newest = 0;
      var names;
      try {
        names = FS.readdir(dir);
      } catch (e) {
        return {text: '', newest: 0};
      }
      names.sort().forEach(function (n) {
        if (n === '.' || n === '..') return;
        try {
          var stat = FS.stat(dir + '/' + n);
          if (!FS.isFile(stat.mode)) return;
          var t = stat.mtime.getTime();
          newest = Math.max(newest, t);
          parts.push(n + '\0' + stat.ino + '\0' + stat.size + '\0' + t);
        } catch (e) {
        }
      });
      return {text: parts.join('\n'), newest: newest};
    },
    unchanged: function (st) {
      var d = MazeStore.describe(st.dir), now = Date.now();
      var same = st.seen !== null && d.text === st.seen && st.seenAt > d.newest;
      st.seen = d.text;
      st.seenAt = now;
      return same;
    },
    sameFiles: function (a, b) {
      if (!a || !b) return false;
      var ka = Object.keys(a), kb = Object.keys(b);
      if (ka.length !== kb.length) return false;
      for (var i = 0; i < ka.length; ++i) {
        var x = a[ka[i]], y = b[ka[i]];
        if (!y || x.length !== y.length) return false;
        for (var j = 0; j < x.length; ++j)
          if (x[j] !== y[j]) return false;
      }
      return true;
    },
    // Leaving the page while a write is under way or waiting loses that write (the browser
    // keeps the folder before it): the browser asks the player to stay.
    guarded: false,
    guardUnload: function () {
      if (MazeStore.guarded) return;
      MazeStore.guarded = true;
      window.addEventListener('beforeunload', function (e) {
        var writing = Object.keys(MazeStore.live).some(function (k) {
          var st = MazeStore.live[k];
          return st.busy || st.again;
        });
        if (!writing) return;
        e.preventDefault();
        e.returnValue = '';
      });
    },
    answer: function (fn, ctx, ok, text) {
      if (!MazeStore.live[ctx]) return;
      var p = text ? MazeWebUtil.newString(text) : 0;
      Module['_' + fn](ctx, ok ? 1 : 0, p);
    },
  },

  maze_store_load__deps: ['$MazeStore'],
  maze_store_load: function (ctx, dirPtr, keyPtr) {
    var dir = UTF8ToString(dirPtr), key = UTF8ToString(keyPtr);
    var st = {dir: dir, key: key, generation: 0, attempted: null, busy: false, loaded: false,
              seen: null, seenAt: 0};
    MazeStore.live[ctx] = st;
    MazeStore.guardUnload();
    MazeStore.openDb()
        .then(function (db) {
          return new Promise(function (resolve, reject) {
            var tx = db.transaction(MazeStore.kStore, 'readonly');
            var req = tx.objectStore(MazeStore.kStore).get(key);
            tx.oncomplete = function () {
              resolve(req.result);
            };
            tx.onerror = tx.onabort = function () {
              reject(tx.error || req.error);
            };
          });
        })
        .then(function (value) {
          var files = {};
          if (value !== undefined) {
            // Outside input: a value of another shape is not read, and the folder stays as it is.
            if (!value || typeof value !== 'object' || !Number.isSafeInteger(value.generation) ||
                value.generation < 0 || !value.files || typeof value.files !== 'object')
              throw new Error('stored folder is not one of ours');
            var total = 0;
            Object.keys(value.files).forEach(function (n) {
              var bytes = value.files[n];
              if (!(bytes instanceof Uint8Array)) throw new Error('stored file is not bytes');
              total += bytes.length;
              if (MazeStore.validName(n)) files[n] = bytes;
            });
            if (total > MazeStore.kMaxFolderBytes) throw new Error('stored folder too large');
            st.generation = value.generation;
          }
          FS.mkdirTree(dir);
          Object.keys(files).forEach(function (n) {
            FS.writeFile(dir + '/' + n, files[n]);
          });
          st.attempted = MazeStore.readDir(dir);
          st.loaded = true;
          MazeStore.answer('maze_web_storage_loaded', ctx, true, '');
        })
        .catch(function (e) {
          try {
            FS.mkdirTree(dir);
          } catch (ignored) {
          }
          st.refused = 'storage not read at start (' + MazeWebUtil.errorText(e) + ')';
          st.attempted = MazeStore.readDir(dir);
          MazeStore.answer('maze_web_storage_loaded', ctx, false, MazeWebUtil.errorText(e));
        });
  },

  // 0: nothing changed since the last write tried, 1: a write started, 2: one is under way
  // (it looks again when it ends).
  maze_store_flush__deps: ['$MazeStore'],
  maze_store_flush: function (ctx) {
    var st = MazeStore.live[ctx];
    if (!st || !(st.loaded || st.refused)) return 0;
    if (st.busy) {
      st.again = true;
      return 2;
    }
    if (MazeStore.unchanged(st)) return 0;
    var files = MazeStore.readDir(st.dir);
    if (MazeStore.sameFiles(files, st.attempted)) return 0;
    st.attempted = files;
    if (st.refused) {
      // Never write over a folder that could not be read; each change fails as a save.
      setTimeout(function () {
        MazeStore.answer('maze_web_storage_flushed', ctx, false, st.refused);
      }, 0);
      return 1;
    }
    st.busy = true;
    var next = st.generation + 1;
    var finish = function (ok, text) {
      st.busy = false;
      if (ok) st.generation = next;
      MazeStore.answer('maze_web_storage_flushed', ctx, ok, text);
      if (st.again && MazeStore.live[ctx] === st) {
        st.again = false;
        _maze_store_flush(ctx);
      }
    };
    MazeStore.openDb()
        .then(function (db) {
          return new Promise(function (resolve, reject) {
            var tx = db.transaction(MazeStore.kStore, 'readwrite', {durability: 'strict'});
            var os = tx.objectStore(MazeStore.kStore);
            var conflict = false;
            var req = os.get(st.key);
            req.onsuccess = function () {
              var v = req.result;
              var stored = v && Number.isSafeInteger(v.generation) ? v.generation : -1;
              if (v === undefined) stored = 0;
              if (stored !== st.generation) {
                conflict = true;
                tx.abort();
                return;
              }
              os.put({generation: next, files: files}, st.key);
            };
            // Durable once the transaction has completed, not when the put succeeded.
            tx.oncomplete = function () {
              resolve();
            };
            tx.onerror = tx.onabort = function () {
              reject(conflict ? new Error('saved by another tab of the game since this one read it')
                              : (tx.error || req.error || new Error('transaction aborted')));
            };
          });
        })
        .then(function () {
          finish(true, '');
        })
        .catch(function (e) {
          finish(false, MazeWebUtil.errorText(e));
        });
    return 1;
  },

  maze_store_busy__deps: ['$MazeStore'],
  maze_store_busy: function (ctx) {
    var st = MazeStore.live[ctx];
    return st && (st.busy || st.again) ? 1 : 0;
  },

  maze_store_forget__deps: ['$MazeStore'],
  maze_store_forget: function (ctx) {
    delete MazeStore.live[ctx];
  },

  // ---- fetch for platform::Http ----
  $MazeHttp__deps: ['$MazeWebUtil'],
  $MazeHttp: {live: {}},

  maze_http_post__deps: ['$MazeHttp'],
  maze_http_post: function (ctx, idLo, urlPtr, bodyPtr, bodyLen, timeoutMs, maxBytes) {
    var url = UTF8ToString(urlPtr);
    var body = HEAPU8.slice(bodyPtr, bodyPtr + bodyLen);
    var ac = new AbortController();
    var t = {ac: ac, why: ''};
    var key = ctx + ':' + idLo;
    MazeHttp.live[key] = t;
    t.timer = setTimeout(function () {
      t.why = 'timed out';
      ac.abort();
    }, timeoutMs);
    var status = 0;
    var done = function (ok, bytes, text) {
      clearTimeout(t.timer);
      if (MazeHttp.live[key] !== t) return;  // cancelled
      delete MazeHttp.live[key];
      var p = ok ? MazeWebUtil.newBytes(bytes) : 0;
      var e = ok ? 0 : MazeWebUtil.newString(text);
      Module['_maze_web_http_done'](ctx, idLo, ok ? 1 : 0, status, p, ok ? bytes.length : 0, e);
    };
    var scheme = url.slice(0, url.indexOf(':') + 1).toLowerCase();
    if (scheme !== 'http:' && scheme !== 'https:') {
      setTimeout(function () {
        done(false, null, 'not an http address');
      }, 0);
      return;
    }
    fetch(url, {
      method: 'POST',
      body: body,
      headers: {'Content-Type': 'application/x-www-form-urlencoded'},
      signal: ac.signal,
      credentials: 'omit',
      cache: 'no-store',
    })
        .then(function (resp) {
          status = resp.status;
          var len = Number(resp.headers.get('Content-Length'));
          if (len > maxBytes) {
            t.why = 'reply too long';
            ac.abort();
            throw new Error(t.why);
          }
          if (!resp.body) return resp.arrayBuffer().then(function (b) {
            return [new Uint8Array(b)];
          });
          // Read piece by piece so that an endless reply is cut off at the bound.
          var reader = resp.body.getReader(), parts = [], total = 0;
          var pump = function () {
            return reader.read().then(function (r) {
              if (r.done) return parts;
              total += r.value.length;
              if (total > maxBytes) {
                t.why = 'reply too long';
                ac.abort();
                throw new Error(t.why);
              }
              parts.push(r.value);
              return pump();
            });
          };
          return pump();
        })
        .then(function (parts) {
          var n = 0;
          parts.forEach(function (p) {
            n += p.length;
          });
          var all = new Uint8Array(n), at = 0;
          parts.forEach(function (p) {
            all.set(p, at);
            at += p.length;
          });
          done(true, all, '');
        })
        .catch(function (e) {
          done(false, null, t.why || MazeWebUtil.errorText(e));
        });
  },

  maze_http_cancel__deps: ['$MazeHttp'],
  maze_http_cancel: function (ctx, idLo) {
    var key = ctx + ':' + idLo;
    var t = MazeHttp.live[key];
    if (!t) return;
    delete MazeHttp.live[key];
    clearTimeout(t.timer);
    t.ac.abort();
  },

  maze_http_inflight__deps: ['$MazeHttp'],
  maze_http_inflight: function (ctx) {
    var prefix = ctx + ':', n = 0;
    Object.keys(MazeHttp.live).forEach(function (k) {
      if (k.indexOf(prefix) === 0) ++n;
    });
    return n;
  },

  // ---- Web Audio for platform::Sound ----
  $MazeSound: {
    audio: null,
    buffers: {},   // asset -> AudioBuffer once decoded
    loading: {},   // asset -> [channels waiting for it]
    failed: {},
    channels: {},  // channel -> {owner, source}
    unlocked: false,
    // Browsers keep an AudioContext suspended until the page has had a user gesture: the first
    // touch, click or key resumes it, and what was started before begins then.
    unlock: function () {
      if (!MazeSound.audio) return;
      MazeSound.audio.resume();
      if (MazeSound.audio.state === 'running') MazeSound.unlocked = true;
    },
    start: function (asset, ch) {
      var c = MazeSound.channels[ch];
      if (!c) return;
      var src = MazeSound.audio.createBufferSource();
      src.buffer = MazeSound.buffers[asset];
      src.connect(MazeSound.audio.destination);
      src.onended = function () {
        var now = MazeSound.channels[ch];
        if (!now || now.source !== src) return;  // stopped
        delete MazeSound.channels[ch];
        Module['_maze_web_sound_ended'](now.owner, ch);
      };
      c.source = src;
      src.start();
    },
  },

  maze_sound_init__deps: ['$MazeSound'],
  maze_sound_init: function (basePtr, namesPtr) {
    var base = UTF8ToString(basePtr);
    var names = UTF8ToString(namesPtr).split(',').filter(function (n) {
      return n.length > 0;
    });
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return 0;
    if (!MazeSound.audio) {
      try {
        MazeSound.audio = new AC();
      } catch (e) {
        return 0;
      }
      ['pointerdown', 'touchend', 'keydown', 'mousedown'].forEach(function (ev) {
        window.addEventListener(ev, MazeSound.unlock, {capture: true, passive: true});
      });
    }
    names.forEach(function (name) {
      if (MazeSound.buffers[name] || MazeSound.loading[name]) return;
      MazeSound.loading[name] = [];
      fetch(base + name + '.wav')
          .then(function (r) {
            if (!r.ok) throw new Error('HTTP ' + r.status);
            return r.arrayBuffer();
          })
          .then(function (b) {
            return MazeSound.audio.decodeAudioData(b);
          })
          .then(function (buf) {
            MazeSound.buffers[name] = buf;
            var waiting = MazeSound.loading[name];
            delete MazeSound.loading[name];
            waiting.forEach(function (ch) {
              MazeSound.start(name, ch);
            });
          })
          .catch(function (e) {
            var waiting = MazeSound.loading[name] || [];
            delete MazeSound.loading[name];
            MazeSound.failed[name] = true;
            waiting.forEach(function (ch) {
              var c = MazeSound.channels[ch];
              if (!c) return;  // stopped meanwhile
              delete MazeSound.channels[ch];
              Module['_maze_web_sound_dropped'](c.owner, ch);
            });
            err('sound ' + name + ': ' + e);
          });
    });
    return 1;
  },

  // 1 when the asset plays (or will, once decoded), 0 when it cannot.
  maze_sound_play__deps: ['$MazeSound'],
  maze_sound_play: function (owner, assetPtr, ch) {
    var asset = UTF8ToString(assetPtr);
    if (!MazeSound.audio || MazeSound.failed[asset]) return 0;
    if (!MazeSound.buffers[asset] && !MazeSound.loading[asset]) return 0;
    MazeSound.channels[ch] = {owner: owner, source: null};
    if (MazeSound.buffers[asset])
      MazeSound.start(asset, ch);
    else
      MazeSound.loading[asset].push(ch);
    return 1;
  },

  maze_sound_stop__deps: ['$MazeSound'],
  maze_sound_stop: function (ch) {
    var c = MazeSound.channels[ch];
    if (!c) return;
    delete MazeSound.channels[ch];
    if (c.source) {
      try {
        c.source.stop();
      } catch (e) {
      }
    }
  },

  maze_sound_forget__deps: ['$MazeSound', 'maze_sound_stop'],
  maze_sound_forget: function (owner) {
    Object.keys(MazeSound.channels).forEach(function (ch) {
      if (MazeSound.channels[ch].owner === owner) _maze_sound_stop(Number(ch));
    });
  },

  // 0 no audio, 1 waiting for the first gesture, 2 playing, 3 decoding done for every asset.
  maze_sound_state__deps: ['$MazeSound'],
  maze_sound_state: function () {
    if (!MazeSound.audio) return 0;
    if (MazeSound.audio.state !== 'running') return 1;
    return Object.keys(MazeSound.loading).length === 0 ? 3 : 2;
  },

  // ---- the system browser and the web view stand-in ----
  // Only http and https leave the page: a javascript:, data: or file: address would run in, or
  // read from, the game's origin. The new tab gets no handle back to the game (opener cut).
  maze_browser_open: function (urlPtr) {
    var url = UTF8ToString(urlPtr);
    var u;
    try {
      u = new URL(url);
    } catch (e) {
      return 0;
    }
    if (u.protocol !== 'http:' && u.protocol !== 'https:') return 0;
    var w = window.open('about:blank', '_blank');
    if (!w) return 0;  // refused (a pop-up blocker)
    w.opener = null;
    w.location.href = u.href;
    return 1;
  },

  // ---- text fields over the canvas ----
  $MazeText__deps: ['$MazeWebUtil'],
  $MazeText: {
    layer: null,
    fields: {},  // key (uid as text) -> {el, owner, value}
    chars: function (s) {
      return Array.from(s).length;
    },
  },

  // The layer is a div over the canvas with the same box; the page gives its id.
  maze_text_layer__deps: ['$MazeText'],
  maze_text_layer: function (idPtr) {
    MazeText.layer = document.getElementById(UTF8ToString(idPtr));
    return MazeText.layer ? 1 : 0;
  },

  maze_text_show__deps: ['$MazeText'],
  maze_text_show: function (owner, keyPtr, textPtr, x, y, w, h, fontPx, padPx, maxChars,
                            digitsOnly) {
    var key = UTF8ToString(keyPtr);
    var f = MazeText.fields[key];
    if (!f) {
      if (!MazeText.layer) return 0;
      var el = document.createElement('input');
      el.type = 'text';
      el.autocomplete = 'off';
      el.spellcheck = false;
      el.style.position = 'absolute';
      el.style.border = '0';
      el.style.margin = '0';
      el.style.outline = 'none';
      el.style.background = 'transparent';
      el.style.color = '#2B3245';
      el.style.fontFamily = 'inherit';  // the layer's font: the page sets the stage's own
      el.style.boxSizing = 'border-box';
      el.setAttribute('data-uid', key);
      f = {el: el, owner: owner, value: '', composing: false, max: 0, digits: false};
      // A change beyond the field's maximum (code points, as the core counts them) or a non-digit
      // in a digits field is refused whole, as typing past a full field is; while an input method
      // composes, the check waits for the composed text.
      var accept = function () {
        var v = el.value;
        var bad = (f.digits && /[^0-9]/.test(v)) || (f.max > 0 && MazeText.chars(v) > f.max);
        if (bad) {
          el.value = f.value;
          return;
        }
        if (v === f.value) return;
        f.value = v;
        var p = MazeWebUtil.newString(v);
        Module['_maze_web_text_edited'](f.owner, MazeWebUtil.newString(key), p);
      };
      el.addEventListener('compositionstart', function () {
        f.composing = true;
      });
      el.addEventListener('compositionend', function () {
        f.composing = false;
        accept();
      });
      el.addEventListener('input', function (e) {
        if (!f.composing && !e.isComposing) accept();
      });
      // Keys typed into a field are the field's: the stage's arrow keys and Escape stay out.
      el.addEventListener('keydown', function (e) {
        if (e.key !== 'Escape') e.stopPropagation();
      });
      MazeText.layer.appendChild(el);
      MazeText.fields[key] = f;
      f.value = UTF8ToString(textPtr);
      el.value = f.value;
    }
    var text = UTF8ToString(textPtr);
    if (text !== f.value) {
      f.value = text;
      f.el.value = text;
    }
    f.max = maxChars;
    f.digits = !!digitsOnly;
    f.el.inputMode = digitsOnly ? 'numeric' : 'text';
    f.el.style.left = x + 'px';
    f.el.style.top = y + 'px';
    f.el.style.width = w + 'px';
    f.el.style.height = h + 'px';
    f.el.style.fontSize = fontPx + 'px';
    f.el.style.padding = '0 ' + padPx + 'px';
    return 1;
  },

  // Takes the field away; 1 when it had the typing focus.
  maze_text_hide__deps: ['$MazeText'],
  maze_text_hide: function (keyPtr) {
    var key = UTF8ToString(keyPtr);
    var f = MazeText.fields[key];
    if (!f) return 0;
    var focused = document.activeElement === f.el;
    delete MazeText.fields[key];
    f.el.remove();
    return focused ? 1 : 0;
  },

  maze_text_focus__deps: ['$MazeText'],
  maze_text_focus: function (keyPtr) {
    var f = MazeText.fields[UTF8ToString(keyPtr)];
    if (!f) return 0;
    f.el.focus();
    return 1;
  },
});

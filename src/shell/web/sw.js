// The game's service worker: keeps one build's bundle so that the game starts with no network.
// The build writes the two lines below: the cache is named from a hash of the bundle's files,
// and each file is kept only when its bytes have the hash the build saw, so a page, its script
// and its WebAssembly always come from one build. A new build installs beside the old one and
// takes over once no page of the old one is open; the old cache goes then.
'use strict';

const VERSION = '@MAZE_WEB_VERSION@';
const FILES = @MAZE_WEB_FILES@;

const PREFIX = 'maze-bundle-';
const CACHE = PREFIX + VERSION;

async function sha256Hex(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Fetches every file past the HTTP cache and checks it; a file of another build fails the
// install, and the worker in charge stays.
async function fetchChecked(file) {
  const response = await fetch(new Request(file.url, {cache: 'reload', redirect: 'error'}));
  if (!response.ok) throw new Error(file.url + ': ' + response.status);
  const bytes = await response.clone().arrayBuffer();
  if ((await sha256Hex(bytes)) !== file.sha256)
    throw new Error(file.url + ': not the file of build ' + VERSION);
  return response;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const responses = await Promise.all(FILES.map(fetchChecked));
    const page = FILES.findIndex((f) => f.url === 'index.html');
    if (page < 0) throw new Error('no index.html in build ' + VERSION);
    // The start address is the page itself (cloned before its body is stored).
    const start = responses[page].clone();
    const cache = await caches.open(CACHE);
    await Promise.all(FILES.map((file, i) => cache.put(file.url, responses[i])));
    await cache.put('./', start);
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys())
      if (key.startsWith(PREFIX) && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

// The bundle from this build's cache; everything else (the service's requests lie outside the
// worker's scope anyway) goes to the network as it is.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(request, {ignoreSearch: true});
    return kept || fetch(request);
  })());
});

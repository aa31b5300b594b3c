// Makes the game installable and its start work offline: registers the service worker beside
// the page. A browser without workers (or a page not served over HTTPS or from the loopback)
// plays on from the network.
'use strict';
(function () {
  if (!('serviceWorker' in navigator)) return;
  // The worker's script is never taken from the HTTP cache: a new build is seen at once.
  navigator.serviceWorker.register('sw.js', {updateViaCache: 'none'}).catch(function (e) {
    console.warn('maze: no offline start: ' + e);
  });
})();

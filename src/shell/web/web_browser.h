#pragma once

#include <string>

#include "platform/browser.h"

namespace web {

// platform::Browser: a new tab, for http and https addresses only (a javascript:, data: or file:
// address would run in, or read from, the game's origin); the new tab has no handle back to the
// game. Other addresses, and a tab the browser's pop-up blocker refused, open nothing.
//
// Wiring: open() must run inside a user gesture's handler (the tap that asked for it), or the
// browser blocks the new tab: step the core from the page's pointer handlers, not from a timer.
class WebBrowser : public platform::Browser {
 public:
  void open(const std::string& url) override;
  // Whether the last open() made a tab.
  bool lastOpened() const { return lastOpened_; }

 private:
  bool lastOpened_ = false;
};

// platform::WebView stand-in: the page opens in a new tab, not in a frame over the stage. The
// share pages it shows refuse to be framed by another site, and a frame of another origin would
// not tell its address either, so the events the core waits for (locationChanged) could not come
// from a frame. In a tab the player shares and comes back; the stage's share cover stays until
// its close button, as when the embedded page ends on a page the core does not know. A tab that
// cannot be opened (an address other than http/https, a pop-up blocker) is a loadError.
//
// Wiring: as WebBrowser (load() needs the user gesture of the tap that asked for the share).
class WebWebView : public platform::WebView {
 public:
  void create(const platform::WebViewRect& rect, Events events) override;
  void load(const std::string& url) override;
  void stop() override {}
  void dispose() override;
  bool exists() const { return exists_; }

 private:
  Events events_;
  bool exists_ = false;
};

}  // namespace web

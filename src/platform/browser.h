#pragma once

#include <functional>
#include <string>

namespace platform {

class Browser {
 public:
  virtual ~Browser() = default;
  // Opens an address in the system browser or the app that handles it.
  virtual void open(const std::string& url) = 0;
};

// Stage coordinates.
struct WebViewRect {
  double x = 0, y = 0, w = 0, h = 0;
};

// An embedded web page over a rectangle of the stage; at most one exists at a time.
class WebView {
 public:
  struct Events {
    // The page moved to a new address (a redirect, a link, a form posted).
    std::function<void(const std::string& location)> locationChanged;
    // A page failed to load; the text says why, for nobody but a developer.
    std::function<void(const std::string& error)> loadError;
  };

  virtual ~WebView() = default;
  // Makes the page over `rect`, replacing one that exists, with nothing loaded yet.
  virtual void create(const WebViewRect& rect, Events events) = 0;
  // Loads an address in the page; without a page it does nothing.
  virtual void load(const std::string& url) = 0;
  // Stops the load under way.
  virtual void stop() = 0;
  // Takes the page away; no event of it arrives after this, even one already on its way. Safe
  // from inside one of its own events.
  virtual void dispose() = 0;
};

}  // namespace platform

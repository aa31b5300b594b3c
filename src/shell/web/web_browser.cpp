/*
 * Hands each address to the page's maze_browser_open and turns a zero result into a false
 * lastOpened() or a loadError event.
 */
#include "shell/web/web_browser.h"

#include <utility>

extern "C" int maze_browser_open(const char* url);

namespace web {

void WebBrowser::open(const std::string& url) {
  lastOpened_ = maze_browser_open(url.c_str()) != 0;
}

void WebWebView::create(const platform::WebViewRect&, Events events) {
  events_ = std::move(events);
  exists_ = true;
}

void WebWebView::load(const std::string& url) {
  // Before create() or after dispose() a load is ignored: nothing opens and no event fires.
  if (!exists_) return;
  if (maze_browser_open(url.c_str()) != 0) return;
  // A copy: dispose() from inside the event is safe.
  if (auto fn = events_.loadError) fn("the page could not be opened in a new tab");
}

void WebWebView::dispose() {
  events_ = {};
  exists_ = false;
}

}  // namespace web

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

struct WebViewRect {
  double x = 0, y = 0, w = 0, h = 0;
};

// An embedded web page over a rectangle of the stage.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual void show(const WebViewRect& rect, const std::string& url,
                    std::function<void(const std::string& location)> onLocationChange,
                    std::function<void(const std::string& error)> onLoadError) = 0;
  virtual void close() = 0;
};

}  // namespace platform

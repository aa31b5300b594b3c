#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "shell/qt/html_text.h"

class QNetworkAccessManager;

namespace shell {

class QtClock : public platform::Clock {
 public:
  QtClock() { timer_.start(); }
  std::int64_t monotonicMs() const override { return timer_.elapsed(); }
  platform::CalendarTime localTime() const override;

 private:
  QElapsedTimer timer_;
};

// Form POST through QNetworkAccessManager. Any HTTP reply with a body is a reply (the game reads
// its envelope); no answer (refused, reset, DNS, TLS, the transfer time-out) or an error status
// without a body is a transport failure.
class QtHttp : public platform::Http {
 public:
  static constexpr int kTransferTimeoutMs = 30000;
  QtHttp();
  ~QtHttp() override;
  void post(const std::string& url, const std::string& body,
            std::function<void(const platform::HttpResult&)> done) override;

 private:
  std::unique_ptr<QNetworkAccessManager> nam_;
  // Receiver of the completion signals; destroyed first so that nothing completes during
  // tear-down.
  std::unique_ptr<QObject> context_;
};

class QtBrowser : public platform::Browser {
 public:
  void open(const std::string& url) override;
};

// Qt WebEngine is not available on this desktop build, so the "embedded" view hands the address
// to the system browser and reports one location change with that address on the next turn of
// the event loop. The share flow treats an address that is neither the home page nor a
// completion page as "nothing yet", so the cover and its close button stay until the player
// closes them, which is what happens after sharing in the browser.
class QtWebView : public platform::WebView {
 public:
  explicit QtWebView(platform::Browser& browser);
  ~QtWebView() override;
  void show(const platform::WebViewRect& rect, const std::string& url,
            std::function<void(const std::string& location)> onLocationChange,
            std::function<void(const std::string& error)> onLoadError) override;
  void close() override;

 private:
  platform::Browser& browser_;
  std::unique_ptr<QObject> pending_;  // owns the queued location report; reset cancels it
};

class QtAppInfo : public platform::AppInfo {
 public:
  QtAppInfo();
  // MAZE_LANG overrides the system language (testing either language on one machine).
  std::string languageCode() const override;
  std::string osName() const override;
  std::string descriptor() const override { return descriptor_; }

 private:
  std::string descriptor_;
};

class QtPaths : public platform::Paths {
 public:
  // MAZE_DATA_DIR and MAZE_SHARED_DIR override the two directories.
  QtPaths();
  std::string privateDir() const override { return private_; }
  std::string sharedDir() const override { return shared_; }

 private:
  std::string private_;
  std::string shared_;
};

// QTextDocument layouts, kept for the texts measured last: a list measures its rows once and a
// tap asks the same layout again for the link under it.
class QtTextMeasure : public platform::TextMeasure {
 public:
  double htmlHeight(const std::string& html, double width, double fontSize,
                    double lineSpacing = 0) const override;
  std::string anchorAt(const std::string& html, double width, double fontSize, double lineSpacing,
                       double x, double y) const override;
  const HtmlDocumentCache& cache() const { return cache_; }
  void clearCache() { cache_.clear(); }

 private:
  mutable HtmlDocumentCache cache_;
};

class StageWidget;

// The line edits of the game window: focus goes to the one over the control, and touch devices
// get their on-screen keyboard. Requests before the window exists are dropped.
class QtTextInput : public platform::TextInput {
 public:
  void focus(std::uint64_t controlUid) override;
  StageWidget* window = nullptr;
};

}  // namespace shell

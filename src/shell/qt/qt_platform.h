#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "art/html_layout.h"
#include "platform/platform.h"
#include "shell/qt/qt_painter.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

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
// its envelope); no answer (refused, reset, DNS, TLS, the time-outs), a body longer than
// `maxBody`, or an error status without a body is a transport failure. A transfer ends after
// `deadlineMs` whatever trickles in meanwhile, and after kTransferTimeoutMs without progress.
class QtHttp : public platform::Http {
 public:
  static constexpr int kTransferTimeoutMs = 30000;
  static constexpr int kDeadlineMs = 30000;
  // Tests shorten the deadline and the body limit.
  explicit QtHttp(int deadlineMs = kDeadlineMs, qint64 maxBody = platform::kMaxReplyBytes);
  ~QtHttp() override;
  RequestId post(const std::string& url, const std::string& body,
                 std::function<void(const platform::HttpResult&)> done) override;
  void cancel(RequestId id) override;
  // Transfers started and not yet ended or cancelled.
  std::size_t inFlight() const { return transfers_.size(); }

 private:
  struct Transfer;
  void finish(RequestId id);
  void stop(Transfer& t, const char* why);

  int deadlineMs_;
  qint64 maxBody_;
  std::unique_ptr<QNetworkAccessManager> nam_;
  // Receiver of the completion signals; destroyed first so that nothing completes during
  // tear-down.
  std::unique_ptr<QObject> context_;
  std::map<RequestId, std::unique_ptr<Transfer>> transfers_;
  RequestId lastId_ = 0;
};

class QtBrowser : public platform::Browser {
 public:
  void open(const std::string& url) override;
};

class StageWidget;
class WebPage;
class WebPageFactory;

// The embedded web page, laid over the window where the stage rectangle lands (letterboxed,
// following resizes). The web engine is a module of its own, loaded when the first page is made;
// where it cannot load, the page's addresses go to the system browser instead and no event
// comes back, so the share stays open until the player closes it.
class QtWebView : public platform::WebView {
 public:
  // `storageDir`: where the pages keep their cookies.
  QtWebView(platform::Browser& browser, std::string storageDir);
  ~QtWebView() override;
  void create(const platform::WebViewRect& rect, Events events) override;
  void load(const std::string& url) override;
  void stop() override;
  void dispose() override;

  // The window the page is laid over; set before the first page is made.
  void setWindow(StageWidget* window);
  // Where the module is looked for: next to the program, then in ../lib/maze, then in the build
  // tree. MAZE_WEBVIEW_MODULE names a file to use instead ("none": never load it).
  static QStringList moduleCandidates();
  // Whether the web engine serves the pages (false until the first page, or when it could not
  // load).
  bool engineLoaded() const { return factory_ != nullptr; }
  QWidget* pageWidget() const;

 private:
  bool loadEngine();
  void place();
  platform::Browser& browser_;
  std::string storageDir_;
  QPointer<StageWidget> window_;
  std::unique_ptr<QObject> resizeWatch_;
  bool triedEngine_ = false;
  WebPageFactory* factory_ = nullptr;
  std::unique_ptr<WebPage> page_;
  std::vector<std::unique_ptr<WebPage>> dying_;  // disposed, to go at the next turn
  std::unique_ptr<QObject> reaper_;
  bool exists_ = false;  // a page, of the engine or the browser fallback
  platform::WebViewRect rect_;
  Events events_;
  // Ends with each page: events queued for an earlier one find it expired.
  std::shared_ptr<int> life_;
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

// The core's HTML layouts over the desktop's font measurement (as the renderer draws them), kept
// for the texts measured last: a list measures its rows once and a tap asks the same layout
// again for the link under it.
class QtTextMeasure : public platform::TextMeasure {
 public:
  double htmlHeight(const std::string& html, double width, double fontSize,
                    double lineSpacing = 0) const override;
  std::string anchorAt(const std::string& html, double width, double fontSize, double lineSpacing,
                       double x, double y) const override;
  const art::HtmlLayoutCache& cache() const { return cache_; }
  void clearCache() { cache_.clear(); }

 private:
  mutable QtTextMetrics metrics_;
  mutable art::HtmlLayoutCache cache_;
};

// The line edits of the game window: focus goes to the one over the control, and touch devices
// get their on-screen keyboard. Requests before the window exists are dropped.
class QtTextInput : public platform::TextInput {
 public:
  void focus(std::uint64_t controlUid) override;
  StageWidget* window = nullptr;
};

}  // namespace shell

#include "shell/qt/qt_platform.h"
#include "shell/qt/stage_widget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPluginLoader>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "shell/qt/qt_painter.h"
#include "shell/qt/web_page.h"

namespace shell {

platform::CalendarTime QtClock::localTime() const {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

struct QtHttp::Transfer {
  QPointer<QNetworkReply> reply;
  std::function<void(const platform::HttpResult&)> done;
  QByteArray data;
  std::unique_ptr<QTimer> deadline;
  const char* stopped = nullptr;  // why the transfer was ended here, if it was
};

QtHttp::QtHttp(int deadlineMs, qint64 maxBody)
    : deadlineMs_(deadlineMs),
      maxBody_(maxBody),
      nam_(std::make_unique<QNetworkAccessManager>()),
      context_(std::make_unique<QObject>()) {}

QtHttp::~QtHttp() {
  context_.reset();
  for (auto& [id, t] : transfers_) {
    t->deadline.reset();
    if (t->reply) {
      QObject::disconnect(t->reply, nullptr, nullptr, nullptr);
      t->reply->abort();
    }
  }
  transfers_.clear();
  nam_.reset();
}

platform::Http::RequestId QtHttp::post(const std::string& url, const std::string& body,
                                       std::function<void(const platform::HttpResult&)> done) {
  QNetworkRequest req(QUrl(QString::fromStdString(url)));
  req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  req.setTransferTimeout(kTransferTimeoutMs);
  const RequestId id = ++lastId_;
  auto t = std::make_unique<Transfer>();
  t->done = std::move(done);
  QNetworkReply* reply = nam_->post(req, QByteArray::fromStdString(body));
  t->reply = reply;
  // The inactivity time-out alone lets a reply that drips a byte at a time hold on for ever.
  t->deadline = std::make_unique<QTimer>();
  t->deadline->setSingleShot(true);
  QObject::connect(t->deadline.get(), &QTimer::timeout, context_.get(), [this, id] {
    // Ended from the next turn of the loop: the ending deletes this very timer.
    QMetaObject::invokeMethod(
        context_.get(),
        [this, id] {
          if (auto it = transfers_.find(id); it != transfers_.end())
            stop(*it->second, "no end in time");
        },
        Qt::QueuedConnection);
  });
  t->deadline->start(deadlineMs_);
  transfers_.emplace(id, std::move(t));
  // Read as it comes, so that no more than the limit is ever held.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, context_.get(), [this, id, reply] {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBody_) stop(*it->second, "reply too large");
  });
  QObject::connect(reply, &QNetworkReply::readyRead, context_.get(), [this, id, reply] {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    Transfer& tr = *it->second;
    if (tr.stopped) return;
    if (tr.data.size() + reply->bytesAvailable() > maxBody_) return stop(tr, "reply too large");
    tr.data += reply->readAll();
  });
  QObject::connect(reply, &QNetworkReply::finished, context_.get(), [this, id] { finish(id); });
  return id;
}

void QtHttp::stop(Transfer& t, const char* why) {
  if (t.stopped) return;
  t.stopped = why;
  // finished() follows, possibly at once, and reports the reason.
  if (t.reply) t.reply->abort();
}

void QtHttp::finish(RequestId id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;  // cancelled
  std::unique_ptr<Transfer> t = std::move(it->second);
  transfers_.erase(it);
  t->deadline.reset();
  QNetworkReply* reply = t->reply;
  platform::HttpResult r;
  if (!reply) {
    r.error = "request lost";
  } else if (t->stopped) {
    r.error = t->stopped;
  } else {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    r.status = status.toInt();
    if (t->data.size() + reply->bytesAvailable() > maxBody_) {
      r.error = "reply too large";
    } else {
      t->data += reply->readAll();
      // What the service said, whatever the status, is a reply for the game to read. Errors
      // Qt derives from an HTTP status (4xx, 5xx) still came with that answer; a refused or
      // reset connection, a TLS failure, the time-out or a broken reply did not.
      const QNetworkReply::NetworkError err = reply->error();
      const bool statusError =
          (err >= QNetworkReply::ContentAccessDenied &&
           err <= QNetworkReply::UnknownContentError) ||
          (err >= QNetworkReply::InternalServerError && err <= QNetworkReply::UnknownServerError);
      const bool answered =
          status.isValid() && r.status > 0 && (err == QNetworkReply::NoError || statusError);
      const bool success = r.status >= 200 && r.status <= 299;
      if (answered && (!t->data.isEmpty() || success)) {
        r.ok = true;
        r.body = t->data.toStdString();
      } else if (err != QNetworkReply::NoError) {
        r.error = reply->errorString().toStdString();
      } else {
        r.error = "HTTP status " + std::to_string(r.status);
      }
    }
  }
  if (reply) reply->deleteLater();
  t->data = QByteArray();
  if (t->done) t->done(r);
}

void QtHttp::cancel(RequestId id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  std::unique_ptr<Transfer> t = std::move(it->second);
  transfers_.erase(it);
  t->deadline.reset();
  if (QNetworkReply* reply = t->reply) {
    // Nothing of it reaches the game any more; the connection is closed now.
    QObject::disconnect(reply, nullptr, context_.get(), nullptr);
    reply->abort();
    reply->deleteLater();
  }
}

void QtBrowser::open(const std::string& url) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

QtWebView::QtWebView(platform::Browser& browser, std::string storageDir)
    : browser_(browser), storageDir_(std::move(storageDir)) {}

QtWebView::~QtWebView() {
  reaper_.reset();
  life_.reset();
  page_.reset();
  dying_.clear();
  resizeWatch_.reset();
  if (factory_) {
    // The pages' widgets go at the next turn of the event loop, which may never come now; the
    // engine's shared state may go only after them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    factory_->release();
  }
}

QStringList QtWebView::moduleCandidates() {
  const QString forced = qEnvironmentVariable("MAZE_WEBVIEW_MODULE");
  if (!forced.isEmpty())
    return forced == QLatin1String("none") ? QStringList{} : QStringList{forced};
  const QString name = QStringLiteral("libmazewebview.so");
  const QString dir = QCoreApplication::applicationDirPath();
  QStringList c{dir + "/" + name, dir + "/../lib/maze/" + name};
#if defined(MAZE_WEBVIEW_BUILD_DIR) && defined(MAZE_BUILD_ROOT)
  // Programs of the build tree (the tests) use the module built beside them; an installed game
  // never looks into a build tree.
  if (QDir::cleanPath(dir).startsWith(QDir::cleanPath(QStringLiteral(MAZE_BUILD_ROOT)) + "/"))
    c << QStringLiteral(MAZE_WEBVIEW_BUILD_DIR) + "/" + name;
#endif
  return c;
}

bool QtWebView::loadEngine() {
  if (triedEngine_) return factory_ != nullptr;
  triedEngine_ = true;
  for (const QString& file : moduleCandidates()) {
    if (!QFileInfo::exists(file)) continue;
    QPluginLoader loader(file);
    if (auto* f = qobject_cast<WebPageFactory*>(loader.instance())) {
      factory_ = f;
      return true;
    }
    std::fprintf(stderr, "maze: web view module %s: %s\n", qPrintable(file),
                 qPrintable(loader.errorString()));
  }
  std::fprintf(stderr, "maze: no web view module; shares open in the system browser\n");
  return false;
}

void QtWebView::setWindow(StageWidget* window) {
  window_ = window;
  resizeWatch_.reset();
  if (!window) return;
  // Follows the window's size and the letterbox with it.
  class ResizeWatch : public QObject {
   public:
    explicit ResizeWatch(QtWebView& v) : v_(v) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize) v_.place();
      return false;
    }

   private:
    QtWebView& v_;
  };
  resizeWatch_ = std::make_unique<ResizeWatch>(*this);
  window->installEventFilter(resizeWatch_.get());
}

QWidget* QtWebView::pageWidget() const {
  return page_ ? page_->widget() : nullptr;
}

void QtWebView::place() {
  QWidget* w = pageWidget();
  if (!w || !window_) return;
  const QRectF r = window_->letterbox().toWindow(QRectF(rect_.x, rect_.y, rect_.w, rect_.h));
  w->setGeometry(r.toAlignedRect());
}

void QtWebView::create(const platform::WebViewRect& rect, Events events) {
  dispose();
  exists_ = true;
  rect_ = rect;
  events_ = std::move(events);
  life_ = std::make_shared<int>(0);
  if (!window_ || !loadEngine()) return;
  WebPage::Events pageEvents;
  const std::weak_ptr<int> life = life_;
  pageEvents.locationChanged = [this, life](const QUrl& url) {
    if (life.expired() || !events_.locationChanged) return;
    const auto cb = events_.locationChanged;  // may dispose of this page
    cb(url.toEncoded().toStdString());
  };
  pageEvents.loadError = [this, life](const QString& why) {
    if (life.expired() || !events_.loadError) return;
    const auto cb = events_.loadError;
    cb(why.toStdString());
  };
  page_ = factory_->create(window_, QString::fromStdString(storageDir_), std::move(pageEvents));
  place();
  if (QWidget* w = pageWidget()) {
    w->raise();
    w->show();
  }
}

void QtWebView::load(const std::string& url) {
  if (!exists_) return;
  const QUrl u(QString::fromStdString(url));
  if (page_)
    page_->load(u);
  else
    browser_.open(url);
}

void QtWebView::stop() {
  if (page_) page_->stop();
}

void QtWebView::dispose() {
  exists_ = false;
  life_.reset();
  events_ = {};
  if (!page_) return;
  // Out of sight and out of the way of taps now; destroyed after the event that may have led
  // here has returned.
  if (QWidget* w = page_->widget()) w->hide();
  dying_.push_back(std::move(page_));
  if (!reaper_) reaper_ = std::make_unique<QObject>();
  QTimer::singleShot(0, reaper_.get(), [this] { dying_.clear(); });
}

QtAppInfo::QtAppInfo() {
  QFile f(":/descriptor.xml");
  if (f.open(QIODevice::ReadOnly)) descriptor_ = f.readAll().toStdString();
}

std::string QtAppInfo::languageCode() const {
  const QByteArray forced = qgetenv("MAZE_LANG");
  if (!forced.isEmpty()) return forced.toStdString();
  // "ja_JP" -> "ja"
  return QLocale::system().name().section('_', 0, 0).toStdString();
}

std::string QtAppInfo::osName() const {
  return QSysInfo::prettyProductName().toStdString();
}

QtPaths::QtPaths() {
  QString priv = qEnvironmentVariable("MAZE_DATA_DIR");
  if (priv.isEmpty()) priv = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(priv);
  private_ = priv.toStdString();
  QString shared = qEnvironmentVariable("MAZE_SHARED_DIR");
  if (shared.isEmpty()) shared = QDir::homePath();
  shared_ = shared.toStdString();
}

double QtTextMeasure::htmlHeight(const std::string& html, double width, double fontSize,
                                 double lineSpacing) const {
  return cache_.get(html, width, fontSize, lineSpacing, metrics_).height();
}

std::string QtTextMeasure::anchorAt(const std::string& html, double width, double fontSize,
                                    double lineSpacing, double x, double y) const {
  return cache_.get(html, width, fontSize, lineSpacing, metrics_).anchorAt(x, y);
}

}  // namespace shell

namespace shell {

void QtTextInput::focus(std::uint64_t controlUid) {
  if (window) window->focusTextInput(controlUid);
}

}  // namespace shell

#include "shell/qt/qt_platform.h"
#include "shell/qt/stage_widget.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include "shell/qt/art.h"

namespace shell {

platform::CalendarTime QtClock::localTime() const {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

QtHttp::QtHttp()
    : nam_(std::make_unique<QNetworkAccessManager>()), context_(std::make_unique<QObject>()) {}

QtHttp::~QtHttp() {
  context_.reset();
  nam_.reset();
}

void QtHttp::post(const std::string& url, const std::string& body,
                  std::function<void(const platform::HttpResult&)> done) {
  QNetworkRequest req(QUrl(QString::fromStdString(url)));
  req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  req.setTransferTimeout(kTransferTimeoutMs);
  QNetworkReply* reply = nam_->post(req, QByteArray::fromStdString(body));
  QObject::connect(
      reply, &QNetworkReply::finished, context_.get(), [reply, done = std::move(done)] {
        platform::HttpResult r;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        r.status = status.toInt();
        const QByteArray data = reply->readAll();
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
        if (answered && (!data.isEmpty() || success)) {
          r.ok = true;
          r.body = data.toStdString();
        } else if (reply->error() != QNetworkReply::NoError) {
          r.error = reply->errorString().toStdString();
        } else {
          r.error = "HTTP status " + std::to_string(r.status);
        }
        reply->deleteLater();
        if (done) done(r);
      });
}

void QtBrowser::open(const std::string& url) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

QtWebView::QtWebView(platform::Browser& browser) : browser_(browser) {}

QtWebView::~QtWebView() = default;

void QtWebView::show(const platform::WebViewRect&, const std::string& url,
                     std::function<void(const std::string&)> onLocationChange,
                     std::function<void(const std::string&)>) {
  pending_ = std::make_unique<QObject>();
  browser_.open(url);
  QTimer::singleShot(0, pending_.get(), [url, cb = std::move(onLocationChange)] {
    if (cb) cb(url);
  });
}

void QtWebView::close() {
  pending_.reset();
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
  return cache_.get(html, width, fontSize, lineSpacing).size().height();
}

std::string QtTextMeasure::anchorAt(const std::string& html, double width, double fontSize,
                                    double lineSpacing, double x, double y) const {
  QTextDocument& doc = cache_.get(html, width, fontSize, lineSpacing);
  return doc.documentLayout()->anchorAt(QPointF(x, y)).toStdString();
}

}  // namespace shell

namespace shell {

void QtTextInput::focus(std::uint64_t controlUid) {
  if (window) window->focusTextInput(controlUid);
}

}  // namespace shell

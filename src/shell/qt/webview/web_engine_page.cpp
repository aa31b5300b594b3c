// The web engine module: pages on Qt WebEngine for the share flow, loaded by the shell on first
// use (see QtWebView).
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "shell/qt/web_page.h"

// Qt's own hooks for the context that the engine reads at start: exported by QtGui, declared in
// no public header.
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace shell {

namespace {

// Only ordinary web pages: a remote page cannot lead the view to local files or other schemes.
bool allowedScheme(const QUrl& url) {
  const QString s = url.scheme();
  return s == QLatin1String("https") || s == QLatin1String("http") ||
         url.toString() == QLatin1String("about:blank");
}

class SharePage : public QWebEnginePage {
 public:
  SharePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // Camera, microphone, location, notifications, screen capture: none is ever granted.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
              setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest r) { r.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest r) { r.reject(); });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection s) { s.selectNone(); });
    // A page asking for a new window or tab opens it here, in the one view.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& r) {
      if (allowedScheme(r.requestedUrl())) setUrl(r.requestedUrl());
    });
  }

 protected:
  // The page itself goes to web addresses only; frames inside it keep the engine's own rules
  // (no local files from a remote page).
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return !isMainFrame || allowedScheme(url);
  }
};

// The view is a child of the game window and the page a child of the view: Qt's object tree owns
// them, and the window may take them with it when it goes first.
class EnginePage : public WebPage {
 public:
  EnginePage(QWidget* parent, QWebEngineProfile* profile, Events events)
      : view_(new QWebEngineView(parent)), events_(std::move(events)) {
    auto* page = new SharePage(profile, view_);
    view_->setPage(page);
    QWebEngineSettings* s = page->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);

    QObject::connect(page, &QWebEnginePage::urlChanged, view_, [this](const QUrl& u) {
      if (events_.locationChanged) events_.locationChanged(u);
    });
    // A load that failed (not one stopped, or replaced by the next).
    QObject::connect(page, &QWebEnginePage::loadingChanged, view_,
                     [this](const QWebEngineLoadingInfo& info) {
                       if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                         report(info.errorString());
                     });
    QObject::connect(page, &QWebEnginePage::certificateError, view_,
                     [this](QWebEngineCertificateError e) {
                       e.rejectCertificate();
                       report(QStringLiteral("certificate: ") + e.description());
                     });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view_,
                     [this](QWebEnginePage::RenderProcessTerminationStatus st, int code) {
                       if (st != QWebEnginePage::NormalTerminationStatus)
                         report(QStringLiteral("the page's process ended (%1)").arg(code));
                     });
    view_->show();
  }

  ~EnginePage() override {
    if (!view_) return;  // the window went first and took the view with it
    QObject::disconnect(view_->page(), nullptr, view_, nullptr);
    view_->hide();
    view_->page()->triggerAction(QWebEnginePage::Stop);
    view_->deleteLater();
  }

  QWidget* widget() override { return view_; }
  void load(const QUrl& url) override {
    if (view_) view_->load(url);
  }
  void stop() override {
    if (view_) view_->stop();
  }

 private:
  void report(const QString& why) {
    if (events_.loadError) events_.loadError(why);
  }
  QPointer<QWebEngineView> view_;
  Events events_;
};

class EngineFactory : public QObject, public WebPageFactory {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID MAZE_WEB_PAGE_FACTORY_IID)
  Q_INTERFACES(shell::WebPageFactory)

 public:
  EngineFactory() {
    // Chromium's sandbox refuses to start as root; only then does it go.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
      qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The engine arrives after the application was made, too late for the OpenGL contexts it
    // would share with it (asking for them at start-up costs every launch a context it rarely
    // needs): it draws in software, plenty for a page of text and two buttons.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu")) {
      flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
  }

  std::unique_ptr<WebPage> create(QWidget* parent, const QString& storageDir,
                                  WebPage::Events events) override {
    if (!profile_) {
      // The engine still reads the format of the application's shared context even when it
      // draws in software: give it one that is never created (so it costs no GL set-up). It
      // stays with the application, which the engine outlives only in its own shut-down.
      if (!qt_gl_global_share_context())
        qt_gl_set_global_share_context(new QOpenGLContext(QCoreApplication::instance()));
      profile_ = std::make_unique<QWebEngineProfile>(QStringLiteral("share"));
      if (!storageDir.isEmpty()) {
        // The player's sign-in lives here: readable by the player alone.
        QDir().mkpath(storageDir);
        QFile::setPermissions(
            storageDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        profile_->setPersistentStoragePath(storageDir);
        profile_->setCachePath(storageDir + QStringLiteral("/cache"));
      }
      // Nothing a page offers is saved or run: downloads are refused.
      QObject::connect(profile_.get(), &QWebEngineProfile::downloadRequested, profile_.get(),
                       [](QWebEngineDownloadRequest* d) { d->cancel(); });
    }
    return std::make_unique<EnginePage>(parent, profile_.get(), std::move(events));
  }

  void release() override { profile_.reset(); }

 private:
  std::unique_ptr<QWebEngineProfile> profile_;
};

}  // namespace

}  // namespace shell

#include "web_engine_page.moc"

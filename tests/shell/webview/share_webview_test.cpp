// The Twitter share through the real web engine: pages served on 127.0.0.1, the page laid over
// the game window, its addresses reaching the share flow. The picture of an open share is kept
// under shell-shots/ to be looked at.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "app/sharing.h"
#include "shell/qt/qt_platform.h"
#include "shell/qt/stage_widget.h"
#include "shot_util.h"
#include "support/test_app.h"

namespace {

using app::ShareFrom;
using namespace shelltest;
using testing_support::TestApp;

// A slow machine may take long to start the engine the first time: generous, but bounded.
constexpr int kEngineWaitMs = 120000;

template <class Pred>
bool waitFor(Pred done, int ms = kEngineWaitMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Serves fixed pages by path on 127.0.0.1, one reply per connection, and records the request
// targets it was asked for.
class PageServer {
 public:
  PageServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onData(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  std::string base() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/";
  }
  // The page for a path (the query is not part of it).
  std::map<std::string, std::string> pages;
  std::vector<std::string> targets;

 private:
  void onData(QTcpSocket* s) {
    QByteArray& buf = buffers_[s];
    buf += s->readAll();
    if (buf.indexOf("\r\n\r\n") < 0) return;
    const QList<QByteArray> line = buf.left(buf.indexOf("\r\n")).split(' ');
    const std::string target = line.size() > 1 ? line[1].toStdString() : "";
    buffers_.erase(s);
    targets.push_back(target);
    const auto page = pages.find(target.substr(0, target.find('?')));
    QByteArray reply;
    if (page == pages.end()) {
      reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
      const QByteArray body = QByteArray::fromStdString(page->second);
      reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    s->write(reply);
    s->disconnectFromHost();
  }
  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> buffers_;
};

// The game window of a registered player on the world ranking, with the real web view, and the
// share hosts on `server`.
struct ShareWindow {
  explicit ShareWindow(const std::string& hostBase)
      : view(browser, webDir.priv.string() + "/web"),
        t("ja", settingsFor(hostBase), view),
        w(t.controller()) {
    shelltest::onRankingWorldToShare(t);
    w.resize(480, 800);
    w.show();
    view.setWindow(&w);
  }
  static app::DeploymentSettings settingsFor(const std::string& base) {
    app::DeploymentSettings s;
    s.twitterIntent = base;
    s.twitterHome = base + "home/";
    s.twitterHomeMobile = base + "m/";
    return s;
  }
  // Taps a stage control through the window's mouse input, as a player would.
  bool tap(const std::string& name) {
    ui::Control* c = t.find(name);
    if (!c || !c->shown()) return false;
    t.waitForPresses();
    const ui::Rect r = c->stageRect();
    const QPointF at = w.letterbox().toWindow(QPointF(r.x + r.w / 2, r.y + r.h / 2));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const Qt::MouseButtons held =
          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
      QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
      QCoreApplication::sendEvent(&w, &e);
    }
    return true;
  }
  testing_support::TempPaths webDir;
  testing_support::FakeBrowser browser;
  shell::QtWebView view;
  TestApp t;
  shell::StageWidget w;
};

// The intent page posts at once and moves on to its completion page, as it does for a player
// already signed in.
const char* kPostingPage =
    "<html><body style='background:#1d9bf0'><script>"
    "window.onload = function() { setTimeout(function() {"
    "location.replace('/intent/tweet/complete?id=1'); }, 0); };"
    "</script>Posting</body></html>";
const char* kCompletePage = "<html><body>Done</body></html>";
// An intent page that stays, in a colour of its own.
const char* kStayingPage =
    "<html><body style='margin:0;background:#1d9bf0;color:white;font:40px sans-serif'>"
    "<p style='padding:40px'>Tweet page</p></body></html>";

}  // namespace

TEST(ShareWebView, APostEndsTheShareAndTheTextArrivesAsComposed) {
  PageServer server;
  server.pages["/intent/tweet"] = kPostingPage;
  server.pages["/intent/tweet/complete"] = kCompletePage;
  ShareWindow s(server.base());
  s.t.sharing().goTwitter(ShareFrom::World);
  ASSERT_TRUE(s.view.engineLoaded()) << "the web engine module did not load";
  ASSERT_TRUE(s.t.sharing().twitterOpen());
  QWidget* page = s.view.pageWidget();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->geometry(), QRect(0, 0, 480, 700));
  EXPECT_TRUE(s.t.visible("coverScreenMC"));

  ASSERT_TRUE(waitFor([&] { return !s.t.sharing().twitterOpen(); }))
      << "no completion page was reported";
  EXPECT_FALSE(s.t.visible("coverScreenMC"));
  EXPECT_EQ(s.t.find("tw_closeBtn"), nullptr);
  EXPECT_EQ(s.view.pageWidget(), nullptr);
  EXPECT_TRUE(s.browser.opened.empty());

  // The service got the text as composed: the "%0D" breaks as carriage returns, the rest as
  // it reads.
  ASSERT_FALSE(server.targets.empty());
  const std::string target = server.targets.front();
  const std::string prefix = "/intent/tweet?text=";
  ASSERT_EQ(target.rfind(prefix, 0), 0u) << target;
  const QString got =
      QUrl::fromPercentEncoding(QByteArray::fromStdString(target.substr(prefix.size())));
  std::string want = s.t.sharing().tw_postMessage;
  for (std::size_t at; (at = want.find("%0D")) != std::string::npos;) want.replace(at, 3, "\r");
  EXPECT_EQ(got.toStdString(), want);
  EXPECT_NE(want.find("現在3位\rタイム：01'23\"45 \rhttp://"), std::string::npos) << want;
}

TEST(ShareWebView, ALoadErrorKeepsThePageUntilClosed) {
  // A server that hangs up on every request without a word.
  QTcpServer rude;
  ASSERT_TRUE(rude.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&rude, &QTcpServer::newConnection, [&rude] {
    while (QTcpSocket* c = rude.nextPendingConnection()) {
      c->abort();
      c->deleteLater();
    }
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(rude.serverPort()) + "/";
  ShareWindow s(base);
  s.t.sharing().goTwitter(ShareFrom::Friend);
  ASSERT_TRUE(s.view.engineLoaded());
  ASSERT_TRUE(waitFor([&] { return s.t.text("coverScreenMC/msgMC") == "Twitter Access Error"; }));
  EXPECT_TRUE(s.t.sharing().twitterOpen());
  ASSERT_NE(s.view.pageWidget(), nullptr);
  EXPECT_TRUE(s.view.pageWidget()->isVisible());
  ASSERT_TRUE(s.tap("tw_closeBtn"));
  EXPECT_FALSE(s.t.sharing().twitterOpen());
  EXPECT_EQ(s.view.pageWidget(), nullptr);
  EXPECT_FALSE(s.t.visible("coverScreenMC"));
  // Nothing over the screen takes its taps any more.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const QPoint back = s.w.letterbox()
                          .toWindow(QPointF(s.t.find("btnReturn")->stageRect().x + 10,
                                            s.t.find("btnReturn")->stageRect().y + 10))
                          .toPoint();
  EXPECT_EQ(s.w.childAt(back), nullptr);
  ASSERT_TRUE(s.tap("btnReturn"));
  EXPECT_EQ(s.t.scene(), "ranking");
}

TEST(ShareWebView, AnOpenShareOverTheScreen) {
  PageServer server;
  server.pages["/intent/tweet"] = kStayingPage;
  ShareWindow s(server.base());
  s.t.sharing().goTwitter(ShareFrom::World);
  ASSERT_TRUE(s.view.engineLoaded());
  const QColor pageColour(0x1d, 0x9b, 0xf0);
  QImage img;
  // The page is painted by the engine when it is ready: look until it is there, its text too.
  auto whiteIn = [](const QImage& im, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += luminance(im.pixelColor(x, y)) > 230;
    return n;
  };
  ASSERT_TRUE(waitFor([&] {
    img = s.w.grab().toImage();
    return colourDistance(img.pixelColor(400, 600), pageColour) < 30 &&
           whiteIn(img, QRect(40, 40, 300, 80)) > 50;
  })) << "the page never showed";
  QDir().mkpath(MAZE_SHOTS_DIR);
  img.save(QString(MAZE_SHOTS_DIR) + "/share-twitter-open.png");
  // Above: the page, all the way across. Below it the strip: a dark band over the screen, the
  // close button bright in its corner, the message's white text beside it.
  EXPECT_LT(colourDistance(img.pixelColor(10, 690), pageColour), 30);
  EXPECT_LT(colourDistance(img.pixelColor(470, 10), pageColour), 30);
  const ui::Rect b = s.t.find("tw_closeBtn")->stageRect();
  EXPECT_GT(luminance(meanColour(img, {b.x + 10, b.y + 20, b.w - 20, 10})), 200);
  const ui::Rect m = s.t.find("coverScreenMC/msgMC")->stageRect();
  EXPECT_GT(whiteIn(img, QRect(int(m.x), int(m.y), int(m.w), int(m.h))), 100)
      << "the message is not drawn";
  EXPECT_LT(luminance(meanColour(img, {4, 720, 8, 40})), 110) << "no dark band under the message";

  // The page follows the window's size with the stage.
  s.w.resize(960, 1600);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(s.view.pageWidget()->geometry(), QRect(0, 0, 960, 1400));
  // The back key (Escape on a desktop) works while the page has the keyboard: it closes the
  // share and leaves the player on the ranking screen, which has the keyboard again.
  QWidget* page = s.view.pageWidget();
  page->setFocus();
  QWidget* focused = page->focusProxy() ? page->focusProxy() : page;
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(focused, &down);
  QCoreApplication::sendEvent(focused, &up);
  EXPECT_TRUE(waitFor([&] { return !s.t.sharing().twitterOpen(); }, 20000));
  EXPECT_EQ(s.t.scene(), "rankingWorld");
  EXPECT_EQ(s.view.pageWidget(), nullptr);
  EXPECT_FALSE(s.t.visible("coverScreenMC"));
  EXPECT_TRUE(s.w.hasFocus()) << "the keyboard stayed with the page";
  keepShot(s.w.grab().toImage(), "share-twitter-back-closed");
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&s.w, &again);
  EXPECT_EQ(s.t.scene(), "title");
}

// A page gets no camera, location or notifications, and cannot take the view to a local file.
TEST(ShareWebView, ThePageKeepsToTheWeb) {
  PageServer server;
  server.pages["/intent/tweet"] =
      "<html><body><script>"
      "function report(p) { return fetch('/report/' + p).catch(function() {}); }"
      "navigator.geolocation.getCurrentPosition(function() { report('geo-granted'); },"
      "  function() { report('geo-denied'); });"
      "Notification.requestPermission().then(function(p) { report('notify-' + p); });"
      "navigator.mediaDevices.getUserMedia({video: true}).then(function() { report('cam-granted'); "
      "},"
      "  function() { report('cam-denied'); });"
      "location.href = 'file:///tmp/complete.html';"
      "setTimeout(function() { location.replace('/intent/tweet/complete'); }, 1000);"
      "</script></body></html>";
  server.pages["/intent/tweet/complete"] = kCompletePage;
  ShareWindow s(server.base());
  s.t.sharing().goTwitter(ShareFrom::World);
  ASSERT_TRUE(s.view.engineLoaded());
  auto asked = [&](const std::string& what) {
    for (const std::string& t : server.targets)
      if (t == "/report/" + what) return true;
    return false;
  };
  ASSERT_TRUE(waitFor([&] {
    return !s.t.sharing().twitterOpen() && asked("geo-denied") && asked("notify-denied") &&
           asked("cam-denied");
  })) << "the page was not answered, or not closed";
  EXPECT_FALSE(asked("geo-granted"));
  EXPECT_FALSE(asked("notify-granted"));
  EXPECT_FALSE(asked("cam-granted"));
  // The share ended at the web completion page, not at the local file.
  bool completed = false;
  for (const std::string& t : server.targets) completed |= t == "/intent/tweet/complete";
  EXPECT_TRUE(completed);
}

namespace {

// The page processes of the engine this program started: the engine forks them from its helper
// processes (its children), so they are the helpers' children.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> out;
  const std::string taskDir = "/proc/" + std::to_string(parent) + "/task";
  DIR* tasks = ::opendir(taskDir.c_str());
  if (!tasks) return out;
  while (dirent* e = ::readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream children(taskDir + "/" + e->d_name + "/children");
    for (pid_t pid; children >> pid;) out.push_back(pid);
  }
  ::closedir(tasks);
  return out;
}

bool isEngineHelper(pid_t pid) {
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  const std::string args((std::istreambuf_iterator<char>(cmdline)),
                         std::istreambuf_iterator<char>());
  return args.find("QtWebEngineProcess") != std::string::npos;
}

std::vector<pid_t> pageProcesses() {
  std::vector<pid_t> out;
  for (pid_t helper : childrenOf(::getpid())) {
    if (!isEngineHelper(helper)) continue;
    for (pid_t page : childrenOf(helper))
      if (isEngineHelper(page)) out.push_back(page);
  }
  return out;
}

}  // namespace

// The page's process dying is a load error like any other: the player sees it and closes.
TEST(ShareWebView, ThePageProcessEndingIsALoadError) {
  PageServer server;
  server.pages["/intent/tweet"] = kStayingPage;
  ShareWindow s(server.base());
  s.t.sharing().goTwitter(ShareFrom::World);
  ASSERT_TRUE(s.view.engineLoaded());
  std::vector<pid_t> pids;
  ASSERT_TRUE(waitFor([&] {
    pids = pageProcesses();
    return !pids.empty() && !server.targets.empty();
  })) << "no page process";
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  ASSERT_TRUE(waitFor([&] { return s.t.text("coverScreenMC/msgMC") == "Twitter Access Error"; }));
  EXPECT_TRUE(s.t.sharing().twitterOpen());
  ASSERT_TRUE(s.tap("tw_closeBtn"));
  EXPECT_FALSE(s.t.sharing().twitterOpen());
  EXPECT_FALSE(s.t.visible("coverScreenMC"));
}

// A page whose certificate nobody vouches for is not shown: nothing is sent over that connection,
// and the player sees the access error.
TEST(ShareWebView, AnUntrustedCertificateIsRefused) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess openssl;
  openssl.start(OPENSSL_BIN,
                {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"),
                 "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  ASSERT_TRUE(openssl.waitForFinished(60000));
  ASSERT_EQ(openssl.exitCode(), 0);
  QFile keyFile(dir.filePath("key.pem"));
  ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(QSslCertificate::fromPath(dir.filePath("cert.pem")).value(0));
  tls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
  QSslServer server;
  server.setSslConfiguration(tls);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  int requests = 0;
  QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
    while (QTcpSocket* c = server.nextPendingConnection()) {
      QObject::connect(c, &QTcpSocket::readyRead, c, [&requests, c] {
        c->readAll();
        ++requests;
        c->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        c->disconnectFromHost();
      });
      QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
    }
  });
  ShareWindow s("https://127.0.0.1:" + std::to_string(server.serverPort()) + "/");
  s.t.sharing().goTwitter(ShareFrom::World);
  ASSERT_TRUE(s.view.engineLoaded());
  ASSERT_TRUE(waitFor([&] { return s.t.text("coverScreenMC/msgMC") == "Twitter Access Error"; }));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_EQ(requests, 0);
  EXPECT_TRUE(s.t.sharing().twitterOpen());
}

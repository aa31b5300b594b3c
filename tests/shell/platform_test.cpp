// The Qt implementations of the platform interfaces; HTTP against a real server on loopback.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/config.h"
#include "shell/qt/qt_platform.h"
#include "shell/qt/stage_widget.h"
#include "support/fakes.h"
#include "support/test_app.h"

namespace {

// Runs the event loop until `done` holds or a bounded time has passed.
template <class Pred>
bool waitFor(Pred done, int ms = 5000) {
  // The condition is tested before the clock, so one that already holds returns without running
  // any events. The predicate runs at least twice and must have no side effects.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked again rather than assumed, so a condition that came true in the last pass counts even if
  // the time ran out in the same pass.
  return done();
}

// A one-reply-per-connection HTTP server on 127.0.0.1 that records what it was sent.
class LoopbackServer {
 public:
  // `declaredLength` >= 0 announces that many bytes and closes after `body`: a reply cut off.
  LoopbackServer(int status, QByteArray body, int declaredLength = -1)
      : status_(status), body_(std::move(body)), declared_(declaredLength) {
    // Port 0 lets the system pick a free port, so tests running side by side do not collide; url()
    // reads the chosen one back.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One newConnection signal can stand for several waiting connections, so the queue is
      // drained each time.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        // The socket is also the context object, so the connection to the lambda, with its raw
        // pointer, ends when the socket is deleted.
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onData(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/regist/";
  }
  // Everything received, head and body, is appended here across connections, so the startsWith and
  // endsWith checks hold only for a server that gets a single request.
  QByteArray request;

 private:
  // Runs for each arriving piece and answers only once the head and the announced body are in.
  // Replying earlier could close the connection before the form body arrived, and the checks on
  // `request` would see half of it.
  void onData(QTcpSocket* s) {
    request += s->readAll();
    const int headEnd = request.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    int length = 0;
    for (const QByteArray& line : request.left(headEnd).split('\n')) {
      // The prefix is 15 characters long, hence mid(15); trimmed() takes off the leading space and
      // the \r left by splitting at \n.
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
    }
    // The 4 is the blank line's \r\n\r\n. For the body "name=%E8%BF%B7&x=1" the length is 18, so
    // the reply waits for headEnd + 22 bytes.
    if (request.size() < headEnd + 4 + length) return;
    QByteArray reply =
        "HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Type: text/xml\r\n";
    // The announced length is separate from what is written. With `declared_` at 400 and a 20-byte
    // body, the client is left 380 bytes short when the connection closes.
    const qsizetype announced = declared_ >= 0 ? declared_ : body_.size();
    reply += "Content-Length: " + QByteArray::number(announced) + "\r\nConnection: close\r\n\r\n";
    reply += body_;
    s->write(reply);
    // Closes only after the pending bytes are written, so the reply above still goes out whole.
    s->disconnectFromHost();
  }
  QTcpServer server_;
  int status_;
  QByteArray body_;
  int declared_;
};

// Runs one server and one client per status and body pair, and checks both the result handed to
// the callback and the bytes the server received.
TEST(ShellHttp, FormPostAndReplyByStatus) {
  // Whatever the status, a body is the service's answer for the game to read; an error status
  // with nothing to read is a failure.
  struct Case {
    int status;
    const char* body;
    bool ok;
  };
  const Case cases[] = {{200, "<result>true</result>", true},
                        {201, "<result>true</result>", true},
                        {404, "<result>false</result>", true},
                        {500, "<result>false</result>", true},
                        {200, "", true},
                        {404, "", false},
                        {503, "", false}};
  for (const Case& c : cases) {
    // The server is declared before the client and so outlives it within each round.
    LoopbackServer server(c.status, c.body);
    shell::QtHttp http;
    int calls = 0;
    platform::HttpResult got;
    http.post(server.url(), "name=%E8%BF%B7&x=1", [&](const platform::HttpResult& r) {
      ++calls;
      got = r;
    });
    // No events have run since post(), so a count above zero here would mean the callback ran
    // inside the call itself, before the caller had post()'s return value.
    EXPECT_EQ(calls, 0) << "completion must come later, on the event loop";
    ASSERT_TRUE(waitFor([&] { return calls > 0; })) << c.status;
    // Waiting stopped at the first call; this extra round of events gives a second one the chance
    // to show.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(calls, 1) << c.status;
    EXPECT_EQ(got.ok, c.ok) << c.status;
    // The status is expected for failures too: a 404 with an empty body has ok false but still
    // reports 404.
    EXPECT_EQ(got.status, c.status);
    if (c.ok) {
      EXPECT_EQ(got.body, c.body);
    } else {
      EXPECT_FALSE(got.error.empty());
    }
    EXPECT_TRUE(server.request.startsWith("POST /regist/ HTTP/1.1"))
        << server.request.left(40).toStdString();
    EXPECT_TRUE(
        server.request.toLower().contains("content-type: application/x-www-form-urlencoded"));
    // The form body must go out byte for byte: the escapes are already in place, and encoding them
    // again would turn %E8 into %25E8.
    EXPECT_TRUE(server.request.endsWith("\r\n\r\nname=%E8%BF%B7&x=1"));
  }
}

TEST(ShellHttp, AReplyCutOffMidwayIsATransportFailure) {
  // Announces 400 bytes, sends 20 and closes. The status is 200 and the body is not empty, so only
  // the missing bytes can mark this as a failure.
  LoopbackServer server(200, "<response><result>tr", 400);
  shell::QtHttp http;
  int calls = 0;
  platform::HttpResult got;
  http.post(server.url(), "a=1", [&](const platform::HttpResult& r) {
    ++calls;
    got = r;
  });
  ASSERT_TRUE(waitFor([&] { return calls > 0; }));
  EXPECT_FALSE(got.ok) << got.body;
  EXPECT_FALSE(got.error.empty());
}

TEST(ShellHttp, RefusedConnectionIsATransportFailure) {
  quint16 port = 0;
  {
    QTcpServer probe;  // a port that was free a moment ago, now closed
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Read while the probe still listens; the port is released at the end of this block, before
    // the request is made.
    port = probe.serverPort();
  }
  shell::QtHttp http;
  int calls = 0;
  platform::HttpResult got;
  http.post("http://127.0.0.1:" + std::to_string(port) + "/", "a=1",
            [&](const platform::HttpResult& r) {
              ++calls;
              got = r;
            });
  ASSERT_TRUE(waitFor([&] { return calls > 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(got.ok);
  EXPECT_FALSE(got.error.empty());
}

TEST(ShellHttp, DestroyedWithARequestPendingNeverCallsBack) {
  LoopbackServer server(200, "late");
  // Lives outside the inner block, so a callback that did come after the client's destruction
  // would write to a live variable and be noticed.
  bool called = false;
  {
    shell::QtHttp http;
    http.post(server.url(), "a=1", [&](const platform::HttpResult&) { called = true; });
  }
  // The client is gone before the event loop has run once since post(). Anything it left queued
  // would be delivered here.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_FALSE(called);
}

// A server on 127.0.0.1 that answers each request as the test scripts it, and says when a
// connection was closed by the client.
class ScriptedServer {
 public:
  using Answer = std::function<void(QTcpSocket*)>;
  // The answer function gets the socket and decides what to write and whether to hang up. It is
  // called once per connection.
  explicit ScriptedServer(Answer answer) : answer_(std::move(answer)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        // Each connection has its own buffer, owned by the lambda, so a head split over several
        // reads is put together without mixing connections.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
          *request += s->readAll();
          // The end of the head is enough; the form body is not waited for. When that body comes
          // in a later read, `answered_` keeps the same request from being counted and answered
          // twice.
          if (request->contains("\r\n\r\n") && !answered_.contains(s)) {
            answered_.insert(s);
            ++requests;
            answer_(s);
          }
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
          // Counts each disconnection, whichever side began it. The tests that read it use answers
          // that do not hang up, so there it shows the client's doing.
          ++closed;
          // A later socket may be allocated at the same address; left in the set, it would be
          // taken for one already answered.
          answered_.remove(s);
          s->deleteLater();
        });
      }
    });
  }
  std::string base() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/";
  }
  std::string url() const { return base() + "friend/list/"; }
  int requests = 0;
  int closed = 0;

 private:
  QTcpServer server_;
  Answer answer_;
  QSet<QTcpSocket*> answered_;
};

// A negative length leaves Content-Length out, so the body runs until the connection closes and
// the client cannot know its size in advance.
QByteArray head(qint64 length = -1) {
  QByteArray h = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n";
  if (length >= 0) h += "Content-Length: " + QByteArray::number(length) + "\r\n";
  return h + "\r\n";
}

// The number of calls is kept beside the result so that a missing completion and a doubled one can
// both be told from a single one.
struct Outcome {
  int calls = 0;
  platform::HttpResult result;
};

TEST(ShellHttp, AReplyThatDripsEndsAtTheDeadlineAndItsConnectionCloses) {
  // One byte every 50 ms keeps the inactivity time-out from ever firing.
  ScriptedServer server([](QTcpSocket* s) {
    // At one byte every 50 ms the announced 100000 bytes would take 5000 s, so the reply cannot
    // end by itself within the test.
    s->write(head(100000));
    // The timer is the socket's child and goes with it, so no tick writes to a deleted socket.
    auto* drip = new QTimer(s);
    QObject::connect(drip, &QTimer::timeout, s, [s] { s->write("x"); });
    drip->start(50);
  });
  shell::QtHttp http(/*deadlineMs=*/600);
  Outcome o;
  QElapsedTimer clock;
  clock.start();
  http.post(server.url(), "secret_id=a", [&](const platform::HttpResult& r) {
    ++o.calls;
    o.result = r;
  });
  ASSERT_TRUE(waitFor([&] { return o.calls > 0; }, 10000));
  // Shows that the failure came from the deadline and not at once; 100 ms below the 600 ms set
  // leaves room for timer inaccuracy.
  EXPECT_GE(clock.elapsed(), 500);
  EXPECT_FALSE(o.result.ok);
  EXPECT_EQ(o.result.error, "no end in time");
  EXPECT_EQ(http.inFlight(), 0u);
  EXPECT_TRUE(waitFor([&] { return server.closed == 1; })) << "the connection is let go";
  // Closing the connection can bring further events for the same request; none of them may
  // complete it again.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_EQ(o.calls, 1);
}

// The limit is inclusive: 1000 bytes pass and 1001 fail. With a declared length the size is known
// from the head; without one it shows only as the bytes come in, so both ways are tried.
TEST(ShellHttp, ABodyBeyondTheLimitIsATransportFailureHoweverItComes) {
  struct Case {
    const char* what;
    qint64 limit;
    qint64 size;
    bool declared;  // a Content-Length, or the body until the connection closes
    bool ok;
  } cases[] = {
      {"at the limit", 1000, 1000, true, true},
      {"declared past it", 1000, 1001, true, false},
      {"undeclared at the limit", 1000, 1000, false, true},
      {"undeclared past it", 1000, 5000, false, false},
      {"past the game's own limit", platform::kMaxReplyBytes,
       static_cast<qint64>(platform::kMaxReplyBytes) + 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray body(c.size, 'x');
    ScriptedServer server([&](QTcpSocket* s) {
      // A length of -1 makes head() omit the header; the disconnect after it is then what marks
      // the end of the body.
      s->write(head(c.declared ? c.size : -1) + body);
      s->disconnectFromHost();
    });
    shell::QtHttp http(shell::QtHttp::kDeadlineMs, c.limit);
    Outcome o;
    http.post(server.url(), "a=1", [&](const platform::HttpResult& r) {
      ++o.calls;
      o.result = r;
    });
    // The longer wait allows for the last case, which moves kMaxReplyBytes + 1 bytes over the
    // loopback.
    ASSERT_TRUE(waitFor([&] { return o.calls > 0; }, 20000));
    EXPECT_EQ(o.result.ok, c.ok) << o.result.error;
    if (c.ok) {
      EXPECT_EQ(o.result.body.size(), static_cast<std::size_t>(c.size));
    } else {
      EXPECT_EQ(o.result.error, "reply too large");
      // The part received before the limit was passed must not reach the caller.
      EXPECT_TRUE(o.result.body.empty());
    }
  }
}

TEST(ShellHttp, ACancelledRequestIsAbortedAndNeverCallsBack) {
  ScriptedServer server([](QTcpSocket*) {});  // never answers
  shell::QtHttp http;
  bool called = false;
  const platform::Http::RequestId id =
      http.post(server.url(), "a=1", [&](const platform::HttpResult&) { called = true; });
  // The request has to have reached the server first; cancelled before that, there might be no
  // connection whose closing could be counted.
  ASSERT_TRUE(waitFor([&] { return server.requests == 1; }));
  EXPECT_EQ(http.inFlight(), 1u);
  http.cancel(id);
  // Checked before any events run, so cancel() must drop the request from the count synchronously.
  EXPECT_EQ(http.inFlight(), 0u);
  EXPECT_TRUE(waitFor([&] { return server.closed == 1; })) << "the connection is closed at once";
  http.cancel(id);  // ended already: nothing
  // An id that was not handed out here must be ignored as well.
  http.cancel(id + 100);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_FALSE(called);
}

// The game gives up on a request (its screen was left, or 30 s passed) and the shell lets the
// connection go at once, rather than when the service finally answers.
TEST(ShellHttp, TheGameAbortsTheTransfersItGaveUpOn) {
  ScriptedServer server([](QTcpSocket*) {});  // never answers
  shell::QtHttp http;
  app::DeploymentSettings settings;
  // Points the game's service calls at the scripted server, so they travel through the real QtHttp
  // and not a fake.
  settings.productionBaseURL = server.base();
  testing_support::TestApp t("ja", settings, http);
  t.start();

  // A screen's own request, and the screen left.
  t.flow().gotoScene(app::SceneId::News);
  ASSERT_TRUE(waitFor([&] { return server.requests == 1; }));
  t.flow().gotoScene(app::SceneId::Other);
  // No events run between leaving the scene and this check: the abort has to happen within
  // gotoScene() itself.
  EXPECT_EQ(http.inFlight(), 0u);
  EXPECT_TRUE(waitFor([&] { return server.closed == 1; }));

  // A request of the whole app, past the game's time-out.
  t.notifications().getNewsCount([](int) {});
  // The count is cumulative: one request from the News scene and one from getNewsCount().
  ASSERT_TRUE(waitFor([&] { return server.requests == 2; }));
  t.advanceTimeOnly(app::ServiceClient::kTimeoutMs);
  EXPECT_EQ(t.service().pending(), 0);
  EXPECT_EQ(http.inFlight(), 0u);
  // The first closing came from the scene that was left, the second from the time-out.
  EXPECT_TRUE(waitFor([&] { return server.closed == 2; }));
}

TEST(ShellPlatform, AppInfoLanguageOverrideAndDescriptorNames) {
  shell::QtAppInfo info;
  // `info` already exists at this point, and its answer follows each change of the variable, so
  // the variable must be read on each call and not kept from construction.
  qputenv("MAZE_LANG", "ja");
  EXPECT_EQ(info.languageCode(), "ja");
  qputenv("MAZE_LANG", "fr");
  EXPECT_EQ(info.languageCode(), "fr");
  qunsetenv("MAZE_LANG");
  // Without the override the answer depends on the machine, so only its presence can be checked.
  EXPECT_FALSE(info.languageCode().empty());
  EXPECT_FALSE(info.osName().empty());
  // The descriptor shipped in the binary names the game in both languages.
  EXPECT_EQ(app::descriptorName(info.descriptor(), "ja"), "迷路");
  EXPECT_EQ(app::descriptorName(info.descriptor(), "en"), "Maze");
  EXPECT_EQ(app::descriptorName(info.descriptor(), "de"), "Maze");  // the first tagged name
}

TEST(ShellPlatform, PathsFollowTheirOverridesAndThePrivateOneExists) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  // Two levels that do not exist yet, so creating only the last one would not be enough.
  const QString priv = tmp.path() + "/deep/private";
  qputenv("MAZE_DATA_DIR", priv.toUtf8());
  qputenv("MAZE_SHARED_DIR", tmp.path().toUtf8());
  // The overrides are set only around this construction and removed before the getters are called,
  // so QtPaths must take them in its constructor.
  shell::QtPaths paths;
  qunsetenv("MAZE_DATA_DIR");
  qunsetenv("MAZE_SHARED_DIR");
  EXPECT_EQ(paths.privateDir(), priv.toStdString());
  EXPECT_TRUE(QDir(priv).exists());
  EXPECT_EQ(paths.sharedDir(), tmp.path().toStdString());
  shell::QtPaths defaults;
  EXPECT_EQ(defaults.sharedDir(), QDir::homePath().toStdString());
}

// Compares heights with each other, with slack, since exact values depend on the fonts installed:
// three lines must exceed 2.5 times one line, and double the font size 1.6 times.
TEST(ShellPlatform, TextMeasureGrowsWithTextAndNarrowerWidth) {
  shell::QtTextMeasure m;
  const std::string one = "お知らせ";
  const std::string many = "お知らせ<br>二行目<br>三行目";
  const std::string para(40, 'w');
  const double h1 = m.htmlHeight(one, 400, 22);
  EXPECT_GT(h1, 15);
  EXPECT_GT(m.htmlHeight(many, 400, 22), h1 * 2.5);
  EXPECT_GT(m.htmlHeight("<p>" + para + " " + para + " " + para + "</p>", 200, 22),
            m.htmlHeight("<p>" + para + " " + para + " " + para + "</p>", 2000, 22));
  EXPECT_GT(m.htmlHeight(one, 400, 44), h1 * 1.6);
}

// Without the web engine module (turned off, or a file that is no module) the page's addresses
// go to the system browser, and nothing comes back as a page event; after dispose() nothing goes
// out at all.
TEST(ShellPlatform, WebViewWithoutTheEngineOpensTheBrowser) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString notAModule = dir.filePath("libmazewebview.so");
  {
    QFile f(notAModule);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library");
  }
  for (const QString& module : {QStringLiteral("none"), notAModule}) {
    SCOPED_TRACE(module.toStdString());
    // Set before the view is constructed, and again for each of the two module values.
    qputenv("MAZE_WEBVIEW_MODULE", module.toUtf8());
    testing_support::FakeBrowser browser;
    shell::QtWebView view(browser, "");
    testing_support::TestApp t;
    shell::StageWidget window(t.controller());
    view.setWindow(&window);
    int events = 0;
    platform::WebView::Events ev;
    ev.locationChanged = [&](const std::string&) { ++events; };
    ev.loadError = [&](const std::string&) { ++events; };
    const std::string url = "https://share.example/intent/tweet?text=%E3%81%82%0Dhi";
    view.load(url);  // no page yet
    EXPECT_TRUE(browser.opened.empty());
    view.create({0, 0, 480, 700}, ev);
    view.load(url);
    view.stop();
    EXPECT_FALSE(view.engineLoaded());
    // Three loads so far would be wrong to expect: only the one after create() counts, and stop()
    // opens nothing. The address must arrive unchanged, with %0D still escaped.
    EXPECT_EQ(browser.opened, std::vector<std::string>{url});
    view.dispose();
    view.load(url);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(events, 0);
  }
  // The environment belongs to the whole process, so the override is removed for the tests that
  // follow.
  qunsetenv("MAZE_WEBVIEW_MODULE");
}

TEST(ShellPlatform, ClockIsMonotonicAndCalendarIsNow) {
  shell::QtClock clock;
  // Read before the timer starts, so the span measured by the clock includes the timer's 15 ms.
  const auto a = clock.monotonicMs();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 15) {
  }
  EXPECT_GE(clock.monotonicMs() - a, 15);
  const platform::CalendarTime c = clock.localTime();
  const QDate today = QDate::currentDate();
  EXPECT_EQ(c.year, today.year());
  // QDate counts months from 1, so CalendarTime must too.
  EXPECT_EQ(c.month, today.month());
}

}  // namespace

// Waiting for a real service's replies in end-to-end tests: the shell's HTTP client answers
// through the Qt event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <pugixml.hpp>
#include <string>

#include "shell/qt/qt_platform.h"
#include "support/test_app.h"

namespace e2e {

// Runs the event loop until `done` holds; bounded so that a lost reply fails the test.
inline bool until(const std::function<bool()>& done, int boundMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Until no request of the game is still out.
inline bool idle(testing_support::TestApp& t) {
  return until([&] { return t.service().pending() == 0; });
}

struct Reply {
  bool ok = false;
  std::string body, error;
};

// Posts through the shell's client and runs the event loop until the reply (bounded).
inline Reply post(shell::QtHttp& http, const std::string& url, const std::string& body) {
  Reply r;
  bool done = false;
  QEventLoop loop;
  http.post(url, body, [&](const platform::HttpResult& res) {
    r.ok = res.ok;
    r.body = res.body;
    r.error = res.error;
    done = true;
    loop.quit();
  });
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  if (!done) loop.exec();
  return r;
}

// The text of the element at `path` below the reply's root, "<unparsed>" for a body that is
// not XML.
inline std::string child(const std::string& xml, const char* path) {
  pugi::xml_document doc;
  if (!doc.load_string(xml.c_str())) return "<unparsed>";
  return doc.document_element().select_node(path).node().text().as_string();
}

}  // namespace e2e

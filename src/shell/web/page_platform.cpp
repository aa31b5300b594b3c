/*
 * Browser facts cross from JavaScript as malloc'd UTF-8 buffers that become owned strings; the
 * constructor fills all three app fields, and reload() renews only the language.
 */
#include "shell/web/page_platform.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

// The page's side of these calls is `mazePage` in game.js.
// clang-format off
EM_JS(char*, maze_js_language, (), {
  var l = String(navigator.language || "").toLowerCase();
  var n = lengthBytesUTF8(l) + 1, p = _malloc(n);
  stringToUTF8(l, p, n);
  return p;
});
EM_JS(char*, maze_js_os, (), {
  var s = 'Web ' + String(navigator.platform || "").slice(0, 64);
  var n = lengthBytesUTF8(s) + 1, p = _malloc(n);
  stringToUTF8(s, p, n);
  return p;
});
// clang-format on

namespace web {

namespace {

// Takes ownership of p: the text is copied before the buffer is freed, and null gives an empty
// string.
std::string takeString(char* p) {
  std::string s = p ? p : "";
  std::free(p);
  return s;
}

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::int64_t PageClock::monotonicMs() const {
  return static_cast<std::int64_t>(emscripten_get_now());
}

platform::CalendarTime PageClock::localTime() const {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

PageAppInfo::PageAppInfo() : os_(takeString(maze_js_os())) {
  // Embedded in the bundle at build time.
  descriptor_ = readFile("/app/descriptor.xml");
  reload();
}

void PageAppInfo::reload() {
  const std::string l = takeString(maze_js_language());
  // Without a hyphen find() gives npos, so "ja" is kept whole.
  lang_ = l.substr(0, l.find('-'));
}

}  // namespace web

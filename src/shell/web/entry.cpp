// The wasm module's entry: the page calls maze_web_step() from its own timer and shows
// maze_web_report() when a step says the program has ended.
#include <emscripten/emscripten.h>

#include <string>

#include "shell/web/page_program.h"

namespace {

std::unique_ptr<web::PageProgram>& program() {
  static std::unique_ptr<web::PageProgram> p = web::makePageProgram();
  return p;
}

std::string& lastReport() {
  static std::string r;
  return r;
}

}  // namespace

extern "C" {

// Runs one step with `ms` of page time; 0 running, 1 passed, 2 failed.
EMSCRIPTEN_KEEPALIVE int maze_web_step(int ms) {
  return static_cast<int>(program()->step(ms < 0 ? 0 : ms));
}

// Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* maze_web_report() {
  lastReport() = program()->report();
  return lastReport().c_str();
}

}  // extern "C"

int main() {
  program();
  return 0;
}

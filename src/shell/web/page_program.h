#pragma once

#include <memory>
#include <string>

namespace web {

// What the page runs in the core, one step per call: the page owns time and hands each step the
// milliseconds it may move on, so nothing in the wasm module waits or loops on its own.
class PageProgram {
 public:
  enum class State { Running = 0, Passed = 1, Failed = 2 };
  virtual ~PageProgram() = default;
  virtual State step(int ms) = 0;
  // One line for the page: what ran, and the failure or the result.
  virtual std::string report() const = 0;
};

// The program this bundle was built with.
std::unique_ptr<PageProgram> makePageProgram();

}  // namespace web

#pragma once

#include <string>
#include <utility>

namespace storage {

// Outcome of a storage operation: success, or the error text to show to the player.
struct [[nodiscard]] Status {
  bool ok = true;
  std::string error;

  static Status success() { return {}; }
  static Status failure(std::string text) { return {false, std::move(text)}; }
  explicit operator bool() const { return ok; }
};

}  // namespace storage

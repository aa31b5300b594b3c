#pragma once

#include <string>

namespace platform {

class Paths {
 public:
  virtual ~Paths() = default;
  // The application's private directory (saved record, play history). Exists.
  virtual std::string privateDir() const = 0;
  // The user's directory shared between the maker's apps.
  virtual std::string sharedDir() const = 0;
};

}  // namespace platform

#pragma once

#include <string>

#include "platform/paths.h"

namespace web {

// The two folders of the module's file system the core writes in, each kept in the browser by a
// WebStorage of its own ("private" and "shared" in the origin's database "maze").
//
// The shared folder holds the device's shared ID file. A browser has no folder that several
// apps of a maker share: its one equivalent is the origin's own storage, so the file is shared by
// every game of the maker served from the same origin (scheme, host and port), and by no other.
//
// Wiring: construct before the core; give each folder's WebStorage the matching path and load
// both before the core starts.
class WebPaths : public platform::Paths {
 public:
  static constexpr const char* kPrivate = "/maze/private";
  static constexpr const char* kShared = "/maze/shared";
  // Makes both folders in the module's file system.
  WebPaths();
  std::string privateDir() const override { return kPrivate; }
  std::string sharedDir() const override { return kShared; }
};

}  // namespace web

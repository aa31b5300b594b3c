// The browser build's files, served under one path so that the game and its service share one
// origin. Every file is read at start: a request is answered from memory and never waits on the
// disk, and only what lay inside the folder then can ever be served.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/router.h"

namespace maze::http {

class StaticFiles {
 public:
  struct Limits {
    std::size_t maxFileBytes = std::size_t{64} << 20;
    std::size_t maxTotalBytes = std::size_t{256} << 20;
    std::size_t maxFiles = 4096;
  };

  // Reads every regular file under `root` for the path `prefix` ("/play/"). Symbolic links (to
  // files or folders, at any depth) and other kinds of entries are passed over. False with
  // `error` when the root is not a readable folder, a file cannot be read or a limit is passed.
  bool load(const std::string& root, std::string prefix, std::string& error, Limits limits);
  bool load(const std::string& root, std::string prefix, std::string& error) {
    return load(root, std::move(prefix), error, Limits{});
  }

  // Whether a request's path (without its query) is one of these files' (the prefix, or the
  // prefix without its last slash).
  bool covers(std::string_view path) const;
  // The answer to GET or HEAD of `path` (covered); `ifNoneMatch` is the request's header.
  Answer answer(std::string_view method, std::string_view path, std::string_view ifNoneMatch) const;

  std::size_t files() const { return files_.size(); }
  const std::string& prefix() const { return prefix_; }

  // The headers of every answer: a strict policy of what the page may load and run (its own
  // scripts and WebAssembly, nothing inline), and no guessing of content types.
  static constexpr const char* kContentSecurityPolicy =
      "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
      "img-src 'self' data: blob:; connect-src 'self'; worker-src 'self'; manifest-src 'self'; "
      "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

  // The content type by the name's extension.
  static const char* contentType(std::string_view name);
  // Whether a name carries a hash of its content ("game.3f9a1c2b.wasm"): cached for good.
  static bool hashedName(std::string_view name);

 private:
  struct File {
    std::shared_ptr<const std::string> body;
    std::string contentType;
    std::string etag;
    std::string lastModified;
    bool immutable = false;
  };
  // The relative path a request names, or none when it is malformed or leaves the folder.
  static std::optional<std::string> relativePath(std::string_view rest);

  std::string prefix_;
  std::map<std::string, File, std::less<>> files_;
};

}  // namespace maze::http

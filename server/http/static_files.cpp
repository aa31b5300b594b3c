/*
 * Copies a folder's regular files into memory once, then answers GET and HEAD requests from that
 * copy. `load` fills the map from relative path to bytes and ready-made header values, and has to
 * succeed before there is anything to serve. For a request, `covers` decides whether the path
 * belongs here, and `answer` relies on that having been checked. `answer` cuts off the prefix,
 * decodes the rest with `relativePath` and looks the result up in the map. `load` puts file names
 * through the same `relativePath`, so keys and requests share one form.
 */
#include "http/static_files.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "service/crypto.h"

namespace maze::http {

namespace fs = std::filesystem;

namespace {

// Formats in UTC, which the literal GMT in the pattern relies on: 0 gives "Thu, 01 Jan 1970
// 00:00:00 GMT".
std::string httpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::array<char, 64> buf{};
  const std::size_t n = std::strftime(buf.data(), buf.size(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return std::string(buf.data(), n);
}

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Returns -1 for anything but a hex digit; `relativePath` and `hashedName` both test for that
// sign.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Answer plain(unsigned status, const char* text) {
  Answer a;
  a.status = status;
  a.body = text;
  a.contentType = "text/plain; charset=UTF-8";
  return a;
}

// Whether the list of entity tags of an If-None-Match header holds `etag` (weakly compared).
bool matches(std::string_view header, std::string_view etag) {
  std::size_t i = 0;
  while (i < header.size()) {
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t' || header[i] == ',')) ++i;
    if (i >= header.size()) break;
    if (header[i] == '*') return true;
    // The weak mark is skipped, so W/"abc" and "abc" compare equal.
    if (header.substr(i, 2) == "W/") i += 2;
    // A malformed list counts as no match, so the client gets the full body rather than a 304.
    if (i >= header.size() || header[i] != '"') return false;
    const std::size_t close = header.find('"', i + 1);
    if (close == std::string_view::npos) return false;
    if (header.substr(i, close + 1 - i) == etag) return true;
    i = close + 1;
  }
  return false;
}

}  // namespace

const char* StaticFiles::contentType(std::string_view name) {
  struct Type {
    const char* ext;
    const char* type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=UTF-8"},
      {".js", "text/javascript; charset=UTF-8"},
      {".mjs", "text/javascript; charset=UTF-8"},
      {".wasm", "application/wasm"},
      {".css", "text/css; charset=UTF-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=UTF-8"},
      {".ogg", "audio/ogg"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".woff2", "font/woff2"},
  };
  // The comparison is case-sensitive, and each extension includes its dot, so "a.mjs" does not
  // match ".js".
  for (const Type& t : kTypes)
    if (endsWith(name, t.ext)) return t.type;
  return "application/octet-stream";
}

bool StaticFiles::hashedName(std::string_view name) {
  // Only the last path component counts, so dots in folder names cannot make a file look hashed.
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  // A part between dots of at least 8 hex digits, not the first part (the name) nor the last.
  std::size_t start = name.find('.');
  // For "game.3f9a1c2b.wasm" the part between the dots has 8 hex digits, so the result is true.
  // "3f9a1c2b.js" has a single dot, hence no middle part, and gives false.
  while (start != std::string_view::npos) {
    const std::size_t end = name.find('.', start + 1);
    if (end == std::string_view::npos) return false;
    const std::string_view part = name.substr(start + 1, end - start - 1);
    bool hex = part.size() >= 8;
    for (char c : part) hex = hex && hexValue(c) >= 0;
    if (hex) return true;
    start = end;
  }
  return false;
}

bool StaticFiles::load(const std::string& root, std::string prefix, std::string& error,
                       Limits limits) {
  files_.clear();
  // Every failure leaves the map empty, so a load that stops halfway never serves part of a
  // folder.
  auto fail = [&](std::string why) {
    error = std::move(why);
    files_.clear();
    return false;
  };
  if (prefix.empty() || prefix.front() != '/' || prefix.back() != '/') {
    return fail("the path must begin and end with /");
  }
  prefix_ = std::move(prefix);
  std::error_code ec;
  const fs::path base = fs::canonical(root, ec);
  if (ec || !fs::is_directory(base, ec)) {
    return fail(root + ": not a folder");
  }
  std::size_t total = 0;
  // The iterator follows no symbolic link to a folder; links to files are passed over below.
  fs::recursive_directory_iterator it(base, fs::directory_options::none, ec);
  // An error while walking ends the loop with `ec` set; the check after the loop turns that into a
  // failure instead of accepting a partial tree.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    // Asks about the entry itself, not its target, so a symbolic link is not a regular file and is
    // skipped.
    const fs::file_status st = entry.symlink_status(ec);
    if (ec) break;
    if (!fs::is_regular_file(st)) continue;
    const std::string rel = entry.path().lexically_relative(base).generic_string();
    // Names a request could not reach are not kept.
    if (rel.empty() || !relativePath(rel) || *relativePath(rel) != rel) continue;
    if (files_.size() >= limits.maxFiles) {
      return fail(root + ": more than " + std::to_string(limits.maxFiles) + " files");
    }
    std::ifstream in(entry.path(), std::ios::binary);
    struct stat sb {};
    if (!in || ::stat(entry.path().c_str(), &sb) != 0) {
      return fail(entry.path().string() + ": cannot be read");
    }
    // Checked before reading, so an oversized file is refused without being loaded.
    if (static_cast<std::size_t>(sb.st_size) > limits.maxFileBytes) {
      return fail(entry.path().string() + ": larger than " + std::to_string(limits.maxFileBytes) +
                  " bytes");
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(sb.st_size));
    // Read at most one byte past the bound: a file that grows meanwhile is still bounded.
    std::array<char, 65536> chunk{};
    // The last read usually comes up short and sets the stream's fail state, which ends the loop;
    // `gcount` still tells how many bytes arrived.
    while (in && bytes.size() <= limits.maxFileBytes) {
      in.read(chunk.data(), chunk.size());
      bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end also sets the fail bit, so only `bad` tells a real read error apart.
    if (in.bad()) {
      return fail(entry.path().string() + ": cannot be read");
    }
    if (bytes.size() > limits.maxFileBytes || total + bytes.size() > limits.maxTotalBytes) {
      return fail(root + ": larger than the limits");
    }
    total += bytes.size();
    File f;
    const store::Hash h = service::sha256(bytes);
    // The tag comes from the content alone, so a file rewritten with the same bytes keeps its tag
    // across restarts.
    f.etag = "\"" + service::toHex(h.data(), 16) + "\"";
    f.lastModified = httpDate(sb.st_mtime);
    f.contentType = contentType(rel);
    f.immutable = hashedName(rel);
    f.body = std::make_shared<const std::string>(std::move(bytes));
    files_.emplace(rel, std::move(f));
  }
  if (ec) {
    return fail(root + ": " + ec.message());
  }
  return true;
}

// With the prefix "/play/", both "/play/x" and "/play" are covered but "/player" is not. Before a
// prefix is set, nothing is.
bool StaticFiles::covers(std::string_view path) const {
  if (prefix_.empty()) return false;
  return path.substr(0, prefix_.size()) == prefix_ ||
         path == std::string_view(prefix_).substr(0, prefix_.size() - 1);
}

std::optional<std::string> StaticFiles::relativePath(std::string_view rest) {
  std::string out;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%') {
      if (i + 2 >= rest.size()) return std::nullopt;
      const int hi = hexValue(rest[i + 1]);
      const int lo = hexValue(rest[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      // An encoded separator would name a folder's file in a way no link does.
      if (c == '/') return std::nullopt;
      i += 2;
    }
    // Tested after decoding, so %00 and %5c are refused like the raw characters. The cast keeps
    // bytes above 0x7F, as in UTF-8 names, from counting as negative and being refused.
    if (c == '\0' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    out += c;
  }
  // No empty, "." or ".." part: the path stays inside the folder by its words alone.
  std::size_t start = 0;
  // Runs on the decoded text, so "%2e%2e" is caught as "..". An empty last part is allowed: "" and
  // "docs/" pass, "a//b" does not.
  while (start <= out.size()) {
    std::size_t end = out.find('/', start);
    if (end == std::string::npos) end = out.size();
    const std::string_view part = std::string_view(out).substr(start, end - start);
    const bool last = end == out.size();
    if ((part.empty() && !last) || part == "." || part == "..") return std::nullopt;
    start = end + 1;
  }
  return out;
}

Answer StaticFiles::answer(std::string_view method, std::string_view path,
                           std::string_view ifNoneMatch) const {
  Answer a;
  const bool head = method == "HEAD";
  if (method != "GET" && !head) {
    // `plain` replaces the whole answer, so headers are added only after it.
    a = plain(405, "Method not allowed\n");
    a.allow = "GET, HEAD";
  } else if (path.size() < prefix_.size()) {
    // The prefix without its slash: where its relative links resolve.
    a = plain(301, "Moved\n");
    a.headers.emplace_back("Location", prefix_);
  } else {
    std::optional<std::string> rel = relativePath(path.substr(prefix_.size()));
    // "/play/" becomes "index.html" and "/play/docs/" becomes "docs/index.html"; "/play/docs" gets
    // no such help and is looked up as a file.
    if (rel && (rel->empty() || rel->back() == '/')) *rel += "index.html";
    auto it = rel ? files_.find(*rel) : files_.end();
    if (it == files_.end()) {
      a = plain(404, "Not found\n");
    } else {
      const File& f = it->second;
      a.contentType = f.contentType;
      a.headers.emplace_back("ETag", f.etag);
      a.headers.emplace_back("Last-Modified", f.lastModified);
      // Named by their content, files never change; the rest (the page, the worker, the
      // manifest) are asked after on every use, cheaply by their tag.
      a.headers.emplace_back("Cache-Control",
                             f.immutable ? "public, max-age=31536000, immutable" : "no-cache");
      if (!ifNoneMatch.empty() && matches(ifNoneMatch, f.etag)) {
        // The tag and caching headers set above stay on the 304; only the body and its type are
        // left out.
        a.status = 304;
        a.contentType.clear();
      } else {
        // Shares the stored bytes instead of copying them for each request.
        a.sharedBody = f.body;
      }
    }
  }
  // Added after all branches, so redirects and errors carry these headers too.
  a.headers.emplace_back("Content-Security-Policy", kContentSecurityPolicy);
  a.headers.emplace_back("X-Content-Type-Options", "nosniff");
  a.headOnly = head;
  return a;
}

}  // namespace maze::http

// The browser build's files as the service serves them: only files inside the folder, by name,
// with their types, caching and policy headers.
#include "http/static_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace fs = std::filesystem;
using maze::http::Answer;
using maze::http::StaticFiles;

namespace {

// Parent folders are made first, so a nested name such as icons/icon-192.png needs no setup of its
// own. The stream is a temporary that closes at the end of its statement, so the bytes are written
// out before the caller goes on to load the folder.
void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Names are compared exactly, case included, and the first match wins. A header that is absent
// comes back as an empty string, so a check on its value fails without stopping the test.
std::string header(const Answer& a, const std::string& name) {
  for (const auto& [n, v] : a.headers)
    if (n == name) return v;
  return {};
}

// An answer holds its bytes in one of two places; the shared body takes precedence whenever it is
// set, even if it is empty.
std::string body(const Answer& a) {
  return a.sharedBody ? *a.sharedBody : a.body;
}

// A bundle folder beside a secret it must never show, with links out of the folder.
struct Bundle {
  Bundle() {
    const fs::path root = dir.file("web");
    write(root / "index.html", "<!doctype html>page");
    write(root / "game.js", "js");
    // The length is given because the bytes start with a zero: built from the literal alone, the
    // string would end there and the file would be empty.
    write(root / "game.wasm", std::string("\0asm", 4));
    write(root / "game.3f9a1c2b.wasm", "hashed");
    write(root / "manifest.webmanifest", "{}");
    write(root / "icons/icon-192.png", "png");
    write(root / "sub/index.html", "sub page");
    write(dir.file("secret.txt"), "secret");
    fs::create_symlink(dir.file("secret.txt"), root / "link.txt");
    // This link leads back above the root, so a walk that followed it would reach secret.txt and
    // then web itself again.
    fs::create_directory_symlink(dir.file(""), root / "up");
    std::string error;
    loaded = files.load(root.string(), "/play/", error);
    // A fatal assertion cannot be used in a constructor, so the result is kept in loaded and each
    // test asserts it before asking for anything.
    EXPECT_TRUE(loaded) << error;
  }
  Answer get(const std::string& path, const std::string& ifNoneMatch = {}) const {
    return files.answer("GET", path, ifNoneMatch);
  }

  // Declared before files, so the folder is made first and removed only after files is destroyed.
  maze::testing::TempDir dir;
  StaticFiles files;
  bool loaded = false;
};

}  // namespace

TEST(StaticFiles, ServesOnlyFilesInsideTheFolderByTheirNames) {
  Bundle b;
  ASSERT_TRUE(b.loaded);
  // Seven regular files are written under web, counting the two in icons and sub; following either
  // link would raise the number.
  EXPECT_EQ(b.files.files(), 7u) << "the links are passed over";
  struct Case {
    const char* path;
    unsigned status;
    const char* body;
  } cases[] = {
      {"/play/", 200, "<!doctype html>page"},
      {"/play/index.html", 200, "<!doctype html>page"},
      {"/play/icons/icon-192.png", 200, "png"},
      {"/play/sub/", 200, "sub page"},
      {"/play/%69ndex.html", 200, "<!doctype html>page"},  // an encoded letter is that letter
      {"/play/sub", 404, nullptr},                         // a folder is no file, nor listed
      {"/play/icons/", 404, nullptr},
      {"/play/missing.js", 404, nullptr},
      {"/play/link.txt", 404, nullptr},
      {"/play/up/secret.txt", 404, nullptr},
      {"/play/../secret.txt", 404, nullptr},
      {"/play/%2e%2e/secret.txt", 404, nullptr},
      {"/play/%2E%2E/secret.txt", 404, nullptr},
      {"/play/sub/../index.html", 404, nullptr},
      {"/play/./index.html", 404, nullptr},
      {"/play/icons%2ficon-192.png", 404, nullptr},
      {"/play/icons%2Ficon-192.png", 404, nullptr},
      {"/play/icons\\icon-192.png", 404, nullptr},
      {"/play/icons//icon-192.png", 404, nullptr},
      {"/play/index.html%00", 404, nullptr},
      {"/play/index.html%", 404, nullptr},
      {"/play/index.html%4", 404, nullptr},
      {"/play/%zzindex.html", 404, nullptr},
  };
  for (const Case& c : cases) {
    // Covering a path only means that it falls under the prefix. Paths that end in 404 are covered
    // too, and the status is left to answer().
    ASSERT_TRUE(b.files.covers(c.path)) << c.path;
    const Answer a = b.get(c.path);
    EXPECT_EQ(a.status, c.status) << c.path;
    // A null body marks a refusal: its wording is left free, as long as the secret does not show
    // in it.
    if (c.body)
      EXPECT_EQ(body(a), c.body) << c.path;
    else
      EXPECT_EQ(body(a).find("secret"), std::string::npos) << c.path;
  }
  // The prefix without its slash moves to it, so the page's relative links resolve.
  ASSERT_TRUE(b.files.covers("/play"));
  const Answer moved = b.get("/play");
  EXPECT_EQ(moved.status, 301u);
  EXPECT_EQ(header(moved, "Location"), "/play/");
  // "/playground" begins with the same letters as the prefix, so matching has to stop at a slash
  // and not just compare leading characters.
  for (const char* other : {"/", "/playground", "/pla", "/information/maze/jp.xml"})
    EXPECT_FALSE(b.files.covers(other)) << other;
}

TEST(StaticFiles, TypesCachingAndPolicy) {
  Bundle b;
  ASSERT_TRUE(b.loaded);
  struct Case {
    const char* path;
    const char* type;
    const char* cache;
  } cases[] = {
      {"/play/", "text/html; charset=UTF-8", "no-cache"},
      {"/play/game.js", "text/javascript; charset=UTF-8", "no-cache"},
      {"/play/game.wasm", "application/wasm", "no-cache"},
      {"/play/game.3f9a1c2b.wasm", "application/wasm", "public, max-age=31536000, immutable"},
      {"/play/manifest.webmanifest", "application/manifest+json", "no-cache"},
      {"/play/icons/icon-192.png", "image/png", "no-cache"},
  };
  // The two wasm files differ only in the hash in their names, and only the hashed one may be kept
  // for a year (31536000 seconds); the others must be revalidated.
  for (const Case& c : cases) {
    const Answer a = b.get(c.path);
    ASSERT_EQ(a.status, 200u) << c.path;
    EXPECT_EQ(a.contentType, c.type) << c.path;
    EXPECT_EQ(header(a, "Cache-Control"), c.cache) << c.path;
    // Two quotes around 32 characters.
    EXPECT_EQ(header(a, "ETag").size(), 34u) << c.path;
    EXPECT_NE(header(a, "Last-Modified").find(" GMT"), std::string::npos) << c.path;
  }
  // Every answer, a refusal too, carries the policy and no type guessing.
  for (const Answer& a :
       {b.get("/play/"), b.get("/play/nothing"), b.files.answer("POST", "/play/", {})}) {
    EXPECT_EQ(header(a, "Content-Security-Policy"), StaticFiles::kContentSecurityPolicy);
    EXPECT_EQ(header(a, "X-Content-Type-Options"), "nosniff");
  }
  EXPECT_EQ(std::string(StaticFiles::kContentSecurityPolicy).find("unsafe-inline"),
            std::string::npos);
  EXPECT_EQ(StaticFiles::contentType("x.bin"), std::string("application/octet-stream"));
  // The hash stands between two dots, just before the extension; 8 and 16 hex digits both count.
  for (const char* name : {"a.3f9a1c2b.js", "dir/a.0123456789abcdef.wasm"})
    EXPECT_TRUE(StaticFiles::hashedName(name)) << name;
  // In order: no name before the hash, seven digits instead of eight, the hash in the extension's
  // place, and a "g", which is no hex digit.
  for (const char* name : {"3f9a1c2b.js", "a.3f9a1c2.js", "a.js.3f9a1c2b", "a.3f9a1c2g.js"})
    EXPECT_FALSE(StaticFiles::hashedName(name)) << name;
}

TEST(StaticFiles, TagsMethodsAndHead) {
  Bundle b;
  ASSERT_TRUE(b.loaded);
  const Answer first = b.get("/play/game.js");
  const std::string tag = header(first, "ETag");
  EXPECT_NE(tag, header(b.get("/play/game.wasm"), "ETag")) << "a tag per content";
  struct Case {
    std::string ifNoneMatch;
    unsigned status;
  } cases[] = {
      {tag, 304},         {"W/" + tag, 304}, {"\"other\", " + tag, 304}, {"*", 304},
      {"\"other\"", 200}, {"garbage", 200},  {"\"unclosed", 200},
  };
  // A match may be exact, weak, one entry in a list, or "*". A header that cannot be parsed counts
  // as no match and gets the full file, not an error.
  for (const Case& c : cases) {
    const Answer a = b.get("/play/game.js", c.ifNoneMatch);
    EXPECT_EQ(a.status, c.status) << c.ifNoneMatch;
    EXPECT_EQ(header(a, "ETag"), tag);
    if (c.status == 304) {
      EXPECT_TRUE(body(a).empty());
    }
  }
  const Answer head = b.files.answer("HEAD", "/play/game.js", {});
  EXPECT_EQ(head.status, 200u);
  // The body stays filled in so that its length, 2 here, is still known; headOnly is what tells a
  // HEAD answer apart.
  EXPECT_TRUE(head.headOnly);
  EXPECT_EQ(body(head), "js") << "the length the header gives";
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
    const Answer a = b.files.answer(method, "/play/game.js", {});
    EXPECT_EQ(a.status, 405u) << method;
    EXPECT_EQ(a.allow, "GET, HEAD");
  }
}

TEST(StaticFiles, RefusesAFolderItCannotServeWhole) {
  maze::testing::TempDir dir;
  write(dir.file("web/a.js"), std::string(100, 'a'));
  write(dir.file("web/b.js"), std::string(100, 'b'));
  // The two files hold 100 bytes each, 200 in all. The limits are the largest file, the total and
  // the number of files, and all are inclusive: {100, 200, 2} just passes. Each of the next three
  // cases puts one limit a single step too low (99, 199, 1) and leaves the others wide enough, so
  // only that limit can cause the refusal.
  struct Case {
    const char* what;
    std::string root, prefix;
    StaticFiles::Limits limits;
    bool ok;
  } cases[] = {
      {"within the limits", dir.file("web"), "/play/", {100, 200, 2}, true},
      {"a file too large", dir.file("web"), "/play/", {99, 1000, 10}, false},
      {"too large in all", dir.file("web"), "/play/", {100, 199, 10}, false},
      {"too many files", dir.file("web"), "/play/", {100, 1000, 1}, false},
      {"no such folder", dir.file("none"), "/play/", {}, false},
      {"a file for a folder", dir.file("web/a.js"), "/play/", {}, false},
      {"a prefix without slashes", dir.file("web"), "play", {}, false},
  };
  for (const Case& c : cases) {
    // A new object for each case, so nothing from an earlier load can affect the result.
    StaticFiles f;
    std::string error;
    EXPECT_EQ(f.load(c.root, c.prefix, error, c.limits), c.ok) << c.what;
    // The error text is set exactly when the load fails.
    EXPECT_EQ(error.empty(), c.ok) << c.what << ": " << error;
  }
}

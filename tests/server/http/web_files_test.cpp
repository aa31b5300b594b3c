// maze-server serving the browser build beside the service, on one origin, over the wire.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/server_process.h"
#include "support/test_db.h"

using maze::testing::HttpClient;
using maze::testing::ServerProcess;
using maze::testing::TempDir;

namespace {

// Runs real maze-server processes against small file trees that this helper lays out in a TempDir.
// The first test keeps one server and one keep-alive client for its whole length, so what one
// request leaves on the connection or in the client's headers can affect the next. The second
// looks only at the exit status of servers given flags they refuse. The helper's stream is a
// temporary, so the file is flushed and closed before a server starts.
void write(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(WebFiles, TheBundleAndTheServiceShareOneOrigin) {
  TempDir dir;
  write(dir.file("web/index.html"), "<!doctype html><title>maze</title>");
  // The length is given because the bytes begin with a zero: built from the literal alone, the
  // string would be empty.
  write(dir.file("web/game.wasm"), std::string("\0asm\1\0\0\0", 8));
  // Lies beside the web root, so its text in a reply would show that a target had left the folder.
  write(dir.file("outside.txt"), "outside");
  ServerProcess server(dir.file("maze.db"), {"--web-root", dir.file("web")});
  HttpClient c(server.port());

  auto page = c.request("GET", "/play/", "");
  EXPECT_EQ(page.status, 200u);
  EXPECT_EQ(page.body, "<!doctype html><title>maze</title>");
  EXPECT_EQ(page.contentType, "text/html; charset=UTF-8");
  EXPECT_EQ(page.fields["cache-control"], "no-cache");
  EXPECT_NE(page.fields["content-security-policy"].find("script-src 'self' 'wasm-unsafe-eval'"),
            std::string::npos);
  EXPECT_EQ(page.fields["x-content-type-options"], "nosniff");

  // The query takes no part in finding the file or its content type.
  auto wasm = c.request("GET", "/play/game.wasm?v=1", "");
  EXPECT_EQ(wasm.status, 200u);
  EXPECT_EQ(wasm.contentType, "application/wasm");
  EXPECT_EQ(wasm.body.size(), 8u);

  // HEAD: the header of the file, its length, and no body on the connection (the next request
  // on it reads its own answer).
  auto head = c.request("HEAD", "/play/game.wasm", "");
  EXPECT_EQ(head.status, 200u);
  EXPECT_EQ(head.fields["content-length"], "8");
  EXPECT_TRUE(head.body.empty());
  auto again = c.request("GET", "/play/", "");
  EXPECT_EQ(again.body, page.body);

  // The client sends these headers with every request until they are cleared below.
  c.headers = {{"If-None-Match", page.fields["etag"]}};
  auto unchanged = c.request("GET", "/play/", "");
  EXPECT_EQ(unchanged.status, 304u);
  EXPECT_TRUE(unchanged.body.empty());
  c.headers.clear();

  // Targets that try to leave the folder, as they come over the wire.
  for (const char* target :
       {"/play/../outside.txt", "/play/%2e%2e/outside.txt", "/play/..%2foutside.txt",
        "/play/%2e%2e%2foutside.txt", "/play/..%5coutside.txt", "/play/nothing.js"}) {
    auto r = c.request("GET", target, "");
    EXPECT_EQ(r.status, 404u) << target;
    EXPECT_EQ(r.body.find("outside"), std::string::npos) << target;
    EXPECT_FALSE(r.fields["content-security-policy"].empty()) << target;
  }
  EXPECT_EQ(c.request("POST", "/play/", "").status, 405u);
  auto moved = c.request("GET", "/play", "");
  EXPECT_EQ(moved.status, 301u);
  EXPECT_EQ(moved.fields["location"], "/play/");

  // The service answers beside it as before.
  auto news = c.request("GET", "/information/maze/jp.xml", "");
  EXPECT_EQ(news.status, 200u);
  // Reading an absent field through operator[] gives an empty string, so this holds when the
  // service sends no such header.
  EXPECT_TRUE(news.fields["content-security-policy"].empty());
}

TEST(WebFiles, AWebRootThatCannotBeServedStopsTheStart) {
  TempDir dir;
  write(dir.file("web/index.html"), "x");
  struct Case {
    std::vector<std::string> flags;
    int status;
  } cases[] = {
      {{"--web-root", dir.file("none")}, 1},
      {{"--web-root", dir.file("web"), "--web-path", "/"}, 2},  // over the service's paths
      {{"--web-root", dir.file("web"), "--web-path", "/information/"}, 2},
      {{"--web-root", dir.file("web"), "--web-path", "play"}, 1},
      {{"--web-path", "/play/"}, 2},
  };
  for (const Case& c : cases) {
    // runCommand waits for the process to end, so a case belongs here only if its flags make the
    // server exit by itself.
    std::vector<std::string> args = {MAZE_SERVER_BIN, "--port", "0", "--db", dir.file("m.db")};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(maze::testing::runCommand(args), c.status) << c.flags.back();
  }
}

// CPU time of a request that its quota refuses, beside the cheapest request the service has
// (the news document from memory), on one thread: a refusal is judged in memory and writes
// nothing, so it should cost about as little.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "http/router.h"
#include "http/xml.h"
#include "service/clock.h"
#include "service/service.h"
#include "store/sqlite_store.h"

namespace {

namespace fs = std::filesystem;
using namespace maze;

struct Fixture {
  fs::path dir = fs::temp_directory_path() / ("maze-refusal-bench-" + std::to_string(::getpid()));
  std::unique_ptr<store::SqliteStore> store;
  service::SystemClock clock;
  service::FixedOffsetZone zone{9 * 3600};
  std::unique_ptr<service::Service> svc;
  std::unique_ptr<http::Router> router;
  std::string secret;

  Fixture() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    store = std::make_unique<store::SqliteStore>((dir / "maze.db").string());
    service::Config c;
    c.transferKdfIterations = 1000;
    c.passwordsPerHour = 1;
    svc = std::make_unique<service::Service>(*store, clock, zone, c, http::renderNews,
                                             http::renderReply);
    router = std::make_unique<http::Router>(*svc);
    service::Form f;
    f.fields = {{"name", "bench"}};
    for (const auto& d : svc->regist(f).data)
      if (d.name == "secret_id") secret = d.value;
    service::Form id;
    id.fields = {{"id", secret}};
    svc->oneTimePass(id);  // spends the quota
  }
  ~Fixture() {
    svc->stopWork();
    store->stopPlayWriter();
    svc.reset();
    store.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // One request through the router, as an I/O thread hands it over.
  void request(std::string_view method, std::string_view target, std::string_view body) {
    router->handle(method, target, body, "192.0.2.1",
                   [](http::Answer a) { benchmark::DoNotOptimize(a.status); });
  }
};

void BM_RefusedPassword(benchmark::State& state) {
  Fixture f;
  const std::string body = "id=" + f.secret;
  for (auto _ : state) f.request("POST", "/onetimepass2/", body);
}
BENCHMARK(BM_RefusedPassword);

void BM_RefusedRegistration(benchmark::State& state) {
  Fixture f;
  for (int i = 0; i < 30; ++i) f.request("POST", "/regist/", "name=a");  // the address's quota
  for (auto _ : state) f.request("POST", "/regist/", "name=a");
}
BENCHMARK(BM_RefusedRegistration);

void BM_NewsDocument(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) f.request("GET", "/information/maze/jp.xml", "");
}
BENCHMARK(BM_NewsDocument);

}  // namespace

BENCHMARK_MAIN();

/*
 * Covers the metrics registry and the escaping of access log text. Metrics are fetched from the
 * registry by name and labels, updated through the returned reference, and written out together by
 * render(); the tests compare that text exactly, then the totals after concurrent updates.
 */
#include <gtest/gtest.h>

#include <thread>

#include "http/server.h"
#include "ops/metrics.h"

namespace maze {
namespace {

TEST(Metrics, RendersTheTextFormat) {
  ops::Registry r;
  auto& plain = r.counter("t_requests_total", "Requests.\nAll of them, a\\b.");
  plain.add(3);
  // The same name and labels are the same counter, whatever the order of calls.
  auto& a = r.counter("t_refusals_total", "Refusals.", {{"quota", "plays"}});
  EXPECT_EQ(&a, &r.counter("t_refusals_total", "Refusals.", {{"quota", "plays"}}));
  a.add();
  // A label value stands between quotes, so its quotes are escaped as well as backslashes and
  // newlines; help text needs just the last two.
  r.counter("t_refusals_total", "Refusals.", {{"quota", "say \"hi\"\\\n"}}).add(2);
  r.gauge("t_open", "Open.").add(-2);
  auto& h = r.histogram("t_seconds", "Latency.", {0.5, 0.25, 2});  // sorted on the way in
  // Rendered buckets are cumulative: 0.125 and 0.25 give 2 at the first bound, nothing is added at
  // 0.5, 1.0 makes 3 at 2, and 8.0 appears only under +Inf. All four values are exact in binary,
  // so the sum prints as 9.375.
  for (double v : {0.125, 0.25, 1.0, 8.0}) h.observe(v);
  // A name taken by another kind: usable, never shown.
  r.gauge("t_requests_total", "Clash.").set(99);

  EXPECT_EQ(r.render(),
            "# HELP t_open Open.\n"
            "# TYPE t_open gauge\n"
            "t_open -2\n"
            "# HELP t_refusals_total Refusals.\n"
            "# TYPE t_refusals_total counter\n"
            "t_refusals_total{quota=\"plays\"} 1\n"
            "t_refusals_total{quota=\"say \\\"hi\\\"\\\\\\n\"} 2\n"
            "# HELP t_requests_total Requests.\\nAll of them, a\\\\b.\n"
            "# TYPE t_requests_total counter\n"
            "t_requests_total 3\n"
            "# HELP t_seconds Latency.\n"
            "# TYPE t_seconds histogram\n"
            "t_seconds_bucket{le=\"0.25\"} 2\n"  // an observation on a bound counts in it
            "t_seconds_bucket{le=\"0.5\"} 2\n"
            "t_seconds_bucket{le=\"2\"} 3\n"
            "t_seconds_bucket{le=\"+Inf\"} 4\n"
            "t_seconds_sum 9.375\n"
            "t_seconds_count 4\n");
}

TEST(Metrics, CountsFromManyThreads) {
  ops::Registry r;
  auto& c = r.counter("t_total", "T.");
  auto& h = r.histogram("t_batch", "B.", {1, 10});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        c.add();
        h.observe(i % 20);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(c.value(), 40000u);
  auto counts = h.counts();
  // Unlike the rendered buckets, these are separate counts. Each value from 0 to 19 occurs 500
  // times per thread, 2000 in all: two values up to 1, nine from 2 to 10, nine above.
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{4000, 18000, 18000}));
}

TEST(AccessLog, EscapesEveryByteThatIsNotPrintableAscii) {
  // A hex escape in a literal takes every hex digit that follows, hence the split before "evil".
  // The NUL case passes its length, 6, or the string would end at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"/ranking/maze/list/world/daily/", "/ranking/maze/list/world/daily/"},
      {"/a b", "/a\\x20b"},
      {"/\x1b[31mred", "/\\x1b[31mred"},  // a terminal escape
      {"/\xe2\x80\xae"
       "evil",
       "/\\xe2\\x80\\xaeevil"},  // right-to-left override
      {"/\xff\x7f\n\r\t", "/\\xff\\x7f\\x0a\\x0d\\x09"},
      {"/q\"uote\\", "/q\\x22uote\\x5c"},  // the escape itself cannot be forged
      {std::string("/nul\0x", 6), "/nul\\x00x"},
  };
  for (const auto& [raw, logged] : cases) EXPECT_EQ(http::escapeLogText(raw), logged) << logged;
}

}  // namespace
}  // namespace maze

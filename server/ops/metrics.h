// A small process-wide metrics registry read out in the Prometheus text format on the admin
// listener. Updating a metric is a relaxed atomic add; only registration takes a lock, so call
// sites look a metric up once and keep the reference (references stay valid for the life of
// the process).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace maze::ops {

using Labels = std::vector<std::pair<std::string, std::string>>;

class Counter {
 public:
  void add(std::uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
  std::uint64_t value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

class Gauge {
 public:
  void add(std::int64_t n) { value_.fetch_add(n, std::memory_order_relaxed); }
  void set(std::int64_t v) { value_.store(v, std::memory_order_relaxed); }
  std::int64_t value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> value_{0};
};

// Observations counted into buckets by ascending upper bounds (the +Inf bucket is implicit).
class Histogram {
 public:
  explicit Histogram(std::vector<double> bounds);
  void observe(double v);

  const std::vector<double>& bounds() const { return bounds_; }
  // Per bucket, not cumulative; one more than bounds().
  std::vector<std::uint64_t> counts() const;
  double sum() const { return sum_.load(std::memory_order_relaxed); }

 private:
  std::vector<double> bounds_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> counts_;
  std::atomic<double> sum_{0};
};

class Registry {
 public:
  // The same name and labels give the same metric. A name already taken by another kind of
  // metric gives one that is kept but never shown (and says so on stderr once).
  Counter& counter(std::string_view name, std::string_view help, const Labels& labels = {});
  Gauge& gauge(std::string_view name, std::string_view help, const Labels& labels = {});
  // `bounds` of the first registration of a name serve all its series.
  Histogram& histogram(std::string_view name, std::string_view help, std::vector<double> bounds,
                       const Labels& labels = {});

  // Every metric in the text exposition format (version 0.0.4), families in name order.
  std::string render() const;

 private:
  enum class Kind { counter, gauge, histogram };
  struct Family {
    Kind kind;
    std::string help;
    std::vector<double> bounds;
    // Rendered label set ("a=\"x\",b=\"y\"") to the series.
    std::map<std::string, std::unique_ptr<Counter>> counters;
    std::map<std::string, std::unique_ptr<Gauge>> gauges;
    std::map<std::string, std::unique_ptr<Histogram>> histograms;
  };
  Family* family(std::string_view name, std::string_view help, Kind kind);

  mutable std::mutex mu_;
  std::map<std::string, Family, std::less<>> families_;
  Family orphans_{Kind::counter, {}, {}, {}, {}, {}};
};

// The process's registry, which the admin listener shows.
Registry& registry();

// Latency buckets in seconds, from half a millisecond to 2.5 s.
std::vector<double> latencyBuckets();

// Series that several parts of the service report into, named in one place.
// A request refused by a quota (`quota` names it: "registrations", "plays", ...).
void countQuotaRefusal(std::string_view quota);
// The counter that countQuotaRefusal adds to, for callers that keep it.
Counter& quotaRefusals(std::string_view quota);
// Plays committed together by the play writer, and how long their commit took.
void observeWriterBatch(std::size_t plays, double seconds);
// How long a checkpoint that started the SQLite WAL anew held this process's writers off.
void observeWritersHeld(double seconds);
// A ranking list answered from the cache (`hit`) or built anew.
enum class ListKind { world, friends };
void countListCache(ListKind list, bool hit);

}  // namespace maze::ops

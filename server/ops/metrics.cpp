/*
 * Collects counters, gauges and histograms for the whole process and renders them as text with
 * HELP and TYPE lines. Code that measures something asks the registry for a metric by name and
 * labels, which creates it on first use, and keeps or uses the returned reference. A mutex guards
 * the registry's maps, while histogram observations go straight to atomics without it. The
 * functions at the end wrap the single shared registry for particular events.
 */
#include "ops/metrics.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace maze::ops {

// One slot more than there are bounds, the last for values above them all. The size is read from
// bounds_, so that member must be declared ahead of counts_.
Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)),
      counts_(std::make_unique<std::atomic<std::uint64_t>[]>(bounds_.size() + 1)) {
  std::sort(bounds_.begin(), bounds_.end());
}

void Histogram::observe(double v) {
  // Finds the first bound not below v, so a value equal to a bound counts under it. With bounds 1,
  // 2, 4, the value 2 goes to slot 1, 3 to slot 2, and 5 to slot 3, the overflow.
  auto i = std::size_t(std::lower_bound(bounds_.begin(), bounds_.end(), v) - bounds_.begin());
  counts_[i].fetch_add(1, std::memory_order_relaxed);
  sum_.fetch_add(v, std::memory_order_relaxed);
}

// Counts per bucket, not cumulative; render adds them up. Slots are read one by one, so
// observations made meanwhile may be partly included.
std::vector<std::uint64_t> Histogram::counts() const {
  std::vector<std::uint64_t> out(bounds_.size() + 1);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = counts_[i].load(std::memory_order_relaxed);
  return out;
}

namespace {

// Label values and help texts are escaped as the format asks; names come from the code.
void appendEscaped(std::string& out, std::string_view s, bool quote) {
  for (char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' && quote) {
      out += "\\\"";
    } else {
      out.push_back(c);
    }
  }
}

// The text has no braces, as it serves both as the map key of a metric and as part of its printed
// line.
std::string renderLabels(const Labels& labels) {
  std::string out;
  for (const auto& [k, v] : labels) {
    if (!out.empty()) out.push_back(',');
    out += k;
    out += "=\"";
    appendEscaped(out, v, true);
    out.push_back('"');
  }
  return out;
}

// Gives the shortest text that reads back as the same double, whatever the locale: 0.25 stays
// 0.25, while 0.0005 becomes 5e-04.
std::string number(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// name{labels,extra} value
void appendSample(std::string& out, std::string_view name, std::string_view suffix,
                  const std::string& labels, std::string_view extra, std::string_view value) {
  out += name;
  out += suffix;
  if (!labels.empty() || !extra.empty()) {
    out.push_back('{');
    out += labels;
    if (!labels.empty() && !extra.empty()) out.push_back(',');
    out += extra;
    out.push_back('}');
  }
  out.push_back(' ');
  out += value;
  out.push_back('\n');
}

}  // namespace

// The caller must hold mu_. The help text of the first registration stays. Returns null if the
// name already belongs to another kind.
Registry::Family* Registry::family(std::string_view name, std::string_view help, Kind kind) {
  auto it = families_.find(name);
  if (it == families_.end())
    it =
        families_.emplace(std::string(name), Family{kind, std::string(help), {}, {}, {}, {}}).first;
  if (it->second.kind != kind) {
    std::fprintf(stderr, "maze-server: metric %.*s registered as another kind\n", int(name.size()),
                 name.data());
    return nullptr;
  }
  return &it->second;
}

Counter& Registry::counter(std::string_view name, std::string_view help, const Labels& labels) {
  std::lock_guard lock(mu_);
  Family* f = family(name, help, Kind::counter);
  // On a clash of kinds the caller still gets a working counter, kept in orphans_ under the bare
  // name, which render does not print. The unique_ptr keeps the object in place, so the reference
  // survives growth of the map.
  auto& slot = (f ? f : &orphans_)->counters[f ? renderLabels(labels) : std::string(name)];
  if (!slot) slot = std::make_unique<Counter>();
  return *slot;
}

Gauge& Registry::gauge(std::string_view name, std::string_view help, const Labels& labels) {
  std::lock_guard lock(mu_);
  Family* f = family(name, help, Kind::gauge);
  auto& slot = (f ? f : &orphans_)->gauges[f ? renderLabels(labels) : std::string(name)];
  if (!slot) slot = std::make_unique<Gauge>();
  return *slot;
}

Histogram& Registry::histogram(std::string_view name, std::string_view help,
                               std::vector<double> bounds, const Labels& labels) {
  std::lock_guard lock(mu_);
  Family* f = family(name, help, Kind::histogram);
  // The first registration fixes the bounds for the whole family, so its label sets share the same
  // buckets; bounds passed later are ignored.
  if (f && f->histograms.empty() && f->bounds.empty()) {
    f->bounds = std::move(bounds);
    std::sort(f->bounds.begin(), f->bounds.end());
  }
  auto& slot = (f ? f : &orphans_)->histograms[f ? renderLabels(labels) : std::string(name)];
  if (!slot) slot = std::make_unique<Histogram>(f ? f->bounds : std::move(bounds));
  return *slot;
}

std::string Registry::render() const {
  // Indexed by the Kind value, so the order must match that enum.
  static const char* kKinds[] = {"counter", "gauge", "histogram"};
  std::lock_guard lock(mu_);
  std::string out;
  for (const auto& [name, f] : families_) {
    out += "# HELP " + name + ' ';
    appendEscaped(out, f.help, false);
    out += "\n# TYPE " + name + ' ' + kKinds[int(f.kind)] + '\n';
    for (const auto& [labels, c] : f.counters)
      appendSample(out, name, "", labels, "", std::to_string(c->value()));
    for (const auto& [labels, g] : f.gauges)
      appendSample(out, name, "", labels, "", std::to_string(g->value()));
    for (const auto& [labels, h] : f.histograms) {
      auto counts = h->counts();
      // Buckets are printed as running totals: counts 3, 1, 2 become 3, 4, 6. The final total also
      // serves as _count, so it agrees with the +Inf bucket even while observations go on.
      std::uint64_t cumulative = 0;
      for (std::size_t i = 0; i < counts.size(); ++i) {
        cumulative += counts[i];
        std::string le = "le=\"" + (i < h->bounds().size() ? number(h->bounds()[i]) : "+Inf") + '"';
        appendSample(out, name, "_bucket", labels, le, std::to_string(cumulative));
      }
      appendSample(out, name, "_sum", labels, "", number(h->sum()));
      appendSample(out, name, "_count", labels, "", std::to_string(cumulative));
    }
  }
  return out;
}

Registry& registry() {
  static Registry r;
  return r;
}

std::vector<double> latencyBuckets() {
  return {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5};
}

Counter& quotaRefusals(std::string_view quota) {
  return registry().counter("maze_quota_refusals_total", "Requests refused by a quota.",
                            {{"quota", std::string(quota)}});
}

void countQuotaRefusal(std::string_view quota) {
  quotaRefusals(quota).add();
}

void observeWriterBatch(std::size_t plays, double seconds) {
  // The static reference makes the lookup, with its lock, happen only on the first call.
  static Histogram& h = registry().histogram(
      "maze_play_writer_batch_plays", "Plays committed in one transaction by the play writer.",
      {1, 2, 4, 8, 16, 32, 64, 128, 256, 512});
  static Histogram& t =
      registry().histogram("maze_play_writer_commit_seconds",
                           "Time the play writer took to write one batch.", latencyBuckets());
  h.observe(double(plays));
  t.observe(seconds);
}

void observeWritersHeld(double seconds) {
  static Histogram& h = registry().histogram(
      "maze_sqlite_writers_held_seconds",
      "Time a checkpoint that started the WAL anew held this process's writers off.",
      latencyBuckets());
  h.observe(seconds);
}

void countListCache(ListKind list, bool hit) {
  // Looked up once: lists are the most frequent requests.
  static Counter* counters[2][2] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    const char* lists[] = {"world", "friend"};
    // The order here fixes the index used below: 0 is a miss and 1 a hit, as 0 is world and 1
    // friend.
    const char* results[] = {"miss", "hit"};
    for (int l = 0; l < 2; ++l)
      for (int r = 0; r < 2; ++r)
        counters[l][r] = &registry().counter("maze_list_cache_total",
                                             "Ranking lists answered from the cache or built anew.",
                                             {{"list", lists[l]}, {"result", results[r]}});
  });
  counters[list == ListKind::world ? 0 : 1][hit ? 1 : 0]->add();
}

}  // namespace maze::ops

#include "support/fakes.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>

namespace testing_support {

// The base date is the time shown when the scheduler stands at baseMs. With a base of 23:59:30 and
// the scheduler 45000 ms further on, this gives 00:00:15 of the next day; part seconds are
// dropped.
platform::CalendarTime FakeClock::localTime() const {
  std::tm tm{};
  tm.tm_year = base.year - 1900;
  tm.tm_mon = base.month - 1;
  tm.tm_mday = base.day;
  tm.tm_hour = base.hour;
  tm.tm_min = base.minute;
  tm.tm_sec = base.second;
  // Calendar arithmetic in UTC so the host's zone and DST cannot shift test dates.
  std::time_t t = timegm(&tm) + static_cast<std::time_t>((sched.now() - baseMs) / 1000);
  std::tm out{};
  gmtime_r(&t, &out);
  return {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec};
}

double FakeRandom::next() {
  // splitmix64: deterministic per seed.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
  // can be 0 but never reaches 1.
  return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

int FakeSound::play(const std::string& asset, std::function<void()> onEnded) {
  const int ch = next++;
  calls.push_back({"play", asset, ch});
  live[ch] = {asset, std::move(onEnded)};
  return ch;
}

void FakeSound::stop(int channel) {
  // Logged before the erase, since the asset name comes from the live entry; a channel that is not
  // playing is logged with an empty name. The end callback is dropped uncalled.
  calls.push_back({"stop", live.count(channel) ? live[channel].first : "", channel});
  live.erase(channel);
}

void FakeSound::finish(int channel) {
  auto it = live.find(channel);
  if (it == live.end()) return;
  auto cb = it->second.second;
  // The entry goes before the callback runs, so a callback that starts or stops sounds finds this
  // channel already ended.
  live.erase(it);
  if (cb) cb();
}

int FakeSound::playingCount(const std::string& asset) const {
  int n = 0;
  for (const auto& [ch, v] : live) n += v.first == asset;
  return n;
}

platform::Http::RequestId FakeHttp::post(const std::string& url, const std::string& body,
                                         std::function<void(const platform::HttpResult&)> done) {
  sentUrls.push_back(url);
  const RequestId id = ++lastId;
  pending.push_back({url, body, std::move(done), id});
  return id;
}

// The request's callback is destroyed without being called. An unknown id leaves no trace in
// cancelledUrls.
void FakeHttp::cancel(RequestId id) {
  auto it =
      std::find_if(pending.begin(), pending.end(), [id](const Pending& p) { return p.id == id; });
  if (it == pending.end()) return;
  cancelledUrls.push_back(it->url);
  pending.erase(it);
}

TempPaths::TempPaths() {
  static std::atomic<int> counter{0};
  // The process id keeps parallel test programs apart, the counter several instances within one
  // program.
  root = std::filesystem::temp_directory_path() /
         ("maze-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(root);
  priv = root / "private";
  shared = root / "shared";
  std::filesystem::create_directories(priv);
  std::filesystem::create_directories(shared);
}

TempPaths::~TempPaths() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which would end the program
  // from a destructor.
  std::filesystem::remove_all(root, ec);
}

namespace {
// Each character is as wide as the font size: 480 at size 20 gives 24 per line. The quotient may
// be fractional, and is at least 1 so that callers can divide by it.
double charsPerLine(double width, double fontSize) {
  return width > fontSize ? width / fontSize : 1;
}
}  // namespace

double FakeTextMeasure::htmlHeight(const std::string& html, double width, double fontSize,
                                   double lineSpacing) const {
  ++measured;
  // Tags count as text too. At 24 per line, 50 bytes take 3 lines, and empty text still takes one.
  const double lines = 1 + static_cast<int>(html.size() / charsPerLine(width, fontSize));
  return lines * (fontSize * lineFactor + lineSpacing);
}

std::pair<double, double> FakeTextMeasure::charCentre(std::size_t index, double width,
                                                      double fontSize, double lineSpacing) const {
  const double perLine = charsPerLine(width, fontSize);
  const int line = static_cast<int>(index / perLine);
  const double col = double(index) - line * perLine;
  return {(col + 0.5) * fontSize, (line + 0.5) * (fontSize * lineFactor + lineSpacing)};
}

std::string FakeTextMeasure::anchorAt(const std::string& html, double width, double fontSize,
                                      double lineSpacing, double x, double y) const {
  if (x < 0 || y < 0 || x >= width) return {};
  const int line = static_cast<int>(y / (fontSize * lineFactor + lineSpacing));
  const auto index = static_cast<std::size_t>(line * charsPerLine(width, fontSize) + x / fontSize);
  if (index >= html.size()) return {};
  for (std::size_t at = html.find("<a"); at != std::string::npos; at = html.find("<a", at + 2)) {
    const std::size_t close = html.find("</a>", at);
    // An unclosed anchor runs to the end of the text.
    const std::size_t end = close == std::string::npos ? html.size() : close + 4;
    if (index < at || index >= end) continue;
    const std::size_t tagEnd = html.find('>', at);
    const std::size_t href = html.find("href=\"", at);
    // An href past this tag's end belongs to a later tag.
    if (href == std::string::npos || href > tagEnd) return {};
    const std::size_t q = html.find('"', href + 6);
    // The attribute as a reader takes it.
    std::string out = html.substr(href + 6, q - href - 6);
    for (const auto& [ref, ch] :
         {std::pair{"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}}) {
      for (std::size_t at = out.find(ref); at != std::string::npos; at = out.find(ref, at + 1))
        out.replace(at, std::strlen(ref), 1, ch);
    }
    return out;
  }
  return {};
}

platform::ServiceAvailability FakeGameService::availability() {
  calls.push_back("availability");
  return answer;
}

void FakeGameService::initialise(platform::GameServiceType type, bool sandbox) {
  calls.push_back(std::string("initialise ") +
                  (type == platform::GameServiceType::PlayGames ? "play games" : "game center") +
                  (sandbox ? " sandbox" : ""));
}

void FakeWebView::create(const platform::WebViewRect& r, Events e) {
  auto num = [](double v) { return std::to_string(static_cast<long long>(v)); };
  // The log cuts coordinates to whole numbers; rect keeps them exact.
  calls.push_back("create " + num(r.x) + "," + num(r.y) + "," + num(r.w) + "," + num(r.h));
  rect = r;
  events_ = std::move(e);
  exists_ = true;
  loaded.clear();
}

void FakeWebView::load(const std::string& url) {
  calls.push_back("load " + url);
  // Without a page the call is logged but the address stays as it was.
  if (exists_) loaded = url;
}

void FakeWebView::dispose() {
  calls.push_back("dispose");
  exists_ = false;
  events_ = {};
}

// False means there is no page; a page without a handler still takes the address and returns true.
bool FakeWebView::arrive(const std::string& url) {
  if (!exists_) return false;
  loaded = url;
  // A copy: the handler may dispose of the page, and with it these events.
  const auto cb = events_.locationChanged;
  if (cb) cb(url);
  return true;
}

bool FakeWebView::fail(const std::string& error) {
  if (!exists_) return false;
  const auto cb = events_.loadError;
  if (cb) cb(error);
  return true;
}

}  // namespace testing_support

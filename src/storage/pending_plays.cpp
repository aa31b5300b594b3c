/*
 * Keeps plays in a small text file until the history can take them. Each add() loads the file,
 * appends a row in memory and replaces the file whole; clear() deletes it. Decoding is strict, and
 * one bad line refuses the whole text, so that add() fails rather than writing over rows it could
 * not read. The batch mark is drawn with the first row and stays with the file as rows are added.
 */
#include "storage/pending_plays.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <system_error>

#include "storage/atomic_file.h"

namespace storage {

namespace fs = std::filesystem;

namespace {

// The space at the end parts the header from the batch number that follows it.
constexpr std::string_view kHeader = "maze pending plays 1 ";

// A mark no earlier batch is likely to have left in the history: random, never 0 (the
// history's own start value).
std::int32_t newBatch() {
  std::random_device rd;
  std::uniform_int_distribution<std::int32_t> pick(1, std::numeric_limits<std::int32_t>::max());
  return pick(rd);
}

// Accepts 1 to 32 characters. Tabs and line ends are excluded, as they separate the fields and
// rows.
bool plainField(std::string_view s) {
  if (s.empty() || s.size() > 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '-' || c == ':')) return false;
  return true;
}

}  // namespace

// Batch 7 with one play gives the line "maze pending plays 1 7", then the date, time and
// milliseconds with tabs between, as in "2015-03-05", "12:30:00", "4500". The last row ends in a
// line feed too, which decoding requires.
std::string encodePendingPlays(const KeptPlays& kept) {
  std::string out(kHeader);
  out += std::to_string(kept.batch);
  out += '\n';
  for (const PlayRow& r : kept.rows) {
    out += r.date;
    out += '\t';
    out += r.time;
    out += '\t';
    out += std::to_string(r.play);
    out += '\n';
  }
  return out;
}

std::optional<KeptPlays> decodePendingPlays(std::string_view text) {
  const auto nextLine = [&text]() -> std::optional<std::string_view> {
    const std::size_t nl = text.find('\n');
    // A line without its line feed is refused, so a text cut off inside a row does not pass as a
    // shorter number.
    if (nl == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    return line;
  };
  const auto header = nextLine();
  if (!header || !header->starts_with(kHeader)) return std::nullopt;
  KeptPlays kept;
  const std::string_view mark = header->substr(kHeader.size());
  const auto [markEnd, markEc] =
      std::from_chars(mark.data(), mark.data() + mark.size(), kept.batch);
  // The number must fill the rest of the line: "12x" is refused, as are 0 and negative marks.
  if (markEc != std::errc() || markEnd != mark.data() + mark.size() || kept.batch <= 0)
    return std::nullopt;
  std::vector<PlayRow>& rows = kept.rows;
  while (!text.empty()) {
    const auto line = nextLine();
    if (!line || rows.size() == PendingPlays::kMaxRows) return std::nullopt;
    const std::size_t a = line->find('\t');
    // With no first tab, b becomes npos as well, and one test covers both. A third tab would end
    // up in the play field and fail the number check.
    const std::size_t b = a == std::string_view::npos ? a : line->find('\t', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    PlayRow r{std::string(line->substr(0, a)), std::string(line->substr(a + 1, b - a - 1)), 0};
    const std::string_view play = line->substr(b + 1);
    const auto [end, ec] = std::from_chars(play.data(), play.data() + play.size(), r.play);
    if (ec != std::errc() || end != play.data() + play.size() || r.play < 0 ||
        !plainField(r.date) || !plainField(r.time))
      return std::nullopt;
    rows.push_back(std::move(r));
  }
  return kept;
}

std::optional<KeptPlays> PendingPlays::load() const {
  std::error_code ec;
  if (!fs::exists(file_, ec)) {
    // A missing file sets no error, so it gives an empty result with batch 0; an error means the
    // file's presence is unknown.
    if (ec) return std::nullopt;
    return KeptPlays{};
  }
  // Checked before reading, so an oversized file is not pulled into memory.
  const std::uintmax_t size = fs::file_size(file_, ec);
  if (ec || size > kMaxFileBytes) return std::nullopt;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::nullopt;
  return decodePendingPlays(text);
}

Status PendingPlays::add(const PlayRow& row) {
  std::optional<KeptPlays> kept = load();
  if (!kept) return Status::failure(file_.filename().string() + " cannot be read");
  if (kept->rows.size() >= kMaxRows) return Status::failure(file_.filename().string() + " is full");
  // Batch 0 comes only from a missing file, since decoding refuses it.
  if (kept->batch == 0) kept->batch = newBatch();
  kept->rows.push_back(row);
  return replaceFileAtomically(file_.parent_path(), file_, encodePendingPlays(*kept));
}

Status PendingPlays::clear() {
  std::error_code ec;
  // Removing a file that does not exist is no error, so clearing twice succeeds.
  fs::remove(file_, ec);
  if (ec)
    return Status::failure("cannot remove " + file_.filename().string() + ": " + ec.message());
  return Status::success();
}

}  // namespace storage

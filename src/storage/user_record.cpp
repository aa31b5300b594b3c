/*
 * Keeps a list of typed values in a line-based text file and guards an existing record against
 * being lost. encodeRecord and decodeRecord are exact counterparts, so a change to the format has
 * to be made in both. load() reads the file through FileAccess, decodes it, and either returns the
 * list or records a LoadIssue; it also sets protect_, which save() obeys. Call load() before the
 * first save(), because protect_ starts out false and only load() finds a record that must not be
 * replaced. A loaded list is unchecked against the field table until overlaySaved merges it into
 * the defaults.
 */
#include "storage/user_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "storage/atomic_file.h"
#include "storage/day_string.h"

namespace storage {
namespace fs = std::filesystem;

namespace {

// Compared as a whole line by decodeRecord: after a change here, existing records no longer decode
// and load() moves them aside.
constexpr std::string_view kHeader = "maze-record 1";
constexpr std::string_view kKey = "saveArray";
constexpr std::string_view kEnd = "end";

// A descriptor of `files`, closed on scope exit.
class FileFd {
 public:
  FileFd(FileAccess& files, int fd) : files_(files), fd_(fd) {}
  FileFd(const FileFd&) = delete;
  FileFd& operator=(const FileFd&) = delete;
  ~FileFd() {
    // A failed open leaves a negative descriptor, which must not be closed.
    if (fd_ >= 0) files_.close(fd_);
  }
  int get() const { return fd_; }

 private:
  FileAccess& files_;
  int fd_;
};

// Keeps each value on a single line, which the line-by-line decoder relies on. A tab (9) becomes
// \x09. The loop variable is unsigned so that UTF-8 bytes from 0x80 up do not count as negative
// and fall below 0x20.
void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += static_cast<char>(c);  // UTF-8 passes through unchanged
    }
  }
}

// Accepts lowercase digits only, the form appendEscaped writes; -1 for anything else.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes appendEscaped: \x09 gives 0 * 16 + 9, a tab. A backslash at the end, an unknown escape or
// an incomplete \x makes the whole text invalid rather than being passed through.
std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    if (text[i] == '\\') {
      out += '\\';
    } else if (text[i] == 'n') {
      out += '\n';
    } else if (text[i] == 'x' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      // `i` stands on the 'x'; this moves it to the second digit, and the loop's own step goes
      // past it.
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The entire text must be the number: "12x" fails because parsing stops before the end, and a
// value too large for T fails through `ec`.
template <typename T>
std::optional<T> readNumber(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Splits off the next '\n'-terminated line; nullopt when no complete line is left.
std::optional<std::string_view> nextLine(std::string_view& text) {
  size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(0, nl);
  text.remove_prefix(nl + 1);
  return line;
}

// The first character names the type and a space must follow, so "i 12" gives the int 12. "t "
// with nothing after it is a valid empty text.
std::optional<SavedValue> decodeValue(std::string_view line) {
  if (line.size() < 2 || line[1] != ' ') return std::nullopt;
  std::string_view body = line.substr(2);
  switch (line[0]) {
    case 't':
      if (auto s = unescape(body)) return SavedValue(std::move(*s));
      return std::nullopt;
    case 'i':
      if (auto n = readNumber<int>(body)) return SavedValue(*n);
      return std::nullopt;
    case 'b':
      if (body == "true") return SavedValue(true);
      if (body == "false") return SavedValue(false);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Writes all of `data`, retrying short writes and interrupts.

enum class ReadOutcome { ok, missing, tooLong, failed };

// Appends the file to `out`. Only ENOENT counts as missing; any other open error is `failed`,
// which makes load() block saving. `error` is filled for `failed` alone, so the caller words the
// tooLong case itself.
ReadOutcome readWhole(FileAccess& files, const fs::path& path, std::string& out,
                      std::string& error) {
  FileFd fd(files, files.open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return ReadOutcome::missing;
    error = errnoText("cannot open", path);
    return ReadOutcome::failed;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = files.read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errnoText("cannot read", path);
      return ReadOutcome::failed;
    }
    if (n == 0) return ReadOutcome::ok;
    // Tested before appending; a file of exactly kMaxRecordBytes is still read, matching the limit
    // in save().
    if (out.size() + static_cast<size_t>(n) > UserRecordStore::kMaxRecordBytes) {
      return ReadOutcome::tooLong;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

SaveArray defaultSaveArray(bool demoEvent) {
  SaveArray values;
  values.reserve(kSavedFields.size());
  for (const SavedField& f : kSavedFields) values.push_back(savedDefault(f));
  // Indexing by save_pos works because the table is asserted to have each row at its own position.
  if (demoEvent) values[save_pos::lockLevel] = 1;
  return values;
}

SaveArray overlaySaved(SaveArray defaults, const SaveArray& stored) {
  // Stops at the shortest of the three lists: with ten stored values, positions 10 to 14 keep
  // their defaults.
  for (size_t i = 0; i < defaults.size() && i < stored.size() && i < kSavedFields.size(); ++i) {
    // A value of the wrong type or out of its range would break the readers of that field (a
    // count that overflows, a level opened, a wall style without art); keep the default.
    if (isValidSaved(kSavedFields[i], stored[i])) defaults[i] = stored[i];
  }
  return defaults;
}

std::string getSharedObjectErrorMsg(std::string_view languageCode) {
  return languageCode == "ja" ? "データが保存できませんでした" : "Save error";
}

// Two values, the text "a" and the int 3, give the lines "maze-record 1", "saveArray 2", "t a", "i
// 3" and "end".
std::string encodeRecord(const SaveArray& values) {
  std::string out;
  out += kHeader;
  out += '\n';
  out += kKey;
  out += ' ';
  out += std::to_string(values.size());
  out += '\n';
  for (const SavedValue& v : values) {
    if (const auto* s = std::get_if<std::string>(&v)) {
      out += "t ";
      appendEscaped(out, *s);
    } else if (const auto* n = std::get_if<int>(&v)) {
      out += "i ";
      out += std::to_string(*n);
    } else {
      out += std::get<bool>(v) ? "b true" : "b false";
    }
    out += '\n';
  }
  // The closing line lets decodeRecord tell a complete record from one cut short.
  out += kEnd;
  out += '\n';
  return out;
}

// Accepts a text only if every line is as encodeRecord lays it out; one bad line rejects the whole
// list, so no partial list is returned.
std::optional<SaveArray> decodeRecord(std::string_view text) {
  auto header = nextLine(text);
  if (!header || *header != kHeader) return std::nullopt;
  auto keyLine = nextLine(text);
  if (!keyLine || !keyLine->starts_with(kKey) || keyLine->size() <= kKey.size() ||
      (*keyLine)[kKey.size()] != ' ') {
    return std::nullopt;
  }
  auto count = readNumber<size_t>(keyLine->substr(kKey.size() + 1));
  if (!count) return std::nullopt;
  SaveArray values;
  // The count comes from the file, so no memory is reserved for it: one that is too large simply
  // runs out of value lines and fails.
  for (size_t i = 0; i < *count; ++i) {
    auto line = nextLine(text);
    if (!line) return std::nullopt;
    auto value = decodeValue(*line);
    if (!value) return std::nullopt;
    values.push_back(std::move(*value));
  }
  auto end = nextLine(text);
  // Anything after the end line also makes the record malformed.
  if (!end || *end != kEnd || !text.empty()) return std::nullopt;
  return values;
}

UserRecordStore::UserRecordStore(fs::path directory, std::string recordName, FileAccess& files)
    : directory_(std::move(directory)), file_(directory_ / (recordName + ".rec")), files_(files) {}

// Each call starts afresh, so a block left by an earlier load is lifted if the file can now be
// read, is gone, or can be moved aside.
std::optional<SaveArray> UserRecordStore::load() {
  lastLoadIssue_.reset();
  protect_ = false;
  removeStaleTemporaries();
  std::string text;
  std::string reason;
  switch (readWhole(files_, file_, text, reason)) {
    case ReadOutcome::missing:
      return std::nullopt;
    case ReadOutcome::ok:
      if (auto values = decodeRecord(text)) return values;
      reason = "unreadable record " + file_.filename().string();
      break;
    case ReadOutcome::tooLong:
      reason = "record " + file_.filename().string() + " is longer than any record";
      break;
    case ReadOutcome::failed:
      // An I/O error says nothing about the record itself; it may read fine next time. Leave it
      // in place and write nothing over it.
      lastLoadIssue_ = LoadIssue{LoadIssue::Kind::unreadable, std::move(reason), {}};
      protect_ = true;
      return std::nullopt;
  }
  // Move it out of the way rather than overwrite it: the player's account may still be
  // recoverable from it by hand. Start-up then proceeds as on a first run.
  fs::path keptAs = keepAside(reason);
  protect_ = keptAs.empty();  // still in place: a save would destroy it
  lastLoadIssue_ = LoadIssue{LoadIssue::Kind::undecodable, std::move(reason), std::move(keptAs)};
  return std::nullopt;
}

Status UserRecordStore::save(const SaveArray& values) {
  // Checked before anything touches the disk.
  if (protect_) {
    return Status::failure("record " + file_.filename().string() +
                           " could not be read; not writing over it");
  }
  // A directory that already exists is no error here.
  std::error_code ec;
  fs::create_directories(directory_, ec);
  if (ec) return Status::failure("cannot create " + directory_.string() + ": " + ec.message());

  // What load() would refuse is never written: the record on disk stays the last readable one.
  const std::string text = encodeRecord(values);
  if (text.size() > kMaxRecordBytes)
    return Status::failure("record " + file_.filename().string() + " would be longer than " +
                           std::to_string(kMaxRecordBytes) + " bytes; not written");
  return replaceFileAtomically(directory_, file_, text, beforeRename_);
}

// For the record name "UserInfo" this removes entries starting with "UserInfo.rec.tmp.". It is
// best effort: a missing directory ends the loop at once, and a file that cannot be removed is
// passed over.
void UserRecordStore::removeStaleTemporaries() const {
  // A save killed before its rename leaves its temporary file; it never became the record.
  const std::string prefix = file_.filename().string() + ".tmp.";
  std::error_code ec;
  for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix)) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

// Tries ".corrupt-1" to ".corrupt-999" after the file name and returns the path used. On failure
// it returns an empty path, which makes load() set protect_, and adds the cause to `reason`.
fs::path UserRecordStore::keepAside(std::string& reason) const {
  for (int n = 1; n < 1000; ++n) {
    fs::path target = file_;
    target += ".corrupt-" + std::to_string(n);
    std::error_code ec;
    // rename() would replace an existing target, so a name already taken by an earlier kept record
    // is skipped, as is one that cannot be examined.
    if (fs::exists(target, ec) || ec) continue;
    if (::rename(file_.c_str(), target.c_str()) == 0) return target;
    reason += "; " + errnoText("cannot move aside", file_);
    return {};
  }
  reason += "; no free name to move it aside";
  return {};
}

}  // namespace storage

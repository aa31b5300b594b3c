/*
 * Turns two IDs into one text of letters and back, and keeps such a text in a file.
 * composeSharedIds joins two encodeID results around a separator; readSharedIds looks for that
 * separator and hands each side to decodeID. Both directions need the same IdTables, and the split
 * works because no separator is also a digit letter, a rule checkIdTables tests. SharedIdFile
 * handles plain text and knows nothing of the encoding.
 */
#include "storage/shared_id.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "storage/atomic_file.h"

namespace storage {
namespace fs = std::filesystem;

namespace {

bool isLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isCapital(char c) {
  return c >= 'A' && c <= 'Z';
}

// One of `letters`, each equally likely. Guards against a source that strays outside [0, 1).
char pick(std::string_view letters, platform::Random& random) {
  // With three letters, 0.5 gives 1.5 and so index 1; 1.0 would give 3 and is pulled back to 2.
  // `letters` must not be empty, or size() - 1 would wrap.
  const double r = random.next();
  std::size_t i = r > 0 ? static_cast<std::size_t>(r * static_cast<double>(letters.size())) : 0;
  if (i >= letters.size()) i = letters.size() - 1;
  return letters[i];
}

// The digit whose group holds `c`, searching groups 0 to 9; -1 when none does.
int digitOf(char c, const IdTables& tables) {
  for (int d = 0; d < 10; ++d) {
    if (tables.encKey[d].find(c) != std::string::npos) return d;
  }
  return -1;
}

}  // namespace

// Built once, on the first call. The groups hold 23 letters and the separators 3, which makes up
// the 26 that checkIdTables demands.
const IdTables& defaultIdTables() {
  static const IdTables tables{
      {"KXB", "RM", "TQF", "WD", "HU", "LJ", "PAZ", "EN", "SV", "CY"},
      "GIO",
  };
  return tables;
}

Status checkIdTables(const IdTables& tables) {
  int owner[26];
  std::fill(std::begin(owner), std::end(owner), -1);
  // Groups 0..9 own their letters; owner 10 is the separators.
  auto claim = [&](std::string_view letters, int who, std::string_view what) -> Status {
    for (char c : letters) {
      // Must come before the lookup: c - 'A' is a valid index into `owner` only for A-Z.
      if (!isCapital(c)) {
        return Status::failure(std::string(what) + " holds a character other than A-Z");
      }
      // Also catches a letter repeated inside one group, since its first occurrence has already
      // claimed it.
      if (owner[c - 'A'] >= 0) {
        return Status::failure(std::string("letter ") + c + " is used twice");
      }
      owner[c - 'A'] = who;
    }
    return Status::success();
  };
  for (int d = 0; d < 10; ++d) {
    const std::string& group = tables.encKey[d];
    const std::string what = "group " + std::to_string(d);
    if (group.size() < 2 || group.size() > 3) {
      return Status::failure(what + " must hold two or three letters");
    }
    if (Status s = claim(group, d, what); !s) return s;
  }
  if (tables.separeteKey.size() != 3) return Status::failure("there must be three separators");
  if (Status s = claim(tables.separeteKey, 10, "the separators"); !s) return s;
  for (int i = 0; i < 26; ++i) {
    if (owner[i] < 0) {
      return Status::failure(std::string("letter ") + static_cast<char>('A' + i) + " is unused");
    }
  }
  return Status::success();
}

bool chkAlphabet(std::string_view ch, int mode) {
  return mode == 0 && ch.size() == 1 && isLower(ch[0]);
}

// With the default tables "a57" has the digit sum 12, so the check digit is 2; the result is 'a',
// then one letter each of groups 5, 7 and 2, for example "aJNQ".
std::string encodeID(std::string_view id, const IdTables& tables, platform::Random& random) {
  int sum = 0;
  for (char c : id) {
    if (isDigit(c)) sum = (sum + (c - '0')) % 10;
  }
  std::string out;
  out.reserve(id.size() + 1);
  auto put = [&](char c) {
    if (isLower(c)) {
      out += c;
    } else {
      // A character that is neither lowercase nor a digit is written from group 0 and comes back
      // as '0'; it adds nothing to the sum, so the check still holds.
      out += pick(tables.encKey[isDigit(c) ? c - '0' : 0], random);
    }
  };
  for (char c : id) put(c);
  put(static_cast<char>('0' + sum));
  return out;
}

// Reverses encodeID: "aJNQ" becomes "a572", the final 2 is taken off, and 5 + 7 = 12 gives 2
// again, so "a57" is returned.
std::string decodeID(std::string_view text, const IdTables& tables) {
  std::string decoded;
  decoded.reserve(text.size());
  for (char c : text) {
    if (isLower(c)) {
      decoded += c;
    } else if (const int d = digitOf(c, tables); d >= 0) {
      decoded += static_cast<char>('0' + d);
    }
  }
  if (decoded.empty()) return {};
  const char last = decoded.back();
  decoded.pop_back();
  const int check = isDigit(last) ? last - '0' : 0;
  int sum = 0;
  for (char c : decoded) {
    if (isDigit(c)) sum = (sum + (c - '0')) % 10;
  }
  // An encoded empty ID also decodes to an empty string, so the result alone does not tell it from
  // a failed check.
  if (sum != check) return {};
  return decoded;
}

std::string composeSharedIds(std::string_view userID, std::string_view secretID,
                             const IdTables& tables, platform::Random& random) {
  std::string out = encodeID(userID, tables, random);
  out += pick(tables.separeteKey, random);
  out += encodeID(secretID, tables, random);
  return out;
}

std::optional<SharedIds> readSharedIds(std::string_view text, const IdTables& tables) {
  for (char sep : tables.separeteKey) {
    const std::size_t at = text.find(sep);
    if (at == std::string_view::npos) continue;
    // A second occurrence would make three pieces. A piece that fails its check does not end up
    // here: it is returned as an empty string inside SharedIds.
    if (text.find(sep, at + 1) != std::string_view::npos) return std::nullopt;
    return SharedIds{decodeID(text.substr(0, at), tables), decodeID(text.substr(at + 1), tables)};
  }
  return std::nullopt;
}

std::string sharedIdFileName(int serverTypeFlag) {
  return serverTypeFlag == 0 ? ".corvelEduID" : ".corvelEduIDTest";
}

SharedIdFile::SharedIdFile(fs::path directory, std::string fileName)
    : directory_(std::move(directory)), file_(directory_ / fileName) {}

SharedIdFile::State SharedIdFile::probe() const {
  struct stat st;
  if (::stat(file_.c_str(), &st) == 0) return State::present;
  // ENOTDIR means a parent in the path is not a directory, so the file cannot exist either.
  return errno == ENOENT || errno == ENOTDIR ? State::missing : State::inaccessible;
}

SharedIdFile::ReadResult SharedIdFile::read() const {
  ReadResult r;
  // Non-blocking so that a FIFO put in its place cannot hang the app; it is then refused below.
  Fd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return r;
    r.state = State::inaccessible;
    r.error = errnoText("cannot open", file_);
    return r;
  }
  // From here each early return reports a failure; only reaching the end of the file sets
  // `present`.
  r.state = State::inaccessible;
  struct stat st;
  // Examines the open descriptor rather than the path, so the check applies to the very file that
  // is read below.
  if (::fstat(fd.get(), &st) != 0) {
    r.error = errnoText("cannot examine", file_);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.error = file_.filename().string() + " is not a regular file";
    return r;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Drops what was read so far, so that `text` is never a partial file.
      r.text.clear();
      r.error = errnoText("cannot read", file_);
      return r;
    }
    if (n == 0) break;
    // Tested before appending, so `text` stays within the limit; a file of exactly kMaxSize bytes
    // is accepted.
    if (r.text.size() + static_cast<std::size_t>(n) > kMaxSize) {
      r.text.clear();
      r.error = file_.filename().string() + " is too large for an ID file";
      return r;
    }
    r.text.append(buf, static_cast<std::size_t>(n));
  }
  r.state = State::present;
  return r;
}

Status SharedIdFile::write(std::string_view content) const {
  return replaceFileAtomically(directory_, file_, content);
}

}  // namespace storage

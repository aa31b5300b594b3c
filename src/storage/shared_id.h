#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/random.h"
#include "storage/status.h"

// The account's two IDs in a small hidden file of the user's directory that the maker's apps
// share, each encoded: digits become capital letters and a check digit is added.
namespace storage {

// The digit table (group d holds the letters that stand for digit d) and the separators. Every
// app that shares the file must use the very same tables.
struct IdTables {
  std::array<std::string, 10> encKey;
  std::string separeteKey;
};

// The built-in tables; they satisfy checkIdTables.
const IdTables& defaultIdTables();

// Each group two or three distinct capitals, three separators, and the groups with the
// separators using each of the 26 capital letters exactly once. Fails with the broken rule.
Status checkIdTables(const IdTables& tables);

// Mode 0: whether `ch` is one lowercase letter a-z. No other mode is defined; they give false.
bool chkAlphabet(std::string_view ch, int mode);

// Appends the check digit (sum of the ID's digits mod 10) and writes each digit as a letter of
// its group drawn at random; lowercase letters stay, any other character counts as 0. The
// tables must satisfy checkIdTables.
std::string encodeID(std::string_view id, const IdTables& tables, platform::Random& random);

// Lowercase letters are kept, letters of a group become its digit, everything else is dropped;
// the last character is the check digit. Empty when the input is empty or the check fails.
std::string decodeID(std::string_view text, const IdTables& tables);

// The file's content: encoded userID, one separator drawn at random, encoded secretID.
std::string composeSharedIds(std::string_view userID, std::string_view secretID,
                             const IdTables& tables, platform::Random& random);

struct SharedIds {
  std::string userID;
  std::string secretID;
  friend bool operator==(const SharedIds&, const SharedIds&) = default;
};

// Splits at the first separator of separeteKey (in table order) that occurs and decodes both
// pieces; nullopt when no separator occurs or the split does not give exactly two pieces.
std::optional<SharedIds> readSharedIds(std::string_view text, const IdTables& tables);

// ".corvelEduID" for the production service (0), ".corvelEduIDTest" for any other.
std::string sharedIdFileName(int serverTypeFlag);

// The shared ID file in one directory. Never deletes the file: a file that exists but cannot
// be read or written is reported as such and left where it is.
class SharedIdFile {
 public:
  enum class State { missing, present, inaccessible };

  struct ReadResult {
    State state = State::missing;  // present: `text` holds the whole file
    std::string text;
    std::string error;  // inaccessible: why
  };

  // Larger files are no ID file of ours; they are reported inaccessible, not read.
  static constexpr std::size_t kMaxSize = 64 * 1024;

  SharedIdFile(std::filesystem::path directory, std::string fileName);

  // Whether the file exists; inaccessible when that cannot be told (access refused).
  State probe() const;
  ReadResult read() const;
  // Replaces the whole content atomically (temporary file, sync, rename), owner-only (0600).
  // On failure the previous file stays as it was.
  Status write(std::string_view content) const;

  const std::filesystem::path& path() const { return file_; }

 private:
  std::filesystem::path directory_;
  std::filesystem::path file_;
};

}  // namespace storage

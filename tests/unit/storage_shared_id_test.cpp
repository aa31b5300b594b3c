/*
 * Checks how a pair of ids is turned into letters and back, and how the resulting text is kept in
 * a file. Each digit becomes a letter drawn at random from that digit's group, lowercase letters
 * stay as they are, a check letter closes each id and a separator letter joins the two. Decoding
 * goes through the same tables, so it works only if no letter has two meanings, which the table
 * tests establish first. The later tests use a fixture with its own temporary directory to cover
 * missing, replaced, oversized and refused files, one of them through a forked child with fewer
 * rights.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "storage/shared_id.h"
#include "storage_temp_dir.h"
#include "support/fakes.h"
#include "support/file_size_limit.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using testing_support::FakeRandom;

const IdTables& tables() {
  return defaultIdTables();
}

// Hands out the given values in turn, then repeats the last.
class ScriptedRandom : public platform::Random {
 public:
  // The list must hold at least one value: next() compares against size() - 1, which wraps around
  // for an empty vector.
  explicit ScriptedRandom(std::vector<double> values) : values_(std::move(values)) {}
  // The index stops at the last element, so a single value serves every draw of an encoding, the
  // check letter's included.
  double next() override { return values_[i_ < values_.size() - 1 ? i_++ : i_]; }

 private:
  std::vector<double> values_;
  std::size_t i_ = 0;
};

// The digit indexes the table directly and must be 0 to 9. Tests use this instead of comparing
// with a fixed letter, because any letter of the group is a correct encoding.
bool inGroup(char c, int digit) {
  return tables().encKey[digit].find(c) != std::string::npos;
}

// The error text is streamed so that a bad edit to the built-in tables names its fault in the test
// output.
TEST(SharedIdTables, BuiltInTablesMeetTheInvariant) {
  EXPECT_TRUE(checkIdTables(tables())) << checkIdTables(tables()).error;
}

// The rules are: two or three letters to a group, only A-Z, three separators, and each letter of
// the alphabet used exactly once. With three separators, 23 letters remain for the ten digits,
// which means three groups of three and seven of two. Several cases break more than one rule, so
// the expected text also fixes which fault is reported first: "KXBG" with "IO" has too few
// separators as well, yet the group's size is named.
TEST(SharedIdTables, BrokenTablesAreRefusedWithTheirFault) {
  struct Case {
    const char* what;
    IdTables t;
    const char* fault;
  };
  // Works on a copy of the default tables, so a change made for one case can't leak into the next.
  auto with = [](auto change) {
    IdTables t = defaultIdTables();
    change(t);
    return t;
  };
  const Case cases[] = {
      {"group of one", with([](IdTables& t) {
         // M moves to the separators so that it is neither lost nor doubled, and there are still
         // three of them. O is then unused, but the group's size is reported before that.
         t.encKey[1] = "R";
         t.separeteKey = "GIM";
       }),
       "group 1 must hold two or three letters"},
      {"group of four", with([](IdTables& t) {
         t.encKey[0] = "KXBG";
         t.separeteKey = "IO";
       }),
       "group 0 must hold two or three letters"},
      {"letter in two groups", with([](IdTables& t) { t.encKey[9] = "CK"; }),
       "letter K is used twice"},
      {"letter in a group and the separators", with([](IdTables& t) { t.separeteKey = "GIK"; }),
       "letter K is used twice"},
      {"repeated within a group", with([](IdTables& t) { t.encKey[3] = "WW"; }),
       "letter W is used twice"},
      {"lowercase letter", with([](IdTables& t) { t.encKey[3] = "Wd"; }),
       "group 3 holds a character other than A-Z"},
      {"two separators", with([](IdTables& t) { t.separeteKey = "GI"; }),
       "there must be three separators"},
      {"a letter left out", with([](IdTables& t) { t.encKey[0] = "KX"; }), "letter B is unused"},
  };
  for (const Case& c : cases) {
    const Status s = checkIdTables(c.t);
    EXPECT_FALSE(s) << c.what;
    EXPECT_EQ(s.error, c.fault) << c.what;
  }
}

// Only a single byte from a to z with mode 0 counts. The backquote and the brace are the
// characters just before a and just after z, so they catch a range that is off by one.
TEST(SharedIdEncoding, ChkAlphabet) {
  struct Case {
    const char* ch;
    int mode;
    bool lower;
  } cases[] = {{"a", 0, true},  {"m", 0, true},  {"z", 0, true},   {"A", 0, false},
               {"0", 0, false}, {"", 0, false},  {"ab", 0, false}, {"\xc3\xa9", 0, false},
               {"`", 0, false}, {"{", 0, false}, {"a", 1, false}};
  for (const Case& c : cases) EXPECT_EQ(chkAlphabet(c.ch, c.mode), c.lower) << c.ch << c.mode;
}

// The check digit is the last digit of the sum of the id's digits, and letters add nothing: "19"
// gives 10 and so 0, "9999" gives 36 and so 6, "a1b2c3" gives 6. The encoded text is one letter
// longer than the id, even for an empty id.
TEST(SharedIdEncoding, EncodedShape) {
  FakeRandom random(7);
  struct Case {
    const char* id;
    int check;  // the digit the last letter stands for
  } cases[] = {{"", 0},    {"abc", 0},    {"0", 0},    {"19", 0},
               {"123", 6}, {"a1b2c3", 6}, {"9999", 6}, {"7", 7}};
  for (const Case& c : cases) {
    const std::string id = c.id;
    const std::string enc = encodeID(id, tables(), random);
    ASSERT_EQ(enc.size(), id.size() + 1) << id;
    for (std::size_t i = 0; i < id.size(); ++i) {
      if (id[i] >= 'a' && id[i] <= 'z') {
        EXPECT_EQ(enc[i], id[i]) << id;
      } else {
        EXPECT_TRUE(inGroup(enc[i], id[i] - '0')) << id << " at " << i;
      }
    }
    EXPECT_TRUE(inGroup(enc.back(), c.check)) << id;
    EXPECT_EQ(decodeID(enc, tables()), id) << enc;
  }
}

TEST(SharedIdEncoding, EachLetterOfAGroupIsDrawnByTheRandomValue) {
  // Group 0 is "KXB": [0, 1/3) K, [1/3, 2/3) X, [2/3, 1) B; strays outside [0, 1) are clamped.
  struct Case {
    double r;
    char letter;
  } cases[] = {{0.0, 'K'},  {0.33, 'K'},     {0.34, 'X'}, {0.66, 'X'},
               {0.67, 'B'}, {0.999999, 'B'}, {1.0, 'B'},  {-0.5, 'K'}};
  for (const Case& c : cases) {
    ScriptedRandom random({c.r});
    // An empty id has a digit sum of 0 and encodes to its check letter alone, so the result shows
    // exactly one draw from group 0.
    EXPECT_EQ(encodeID("", tables(), random), std::string(1, c.letter)) << c.r;
  }
  // Two-letter group 1 ("RM").
  ScriptedRandom low({0.49}), high({0.5});
  // The digit 1 and its check digit, also 1, both draw from group 1, hence two equal letters. 0.49
  // * 2 is below 1 and picks the first letter, while 0.5 * 2 reaches 1 and picks the second.
  EXPECT_EQ(encodeID("1", tables(), low), "RR");
  EXPECT_EQ(encodeID("1", tables(), high), "MM");
}

// Encoding loses such characters for good: they come back as 0, so only ids made of digits and
// lowercase letters survive the round trip unchanged.
TEST(SharedIdEncoding, OtherCharactersCountAsZero) {
  FakeRandom random(3);
  // "1-2": the sign is written as a 0 but adds nothing to the check digit.
  EXPECT_EQ(decodeID(encodeID("1-2", tables(), random), tables()), "102");
  EXPECT_EQ(decodeID(encodeID("A", tables(), random), tables()), "0");
}

// Characters that are neither lowercase letters nor in a digit's group are dropped first. The last
// one left is the check digit and must match the sum of those before it. A failed check gives an
// empty id, which a caller can't tell from an id that really was empty, as with "K".
TEST(SharedIdEncoding, Decoding) {
  struct Case {
    const char* what;
    std::string text;
    std::string id;
  } cases[] = {
      {"empty", "", ""},
      {"group 0 letter alone", "K", ""},
      {"letters and check", "abcX", "abc"},
      {"digits", "RTWP", "123"},  // 1 2 3, check 6
      {"check digit fails", "RTWL", ""},
      {"check digit of another group fails", "RTWK", ""},
      {"line break after", "RTWP\n", "123"},
      {"CR LF after", "RTWP\r\n", "123"},
      {"separators and signs dropped", "R G-T I W O P !", "123"},
      {"digits in the text dropped", "R9TW5P", "123"},
      {"non-ASCII dropped", "R\xe3\x81\x82TWP", "123"},
      // A lowercase letter in the last place counts as a check digit of 0.
      {"lowercase check digit", "ab", "a"},
      {"lowercase check digit fails", "Rb", ""},
      {"only dropped characters", "GIO\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeID(c.text, tables()), c.id) << c.what;
}

// The two seeds stand for two separate writes of the same ids. Stored texts must therefore be
// compared after decoding, never letter by letter.
TEST(SharedIdEncoding, TwoWritesDifferButReadAlike) {
  FakeRandom first(1), second(2);
  const std::string a = composeSharedIds("1234567", "k3x9q2abc00", tables(), first);
  const std::string b = composeSharedIds("1234567", "k3x9q2abc00", tables(), second);
  EXPECT_NE(a, b);
  const SharedIds ids{"1234567", "k3x9q2abc00"};
  EXPECT_EQ(readSharedIds(a, tables()), ids);
  EXPECT_EQ(readSharedIds(b, tables()), ids);
  for (char c : a) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << a;
}

TEST(SharedIdEncoding, EverySeparatorIsUsed) {
  FakeRandom random(5);
  std::set<char> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string text = composeSharedIds("12", "34", tables(), random);
    // Index 3 is the separator: two letters for the digits of "12", then one for its check digit.
    seen.insert(text[3]);  // "12" encodes to three letters
    EXPECT_EQ(readSharedIds(text, tables()), (SharedIds{"12", "34"}));
  }
  EXPECT_EQ(seen, (std::set<char>{'G', 'I', 'O'}));
}

TEST(SharedIdEncoding, SplittingTheFile) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<SharedIds> ids;
  } cases[] = {
      {"no separator", "RTWPRTWP", std::nullopt},
      {"empty file", "", std::nullopt},
      {"separator twice", "RTWPGRTWPGK", std::nullopt},
      {"separator at the end", "RTWPG", SharedIds{"123", ""}},
      {"separator at the start", "GRTWP", SharedIds{"", "123"}},
      // The first separator in table order that occurs decides; another one is only dropped.
      {"first separator in table order", "RTIWPGRTWP", SharedIds{"123", "123"}},
      {"a later separator alone", "RTWPORTWP", SharedIds{"123", "123"}},
      {"line break at the end", "RTWPIabcX\n", SharedIds{"123", "abc"}},
      {"check digit fails in one piece", "RTWLGabcX", SharedIds{"", "abc"}},
  };
  for (const Case& c : cases) EXPECT_EQ(readSharedIds(c.text, tables()), c.ids) << c.what;
}

// Only type 0 gets the plain name; the other values tried, a negative one included, get the test
// name, so an unexpected type stays away from the production file.
TEST(SharedIdFileName, ByServerType) {
  EXPECT_EQ(sharedIdFileName(0), ".corvelEduID");
  EXPECT_EQ(sharedIdFileName(1), ".corvelEduIDTest");
  EXPECT_EQ(sharedIdFileName(-1), ".corvelEduIDTest");
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sorted because directory iteration has no specified order. Comparing the whole list also reveals
// any temporary file a write left behind.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class SharedIdFileTest : public ::testing::Test {
 protected:
  StorageTempDir dir;
  // Must stay declared after dir: members are initialized in declaration order, and this one takes
  // its path from dir.
  SharedIdFile file{dir.path(), ".corvelEduID"};
};

// A missing directory counts as a missing file, not as an inaccessible one.
TEST_F(SharedIdFileTest, MissingFile) {
  EXPECT_EQ(file.probe(), SharedIdFile::State::missing);
  const auto r = file.read();
  EXPECT_EQ(r.state, SharedIdFile::State::missing);
  EXPECT_EQ(r.text, "");
  SharedIdFile inMissingDir(dir.path() / "nowhere", ".corvelEduID");
  EXPECT_EQ(inMissingDir.probe(), SharedIdFile::State::missing);
  EXPECT_EQ(inMissingDir.read().state, SharedIdFile::State::missing);
}

TEST_F(SharedIdFileTest, WrittenWholeOwnerOnlyAndWithNothingLeftBeside) {
  ASSERT_TRUE(file.write("RTWHGabcdefghijklmnopX"));
  ASSERT_TRUE(file.write("RTWHIK"));  // a shorter content replaces the whole file
  EXPECT_EQ(file.probe(), SharedIdFile::State::present);
  const auto r = file.read();
  EXPECT_EQ(r.state, SharedIdFile::State::present);
  EXPECT_EQ(r.text, "RTWHIK");
  EXPECT_EQ(readFile(file.path()), "RTWHIK");
  struct stat st;
  ASSERT_EQ(::stat(file.path().c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also carries, leaving just the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{".corvelEduID"});
}

// The old file's 0644 must not carry over to the new content, so the mode can't simply be copied
// from the file being replaced.
TEST_F(SharedIdFileTest, AnExistingWiderFileBecomesOwnerOnly) {
  std::ofstream(file.path()) << "old";
  fs::permissions(file.path(), fs::perms(0644));
  ASSERT_TRUE(file.write("new"));
  struct stat st;
  ASSERT_EQ(::stat(file.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readFile(file.path()), "new");
}

TEST_F(SharedIdFileTest, StagingAndProductionFilesAreSeparate) {
  SharedIdFile staging(dir.path(), sharedIdFileName(1));
  ASSERT_TRUE(staging.write("RTWHGK"));
  EXPECT_EQ(file.probe(), SharedIdFile::State::missing);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{".corvelEduIDTest"});
}

using testing_support::FileSizeLimit;

TEST_F(SharedIdFileTest, AFailedWriteKeepsThePreviousFile) {
  ASSERT_TRUE(file.write("RTWHGK"));
  {
    // The limit gets a block of its own so that it covers the failing write and not the checks
    // after it. The text of 27 characters is well past the 4 allowed.
    FileSizeLimit limit(4);
    const Status s = file.write("abcdefghijklmnopqrstuvwxyzX");
    EXPECT_FALSE(s);
    EXPECT_NE(s.error.find("cannot write"), std::string::npos) << s.error;
  }
  EXPECT_EQ(readFile(file.path()), "RTWHGK");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{".corvelEduID"});

  SharedIdFile inMissingDir(dir.path() / "nowhere", ".corvelEduID");
  EXPECT_FALSE(inMissingDir.write("K"));
}

// Here probe() and read() differ on purpose: probe() reports that something is there, while read()
// finds that it can't be used as the file. A plain blocking open of the FIFO would wait for a
// writer that never comes.
TEST_F(SharedIdFileTest, WhatCannotBeReadIsReportedAndLeftInPlace) {
  // A directory or a FIFO where the file should be; neither may hang or be removed.
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
  } cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"too large",
       [](const fs::path& p) { std::ofstream(p) << std::string(SharedIdFile::kMaxSize + 1, 'K'); }},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh directory, since the entry made by the one before stays in place.
    StorageTempDir d;
    SharedIdFile f(d.path(), ".corvelEduID");
    c.make(f.path());
    EXPECT_EQ(f.probe(), SharedIdFile::State::present) << c.what;
    const auto r = f.read();
    EXPECT_EQ(r.state, SharedIdFile::State::inaccessible) << c.what;
    EXPECT_EQ(r.text, "") << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
    EXPECT_TRUE(fs::exists(f.path())) << c.what;
  }
  // Writing over a directory fails and removes nothing either.
  StorageTempDir d;
  SharedIdFile f(d.path(), ".corvelEduID");
  fs::create_directory(f.path());
  std::ofstream(f.path() / "inside") << "x";
  EXPECT_FALSE(f.write("K"));
  EXPECT_TRUE(fs::exists(f.path() / "inside"));
  EXPECT_EQ(namesIn(d.path()), std::vector<std::string>{".corvelEduID"});
}

// Runs `check` in a child process that, when the tests run as root, has given up root's right
// to read any file; returns the child's exit code.
int asUnprivileged(int (*check)(const fs::path&), const fs::path& dir) {
  // The rights are given up in a child because the step can't be undone, and the parent still
  // needs its own to restore modes afterwards.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group has to go first: once the user id is changed, the process may no longer change its
    // group. Code 100 stays apart from the small codes the check itself returns. _exit ends the
    // child without running the test program's exit handlers or flushing output buffers copied
    // from the parent.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    ::_exit(check(dir));
  }
  int status = 0;
  // -1 covers a failed fork, a failed wait and a child ended by a signal, so a crash in the check
  // can't pass for success. Testing pid first matters, as waitpid with -1 would wait for any
  // child.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(SharedIdFileTest, AccessRefused) {
  // An unreadable file, and a directory whose entries cannot be looked up.
  const fs::path open = dir.path() / "open";
  const fs::path closed = dir.path() / "closed";
  fs::create_directory(open);
  fs::create_directory(closed);
  std::ofstream(open / ".corvelEduID") << "RTWPGK";
  std::ofstream(closed / ".corvelEduID") << "RTWPGK";
  // The child may run as another user, so it must be able to pass through the temporary directory
  // to reach the two below it.
  fs::permissions(dir.path(), fs::perms(0755));
  fs::permissions(open, fs::perms(0777));
  fs::permissions(open / ".corvelEduID", fs::perms::none);
  fs::permissions(closed, fs::perms(0700));

  // Expectations that fail inside the child would not reach the parent's results, so each step has
  // its own exit code and the code reported names the step that failed.
  const int result = asUnprivileged(
      [](const fs::path& d) {
        const SharedIdFile unreadable(d / "open", ".corvelEduID");
        if (unreadable.probe() != SharedIdFile::State::present) return 1;
        const auto r = unreadable.read();
        if (r.state != SharedIdFile::State::inaccessible || r.error.empty()) return 2;
        const SharedIdFile hidden(d / "closed", ".corvelEduID");
        if (hidden.probe() != SharedIdFile::State::inaccessible) return 3;
        if (hidden.read().state != SharedIdFile::State::inaccessible) return 4;
        if (hidden.write("K")) return 5;
        return 0;
      },
      dir.path());
  EXPECT_EQ(result, 0);
  // The mode is restored before reading back, as a parent that isn't root could not open the file
  // either. Both contents must be unchanged, including the one the child tried to overwrite.
  fs::permissions(open / ".corvelEduID", fs::perms(0600));
  EXPECT_EQ(readFile(open / ".corvelEduID"), "RTWPGK");
  EXPECT_EQ(readFile(closed / ".corvelEduID"), "RTWPGK");
}

// Joins the two halves: the text composed from the ids goes through a real file and must still
// split and pass both check digits, 1 for "5501" (sum 11) and 4 for "z9y8x7" (sum 24).
TEST_F(SharedIdFileTest, WrittenIdsReadBack) {
  FakeRandom random(11);
  ASSERT_TRUE(file.write(composeSharedIds("5501", "z9y8x7", tables(), random)));
  const auto r = file.read();
  ASSERT_EQ(r.state, SharedIdFile::State::present);
  EXPECT_EQ(readSharedIds(r.text, tables()), (SharedIds{"5501", "z9y8x7"}));
}

}  // namespace
}  // namespace storage

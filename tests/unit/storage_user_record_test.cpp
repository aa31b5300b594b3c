/*
 * Exercises the record store and its text format against real files in a scratch directory. Most
 * store tests save or plant a file, load it through the same or a fresh store, then compare
 * values, raw bytes and the directory listing. Failures are provoked by a hook before the rename,
 * a file size limit, and a file layer that returns chosen errno values. A store remembers the
 * outcome of its load: after a record that could be neither read nor moved aside it refuses to
 * save, so the order of load and save matters in those tests.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "storage/user_record.h"
#include "storage_temp_dir.h"
#include "support/faulty_files.h"
#include "support/file_size_limit.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the caller goes on. Opening truncates, which replaces earlier content.
void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Directory iteration has no defined order; sorting bare names lets callers compare against a
// fixed list.
std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// A full record with the awkward texts a player or the service can produce.
SaveArray awkwardRecord() {
  SaveArray v = defaultSaveArray(false);
  // Holds both a real line break and a backslash followed by the letter n. An encoder that left
  // the backslash unescaped would turn the second into the first on decoding.
  v[save_pos::userName] = "山田 \"太郎\" 'たろう'\n二行目\\n\r\t";
  v[save_pos::userID] = "12345678";
  // The s suffix keeps the literal's full length of seven characters; going through a plain char
  // pointer would stop at a1b2.
  v[save_pos::secretID] = "a1b2\0c3"s;  // an embedded NUL survives too
  v[save_pos::playCount] = 10;
  v[save_pos::lockLevel] = 1;
  v[save_pos::monBaseType] = INT_MIN;
  v[save_pos::soundFlag] = false;
  v[save_pos::nextMsgDate] = "2016-03-01";
  v[save_pos::maxPlayCount] = INT_MAX;
  v[save_pos::lastStartedDate] = "2016-02-29";
  // Imitates the format itself: a leading t like the text tag, and a literal \x41 that must not
  // come back as the letter A.
  v[save_pos::PushNotifToken] = "t ab\\x41\x7f end";
  v[save_pos::dispHelpFlag] = 1;
  v[save_pos::PushNotifFlag] = -1;
  v[save_pos::checkNewsDay] = "2016-02-29 23:59:59";
  return v;
}

class UserRecordTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir has to stay above store, which takes its path.
  StorageTempDir dir;
  UserRecordStore store{dir.path(), "UserInfo"};
};

TEST(UserRecordDefaults, FifteenFieldsInSaveOrderWithTheirTypes) {
  // The s suffix matters: a bare literal is a char pointer, which could convert to the variant's
  // bool instead of its string.
  const SaveArray want = {
      ""s, ""s, ""s, ""s, 5, 0, 0, true, ""s, 5, ""s, ""s, 0, 0, "1970-01-01 00:00;00"s};
  EXPECT_EQ(defaultSaveArray(false), want);
  SaveArray demo = want;
  demo[save_pos::lockLevel] = 1;
  EXPECT_EQ(defaultSaveArray(true), demo);
  EXPECT_EQ(want.size(), save_pos::count);
}

TEST(UserRecordDefaults, ErrorTextByLanguage) {
  EXPECT_EQ(getSharedObjectErrorMsg("ja"), "データが保存できませんでした");
  EXPECT_EQ(getSharedObjectErrorMsg("en"), "Save error");
  EXPECT_EQ(getSharedObjectErrorMsg(""), "Save error");
}

TEST(UserRecordDefaults, OverlayKeepsDefaultsWhereTheStoredListHasNothingUsable) {
  const SaveArray defaults = defaultSaveArray(false);
  // Covers positions 0 to 9 only, so entries 10 to 14 of the merged list can come from nowhere but
  // the defaults.
  SaveArray ten(defaults.begin(), defaults.begin() + 10);
  ten[save_pos::userName] = "花子"s;
  ten[save_pos::maxPlayCount] = 9;
  SaveArray merged = overlaySaved(defaults, ten);
  ASSERT_EQ(merged.size(), 15u);
  EXPECT_EQ(merged[save_pos::userName], SavedValue("花子"s));
  EXPECT_EQ(merged[save_pos::maxPlayCount], SavedValue(9));
  for (size_t i = 10; i < 15; ++i) EXPECT_EQ(merged[i], defaults[i]) << i;

  SaveArray odd = defaults;
  odd[save_pos::soundFlag] = "yes"s;  // wrong type: the default stays
  odd.push_back(42);                  // beyond the table: ignored
  merged = overlaySaved(defaults, odd);
  // Comparing whole lists checks the length too: 16 entries went in and 15 must come out.
  EXPECT_EQ(merged, defaults);
}

// A missing file gives the same empty result as a bad one; the absent load issue is what tells a
// first run apart. Loading must not create anything either.
TEST_F(UserRecordTest, FirstRunHasNoRecord) {
  EXPECT_EQ(store.load(), std::nullopt);
  EXPECT_FALSE(store.lastLoadIssue());
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST_F(UserRecordTest, RoundTripKeepsEveryValueAndItsType) {
  const SaveArray saved = awkwardRecord();
  // The streamed save is evaluated only if the assertion fails, so a passing run writes once here.
  ASSERT_TRUE(store.save(saved)) << store.save(saved).error;
  // A new store object proves the values come from disk and not from state held by the one that
  // saved.
  auto loaded = UserRecordStore(dir.path(), "UserInfo").load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, saved);  // variant equality compares the type as well as the value
  EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{"UserInfo.rec"});

  // Saving again replaces the whole record.
  ASSERT_TRUE(store.save(defaultSaveArray(false)));
  EXPECT_EQ(store.load(), defaultSaveArray(false));
}

// Loading returns the list at its stored length; filling up to 15 is left to overlaySaved.
TEST_F(UserRecordTest, StoredListOfTenLoadsTen) {
  SaveArray ten = awkwardRecord();
  ten.resize(10);
  ASSERT_TRUE(store.save(ten));
  auto loaded = store.load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, ten);
}

TEST_F(UserRecordTest, RecordIsOwnerOnlyWhateverTheUmaskOrPreviousMode) {
  writeFile(store.file(), "old");
  fs::permissions(store.file(), fs::perms::all);
  // With a zero umask nothing is masked, so 0600 can only be the store's doing. The mask belongs
  // to the whole process and is restored before the first ASSERT, which would leave the function
  // early.
  mode_t old = ::umask(0);
  Status s = store.save(awkwardRecord());
  ::umask(old);
  ASSERT_TRUE(s) << s.error;
  struct stat st {};
  ASSERT_EQ(::stat(store.file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(UserRecordTest, UnreadableRecordIsKeptAsideAndStartsAFirstRun) {
  // Announces 15 values but breaks off inside the first, with no end marker.
  const std::string garbage = "maze-record 1\nsaveArray 15\nt half a rec";
  writeFile(store.file(), garbage);
  EXPECT_EQ(store.load(), std::nullopt);
  ASSERT_TRUE(store.lastLoadIssue());
  const fs::path aside = dir.path() / "UserInfo.rec.corrupt-1";
  EXPECT_EQ(store.lastLoadIssue()->keptAs, aside);
  EXPECT_EQ(readFile(aside), garbage);
  EXPECT_FALSE(fs::exists(store.file()));

  // The first-run save works, and a later bad file never overwrites the earlier one.
  ASSERT_TRUE(store.save(defaultSaveArray(false)));
  EXPECT_EQ(store.load(), defaultSaveArray(false));
  // A successful load clears the issue recorded by the previous one.
  EXPECT_FALSE(store.lastLoadIssue());
  // The name ending in corrupt-1 is taken by now, so this file has to get the next free number.
  writeFile(store.file(), "\x89PNG");
  EXPECT_EQ(store.load(), std::nullopt);
  EXPECT_EQ(store.lastLoadIssue()->keptAs, dir.path() / "UserInfo.rec.corrupt-2");
  EXPECT_EQ(readFile(aside), garbage);
}

TEST(UserRecordFormat, RejectsDamagedText) {
  const std::string good = encodeRecord({"a"s, 1, true});
  // The intact text has to decode, or the rejection of its cut copies below would prove nothing.
  ASSERT_EQ(decodeRecord(good), (SaveArray{"a"s, 1, true}));
  // The closing marker and its line break take four bytes, so cutting one byte leaves a marker
  // without its break and cutting four removes it entirely. The integer 99999999999 has only
  // digits but exceeds the int maximum of 2147483647, so a digit check alone would let it through.
  const std::vector<std::string> bad = {
      "",
      good.substr(0, good.size() - 1),                     // cut before the last line break
      good.substr(0, good.size() - 4),                     // end marker cut
      "maze-record 2\nsaveArray 0\nend\n",                 // unknown version
      "maze-record 1\nsaveArray 2\nt a\nend\n",            // fewer values than counted
      "maze-record 1\nsaveArray 1\nt a\nt b\nend\n",       // more values than counted
      "maze-record 1\nsaveArray 1\nt a\\q\nend\n",         // unknown escape
      "maze-record 1\nsaveArray 1\nt a\\x4\nend\n",        // short hex escape
      "maze-record 1\nsaveArray 1\ni 12x\nend\n",          // not a number
      "maze-record 1\nsaveArray 1\ni 99999999999\nend\n",  // beyond int
      "maze-record 1\nsaveArray 1\nb yes\nend\n",          // not a boolean
      "maze-record 1\nsaveArray 1\nf 1.5\nend\n",          // unknown type
      "maze-record 1\nsaveArray -1\nend\n",                // bad count
      good + "extra\n",                                    // trailing text
  };
  for (const std::string& text : bad) EXPECT_EQ(decodeRecord(text), std::nullopt) << text;
}

TEST(UserRecordSave, FailsWithTextWhenTheDirectoryCannotExist) {
  StorageTempDir dir;
  writeFile(dir.path() / "plain", "a file, not a directory");
  // A regular file stands where a parent directory is needed, so creation fails even for root,
  // which permission bits would not guarantee.
  UserRecordStore store(dir.path() / "plain" / "app", "UserInfo");
  Status s = store.save(defaultSaveArray(false));
  EXPECT_FALSE(s);
  EXPECT_FALSE(s.error.empty());
  EXPECT_EQ(store.load(), std::nullopt);
}

using testing_support::FileSizeLimit;

TEST_F(UserRecordTest, FailedWriteLeavesTheOldRecord) {
  const SaveArray before = defaultSaveArray(false);
  ASSERT_TRUE(store.save(before));
  const std::string bytes = readFile(store.file());

  SaveArray big = awkwardRecord();
  // The name alone is 4096 bytes against a limit of 1024, so the write cannot complete.
  big[save_pos::userName] = std::string(4096, 'x');
  // The lambda ends the life of the limit object before the checks below run.
  Status s = [&] {
    FileSizeLimit limit(1024);
    return store.save(big);
  }();
  EXPECT_FALSE(s);
  EXPECT_NE(s.error.find("write"), std::string::npos) << s.error;
  EXPECT_EQ(readFile(store.file()), bytes);
  EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{"UserInfo.rec"});  // no temporary left
  EXPECT_EQ(store.load(), before);
}

TEST_F(UserRecordTest, KillBeforeRenameLeavesTheOldRecordWhole) {
  const SaveArray before = awkwardRecord();
  ASSERT_TRUE(store.save(before));

  // Up to the rename, a reader still sees only the old record.
  std::optional<SaveArray> seenDuringSave;
  // Returning false makes save stop at this point without tidying up, which leaves the same files
  // as a process killed there.
  store.setBeforeRenameHook([&] {
    seenDuringSave = decodeRecord(readFile(store.file()));
    return false;  // the process dies here
  });
  EXPECT_FALSE(store.save(defaultSaveArray(true)));
  // Also proves that the hook ran: had it not, the optional would still be empty.
  EXPECT_EQ(seenDuringSave, before);
  EXPECT_EQ(filesIn(dir.path()).size(), 2u);  // the record and the orphaned temporary

  // Next start-up: the old record loads and the orphan is cleared away.
  UserRecordStore restarted(dir.path(), "UserInfo");
  EXPECT_EQ(restarted.load(), before);
  EXPECT_FALSE(restarted.lastLoadIssue());
  EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{"UserInfo.rec"});

  // Once the rename happens, the new record is there in full.
  store.setBeforeRenameHook([] { return true; });
  ASSERT_TRUE(store.save(defaultSaveArray(true)));
  EXPECT_EQ(restarted.load(), defaultSaveArray(true));
}

TEST(UserRecordRanges, EachStoredIntIsKeptWithinItsRangeAndReplacedOutsideIt) {
  const SaveArray defaults = defaultSaveArray(false);
  int checked = 0;
  for (const SavedField& f : kSavedFields) {
    if (f.type != SavedType::integer) continue;
    ++checked;
    struct Case {
      long long stored;
      bool kept;
    };
    // For a range of 0 to 5, the values 0 and 5 stay while -1, 6 and both int extremes are
    // replaced. The LL suffix widens the arithmetic so a bound at the edge of int cannot overflow.
    // The last two rows require that no integer field's range reaches INT_MIN or INT_MAX.
    const Case cases[] = {{f.min, true},        {f.max, true},    {f.min - 1LL, false},
                          {f.max + 1LL, false}, {INT_MIN, false}, {INT_MAX, false}};
    for (const Case& c : cases) {
      // A neighbour of a bound that does not fit an int cannot be stored, so it is skipped before
      // the cast.
      if (c.stored < INT_MIN || c.stored > INT_MAX) continue;
      SaveArray stored = defaults;
      stored[f.position] = static_cast<int>(c.stored);
      const SaveArray merged = overlaySaved(defaults, stored);
      const SavedValue want = c.kept ? stored[f.position] : savedDefault(f);
      EXPECT_EQ(merged[f.position], want) << f.name << " stored as " << c.stored;
      EXPECT_EQ(isValidSaved(f, stored[f.position]), c.kept) << f.name << " " << c.stored;
    }
  }
  // Without this the test would pass even if the type filter skipped the entire table.
  EXPECT_GT(checked, 0);
  // The ranges the allowance, the levels and the wall styles rely on.
  SaveArray stored = defaults;
  stored[save_pos::maxPlayCount] = 99;  // would open the fourth level
  stored[save_pos::monBaseType] = 5;    // no such wall style
  stored[save_pos::lockLevel] = 2;
  EXPECT_EQ(overlaySaved(defaults, stored), defaults);
  // In a demo-event build the default of lockLevel is 1.
  SaveArray demoStored = defaultSaveArray(true);
  demoStored[save_pos::lockLevel] = -1;
  // The replacement for the out-of-range -1 comes from the defaults passed in, so the demo value
  // must survive the overlay.
  EXPECT_EQ(overlaySaved(defaultSaveArray(true), demoStored)[save_pos::lockLevel], SavedValue(1));
}

// An intact record that a failing open or read never reached must stay exactly as it is, and no
// save of that run may replace it.
TEST(UserRecordFaults, AnIoFailureLeavesTheRecordAloneForTheWholeRun) {
  using testing_support::FaultyFiles;
  struct Case {
    const char* name;
    FaultyFiles::Fault fault;
  };
  const Case cases[] = {
      {"open EIO", {FaultyFiles::Op::open, EIO}},
      {"open EMFILE", {FaultyFiles::Op::open, EMFILE}},
      {"open ENOMEM", {FaultyFiles::Op::open, ENOMEM}},
      {"open EACCES", {FaultyFiles::Op::open, EACCES}},
      {"read EIO", {FaultyFiles::Op::read, EIO}},
      {"read EMFILE", {FaultyFiles::Op::read, EMFILE}},
      {"read ENOMEM", {FaultyFiles::Op::read, ENOMEM}},
      {"read EIO after the first block", {FaultyFiles::Op::read, EIO, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorageTempDir dir;
    const SaveArray account = awkwardRecord();
    // Written through a store without the faulty layer, so the record on disk is known to be whole
    // before any fault is set.
    ASSERT_TRUE(UserRecordStore(dir.path(), "UserInfo").save(account));
    const std::string bytes = readFile(dir.path() / "UserInfo.rec");

    FaultyFiles files;
    files.fault = c.fault;
    UserRecordStore store(dir.path(), "UserInfo", files);
    EXPECT_EQ(store.load(), std::nullopt);
    // Confirms the load failed because of the injected fault and not for some other reason.
    EXPECT_GT(files.faultsHit, 0);
    ASSERT_TRUE(store.lastLoadIssue());
    EXPECT_EQ(store.lastLoadIssue()->kind, LoadIssue::Kind::unreadable);
    // An I/O error says nothing about the content, so the file is not treated as corrupt and keeps
    // its name.
    EXPECT_TRUE(store.lastLoadIssue()->keptAs.empty());
    EXPECT_FALSE(store.mayWrite());

    // The first-run write and every later save are refused.
    files.fault.reset();
    EXPECT_FALSE(store.save(defaultSaveArray(false)));
    EXPECT_FALSE(store.save(account));
    EXPECT_EQ(readFile(store.file()), bytes);
    EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{"UserInfo.rec"});

    // The next healthy start finds the account whole.
    UserRecordStore next(dir.path(), "UserInfo", files);
    EXPECT_EQ(next.load(), account);
    EXPECT_TRUE(next.mayWrite());
  }
}

TEST(UserRecordFaults, InterruptedReadsAreRetried) {
  StorageTempDir dir;
  ASSERT_TRUE(UserRecordStore(dir.path(), "UserInfo").save(awkwardRecord()));
  testing_support::FaultyFiles files;
  // The third value lets no call through first and the fourth ends the fault after three hits, so
  // the load meets three interruptions and then real data.
  files.fault = {testing_support::FaultyFiles::Op::read, EINTR, 0, 3};
  UserRecordStore store(dir.path(), "UserInfo", files);
  EXPECT_EQ(store.load(), awkwardRecord());
  EXPECT_EQ(files.faultsHit, 3);
  EXPECT_FALSE(store.lastLoadIssue());
}

TEST_F(UserRecordTest, AnUndecodableRecordThatCannotBeMovedAsideIsNotWrittenOver) {
  const std::string garbage = "maze-record 1\nsaveArray 15\nt cut";
  writeFile(store.file(), garbage);
  // Occupies the suffixes 1 to 999, leaving the store no name to move the bad file to. It then has
  // to refuse saving, since a save would destroy the only copy.
  for (int n = 1; n < 1000; ++n)
    writeFile(dir.path() / ("UserInfo.rec.corrupt-" + std::to_string(n)), "");
  EXPECT_EQ(store.load(), std::nullopt);
  ASSERT_TRUE(store.lastLoadIssue());
  EXPECT_EQ(store.lastLoadIssue()->kind, LoadIssue::Kind::undecodable);
  EXPECT_TRUE(store.lastLoadIssue()->keptAs.empty());
  EXPECT_FALSE(store.save(defaultSaveArray(false)));
  EXPECT_EQ(readFile(store.file()), garbage);
}

TEST_F(UserRecordTest, AFileLongerThanAnyRecordIsMovedAsideUnread) {
  std::string huge = encodeRecord(awkwardRecord());
  // The filler alone is as long as the bound, so the file exceeds it by the length of the valid
  // record in front.
  huge += std::string(UserRecordStore::kMaxRecordBytes, 'x');
  writeFile(store.file(), huge);
  EXPECT_EQ(store.load(), std::nullopt);
  ASSERT_TRUE(store.lastLoadIssue());
  EXPECT_EQ(store.lastLoadIssue()->kind, LoadIssue::Kind::undecodable);
  EXPECT_EQ(readFile(store.lastLoadIssue()->keptAs), huge);
  // Writing stays allowed because the move succeeded and nothing is left under the record's name
  // to lose.
  EXPECT_TRUE(store.mayWrite());
}

// One bound for both sides: a record the writer accepts is one the reader accepts, and one byte
// more is refused before anything is written, so the stored record stays readable.
TEST_F(UserRecordTest, ARecordAtTheBoundRoundTripsAndOnePastItIsRefusedBeforeWriting) {
  const SaveArray before = defaultSaveArray(false);
  ASSERT_TRUE(store.save(before));
  const std::string bytes = readFile(store.file());

  SaveArray atBound = defaultSaveArray(false);
  const std::size_t rest = encodeRecord(atBound).size();
  // The subtraction below is unsigned and would wrap to a huge length if the other fields already
  // passed the bound.
  ASSERT_LT(rest, UserRecordStore::kMaxRecordBytes);
  // Plain letters are stored as they are: each adds one byte to the file.
  atBound[save_pos::userName] = std::string(UserRecordStore::kMaxRecordBytes - rest, 'n');
  ASSERT_EQ(encodeRecord(atBound).size(), UserRecordStore::kMaxRecordBytes);
  ASSERT_TRUE(store.save(atBound));
  EXPECT_EQ(UserRecordStore(dir.path(), "UserInfo").load(), atBound);

  // Puts the small record back, so a partial write of the oversized one would show up against the
  // saved bytes.
  ASSERT_TRUE(store.save(before));
  SaveArray past = atBound;
  std::get<std::string>(past[save_pos::userName]) += 'n';
  const Status s = store.save(past);
  EXPECT_FALSE(s);
  EXPECT_FALSE(s.error.empty());
  EXPECT_EQ(readFile(store.file()), bytes);
  EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{"UserInfo.rec"});
  UserRecordStore next(dir.path(), "UserInfo");
  EXPECT_EQ(next.load(), before);
  EXPECT_FALSE(next.lastLoadIssue()) << "nothing is moved aside";
}

}  // namespace
}  // namespace storage

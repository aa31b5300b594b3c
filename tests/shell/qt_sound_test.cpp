#include "shell/qt/qt_sound.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const QString kSoundDir = QStringLiteral(MAZE_SOURCE_DIR "/assets/sounds");

void ensureApp() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "qt_sound_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
}

// Runs the event loop for `ms`, or until `done` holds.
template <class F>
void pump(int ms, F done) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && !done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}
void pump(int ms) {
  pump(ms, [] { return false; });
}

// A plain reader, independent of the one in QtSound, for what the files hold.
struct Wav {
  bool ok = false;
  int format = 0, channels = 0, rate = 0, bits = 0;
  std::vector<std::int16_t> samples;
  double seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0.0; }
};

std::uint32_t le(const std::string& s, size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

Wav readWav(const QString& path) {
  Wav w;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return w;
  const QByteArray bytes = f.readAll();
  const std::string s(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) return w;
  if (le(s, 4, 4) + 8 != s.size()) return w;  // RIFF size must match the file
  size_t at = 12;
  bool fmt = false;
  while (at + 8 <= s.size()) {
    const std::string id = s.substr(at, 4);
    const size_t size = le(s, at + 4, 4);
    const size_t body = at + 8;
    if (body + size > s.size()) return w;
    if (id == "fmt " && size >= 16) {
      w.format = static_cast<int>(le(s, body, 2));
      w.channels = static_cast<int>(le(s, body + 2, 2));
      w.rate = static_cast<int>(le(s, body + 4, 4));
      w.bits = static_cast<int>(le(s, body + 14, 2));
      fmt = true;
    } else if (id == "data" && fmt && w.bits == 16) {
      for (size_t i = 0; i + 1 < size; i += 2)
        w.samples.push_back(static_cast<std::int16_t>(le(s, body + i, 2)));
      w.ok = true;
    }
    at = body + size + (size & 1);
  }
  return w;
}

struct SoundCase {
  const char* asset;
  double minSeconds, maxSeconds;
  bool loops;  // the music repeats: its end must run into its start
};

void PrintTo(const SoundCase& c, std::ostream* os) {
  *os << c.asset;
}

class SoundFile : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundFile, IsQuietEnoughMonoPcmOfItsLengthWithoutClicksAtItsEdges) {
  const SoundCase c = GetParam();
  const QString path = kSoundDir + "/" + c.asset + ".wav";
  const Wav w = readWav(path);
  ASSERT_TRUE(w.ok) << path.toStdString();
  EXPECT_EQ(w.format, 1);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  EXPECT_TRUE(w.rate == 22050 || w.rate == 44100) << w.rate;
  EXPECT_GE(w.seconds(), c.minSeconds);
  EXPECT_LE(w.seconds(), c.maxSeconds);
  // QtSound times the end from the header: it must read the same length.
  EXPECT_NEAR(static_cast<double>(shell::wavLengthMs(path)), w.seconds() * 1000.0, 1.0);

  int peak = 0;
  double sum = 0.0;
  for (std::int16_t v : w.samples) {
    peak = std::max(peak, std::abs(static_cast<int>(v)));
    sum += v;
  }
  EXPECT_LT(peak, 32767 * 0.9) << "too close to full scale";  // headroom against clipping
  EXPECT_GT(peak, 32767 * 0.25) << "barely audible";
  EXPECT_LT(std::abs(sum / static_cast<double>(w.samples.size())), 32767 * 0.005) << "DC offset";

  const int first = w.samples.front(), last = w.samples.back();
  if (c.loops) {
    // The jump from the last sample back to the first is no larger than an ordinary step.
    std::vector<int> steps;
    for (size_t i = 1; i < w.samples.size(); ++i)
      steps.push_back(std::abs(w.samples[i] - w.samples[i - 1]));
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    EXPECT_LE(std::abs(first - last), std::max(steps[steps.size() / 2], 64));
  } else {
    // An effect starts and stops at silence, so neither edge clicks.
    EXPECT_LT(std::abs(first), 100);
    EXPECT_LT(std::abs(last), 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Assets, SoundFile,
                         testing::Values(SoundCase{"BgmMain", 8.0, 16.0, true},
                                         SoundCase{"SeTap", 0.040, 0.060, false},
                                         SoundCase{"SeDecide", 0.250, 0.400, false}),
                         [](const auto& info) { return std::string(info.param.asset); });

TEST(SoundFiles, StayWellUnderTwoMegabytes) {
  qint64 total = 0;
  for (const char* a : {"BgmMain", "SeTap", "SeDecide"})
    total += QFile(kSoundDir + "/" + a + ".wav").size();
  EXPECT_LT(total, 2 * 1024 * 1024);
}

// Header fields of a minimal WAV, to build broken ones from.
QByteArray wavBytes(int format, std::uint32_t byteRate, std::uint32_t dataBytes,
                    const QByteArray& extraChunk = {}, bool withData = true) {
  auto u32 = [](std::uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return b;
  };
  auto u16 = [](std::uint16_t v) {
    QByteArray b(2, '\0');
    b[0] = static_cast<char>(v & 0xff);
    b[1] = static_cast<char>(v >> 8);
    return b;
  };
  QByteArray body = "WAVEfmt " + u32(16) + u16(static_cast<std::uint16_t>(format)) + u16(1) +
                    u32(22050) + u32(byteRate) + u16(2) + u16(16) + extraChunk;
  if (withData) body += "data" + u32(dataBytes) + QByteArray(static_cast<int>(dataBytes), '\0');
  return "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST(WavLength, ReadsPcmHeadersAndRejectsTheRest) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray list = QByteArray("LIST") + QByteArray("\x05\0\0\0", 4) + "abcde" + '\0';
  const struct {
    const char* name;
    QByteArray bytes;
    qint64 ms;
  } cases[] = {
      {"plain", wavBytes(1, 44100, 44100), 1000},
      {"odd chunk before data", wavBytes(1, 44100, 22050, list), 500},
      {"data shorter than its header says", wavBytes(1, 44100, 44100).left(44 + 4410), 100},
      {"float samples", wavBytes(3, 88200, 8820), 0},
      {"zero byte rate", wavBytes(1, 0, 100), 0},
      {"no data chunk", wavBytes(1, 44100, 0, {}, false), 0},
      {"not RIFF", QByteArray("RIFX") + wavBytes(1, 44100, 44100).mid(4), 0},
      {"cut inside the header", wavBytes(1, 44100, 44100).left(20), 0},
      {"empty", QByteArray(), 0},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QStringLiteral("case.wav"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.bytes);
    f.close();
    EXPECT_EQ(shell::wavLengthMs(path), c.ms) << c.name;
  }
  EXPECT_EQ(shell::wavLengthMs(dir.filePath(QStringLiteral("missing.wav"))), 0);
}

class QtSoundTest : public testing::Test {
 protected:
  void SetUp() override { ensureApp(); }
};

// Holds on every machine: with an output the sound plays and ends once, no sooner than its
// length; without one nothing plays and nothing ends.
TEST_F(QtSoundTest, EndsOnceAfterItsLengthAndNeverSynchronously) {
  shell::QtSound sound({kSoundDir});
  int ended = 0;
  QElapsedTimer t;
  t.start();
  const int ch = sound.play("SeDecide", [&] { ++ended; });
  EXPECT_EQ(ended, 0) << "ended inside play()";
  if (!sound.hasOutput()) {
    EXPECT_EQ(ch, 0);
    pump(800);
    EXPECT_EQ(ended, 0);
    return;
  }
  ASSERT_GT(ch, 0);
  pump(3000, [&] { return ended > 0; });
  ASSERT_EQ(ended, 1);
  EXPECT_GE(t.elapsed(), shell::wavLengthMs(kSoundDir + "/SeDecide.wav"));
  pump(500);
  EXPECT_EQ(ended, 1) << "ended twice";
  EXPECT_EQ(sound.liveChannels(), 0);
}

// The core restarts the music from its end callback; the restarts must keep pace with the
// track, whatever the device does.
TEST_F(QtSoundTest, MusicRestartedFromItsEndNeverSpins) {
  shell::QtSound sound({kSoundDir});
  int plays = 0;
  std::function<void()> again = [&] {
    ++plays;
    sound.play("SeTap", again);
  };
  ++plays;
  sound.play("SeTap", again);
  pump(600);
  // 50 ms a play: at most a dozen in 600 ms, however quickly the device gives up.
  EXPECT_LE(plays, 13);
  if (!sound.hasOutput()) {
    EXPECT_EQ(plays, 1);
  }
}

TEST_F(QtSoundTest, StopSilencesTheEndAndIgnoresUnknownChannels) {
  shell::QtSound sound({kSoundDir});
  for (int unknown : {0, -1, 1, 12345}) sound.stop(unknown);

  int ended = 0;
  const int a = sound.play("SeDecide", [&] { ++ended; });
  const int b = sound.play("SeTap", [&] { ++ended; });
  if (sound.hasOutput()) {
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
  }
  sound.stop(a);
  sound.stop(a);
  sound.stop(b);
  pump(800);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(sound.liveChannels(), 0);
}

TEST_F(QtSoundTest, AssetsOutsideTheSearchDirectoriesAreNotPlayed) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  shell::QtSound sound({empty.path(), kSoundDir});
  int ended = 0;
  auto count = [&] { ++ended; };
  for (const char* name : {"", "Missing", "../sounds/SeTap", "SeTap.wav", "/etc/passwd"})
    EXPECT_EQ(sound.play(name, count), 0) << name;
  pump(300);
  EXPECT_EQ(ended, 0);
  // A broken file is skipped for the next directory's copy.
  QFile broken(empty.filePath(QStringLiteral("SeTap.wav")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a wav");
  broken.close();
  const int ch = sound.play("SeTap", count);
  EXPECT_EQ(ch > 0, sound.hasOutput());
}

// A file whose header reads well but whose samples the device layer cannot use: the end is
// still reported once, and not before the length the header gives.
TEST_F(QtSoundTest, AFailingSoundEndsNoSoonerThanItsLength) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QByteArray bytes = wavBytes(1, 44100, 17640);  // 400 ms by its byte rate
  bytes[34] = 12;                                // bits per sample: 12
  QFile f(dir.filePath(QStringLiteral("Odd.wav")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();

  shell::QtSound sound({dir.path()});
  if (!sound.hasOutput()) GTEST_SKIP() << "no audio output on this machine";
  int ended = 0;
  QElapsedTimer t;
  t.start();
  ASSERT_GT(sound.play("Odd", [&] { ++ended; }), 0);
  pump(2000, [&] { return ended > 0; });
  ASSERT_EQ(ended, 1);
  EXPECT_GE(t.elapsed(), 400);
}

}  // namespace

#include "shell/qt/qt_sound.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace shell {

struct QtSound::Channel {
  std::unique_ptr<QSoundEffect> effect;
  std::function<void()> onEnded;
  QElapsedTimer started;
  qint64 lengthMs = 0;
  bool ending = false;  // its end is scheduled
};

namespace {

std::uint32_t le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
}
bool skip(QFile& f, qint64 n) {
  return n == 0 || f.skip(n) == n;
}
std::uint16_t le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
}

// Asset keys name files inside the search directories and nothing else.
bool validAssetName(const std::string& name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

qint64 wavLengthMs(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  char riff[12];
  if (f.read(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return 0;
  std::uint32_t byteRate = 0;
  bool pcm = false;
  char head[8];
  while (f.read(head, 8) == 8) {
    const std::uint32_t size = le32(head + 4);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (size < 16) return 0;
      char fmt[16];
      if (f.read(fmt, 16) != 16) return 0;
      pcm = le16(fmt) == 1;
      byteRate = le32(fmt + 8);
      if (!skip(f, size - 16 + (size & 1))) return 0;
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (!pcm || byteRate == 0) return 0;
      const qint64 bytes = std::min<qint64>(size, f.size() - f.pos());
      return bytes * 1000 / byteRate;
    } else if (!skip(f, qint64{size} + (size & 1))) {
      return 0;
    }
  }
  return 0;
}

QStringList QtSound::defaultSoundDirs() {
  QStringList dirs;
  if (QCoreApplication::instance())
    dirs << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sounds"));
#ifdef MAZE_SOUND_DIR
  dirs << QStringLiteral(MAZE_SOUND_DIR);
#endif
  return dirs;
}

QtSound::QtSound(QStringList searchDirs)
    : dirs_(std::move(searchDirs)),
      devices_(std::make_unique<QMediaDevices>()),
      context_(std::make_unique<QObject>()) {
  hasOutput_ = !QMediaDevices::audioOutputs().isEmpty();
  QObject::connect(devices_.get(), &QMediaDevices::audioOutputsChanged, context_.get(),
                   [this] { hasOutput_ = !QMediaDevices::audioOutputs().isEmpty(); });
}

QtSound::~QtSound() {
  // Effects may signal while they are torn down; nothing may reach this object by then.
  context_.reset();
  for (auto& [id, ch] : channels_) QObject::disconnect(ch->effect.get(), nullptr, nullptr, nullptr);
  for (auto& [id, fx] : draining_) QObject::disconnect(fx.get(), nullptr, nullptr, nullptr);
  channels_.clear();
  draining_.clear();
}

const QtSound::Asset* QtSound::findAsset(const std::string& name) {
  if (auto it = assets_.find(name); it != assets_.end()) return &it->second;
  if (!validAssetName(name)) return nullptr;
  const QString file = QString::fromStdString(name) + QStringLiteral(".wav");
  for (const QString& dir : dirs_) {
    const QString path = QDir(dir).filePath(file);
    if (!QFileInfo::exists(path)) continue;
    const qint64 ms = wavLengthMs(path);
    if (ms <= 0) continue;
    return &assets_
                .emplace(name, Asset{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), ms})
                .first->second;
  }
  return nullptr;  // not cached: an asset installed later is found on the next try
}

int QtSound::play(const std::string& asset, std::function<void()> onEnded) {
  if (!hasOutput_) return 0;
  const Asset* a = findAsset(asset);
  if (!a) return 0;

  const int id = nextId_++;
  auto ch = std::make_unique<Channel>();
  ch->effect = std::make_unique<QSoundEffect>();
  ch->onEnded = std::move(onEnded);
  ch->lengthMs = a->lengthMs;
  QSoundEffect* fx = ch->effect.get();
  QObject::connect(fx, &QSoundEffect::playingChanged, context_.get(), [this, id] {
    auto it = channels_.find(id);
    if (it == channels_.end() || it->second->ending) return;
    Channel& c = *it->second;
    // The end is timed from the start of playback: the backend's own end notice can trail the
    // sound by the device's whole buffer (seconds with PulseAudio), which would leave a gap
    // before each repeat of the music.
    if (c.effect->isPlaying()) c.started.restart();
    scheduleEnd(id);
  });
  QObject::connect(fx, &QSoundEffect::statusChanged, context_.get(), [this, id] {
    auto it = channels_.find(id);
    if (it != channels_.end() && !it->second->ending &&
        it->second->effect->status() == QSoundEffect::Error)
      scheduleEnd(id);
  });
  fx->setSource(a->url);
  fx->setLoopCount(1);
  ch->started.start();
  channels_.emplace(id, std::move(ch));
  fx->play();  // starts once loaded; a cached sample starts at once
  return id;
}

void QtSound::scheduleEnd(int id) {
  Channel& c = *channels_.at(id);
  c.ending = true;
  // Never sooner than the asset's length: a sound that fails or stops early is a device fault,
  // and reporting it at once would let the music restart in a tight loop. Queued even when due
  // now, as the effect is still inside its own signal.
  const qint64 wait = std::max<qint64>(0, c.lengthMs - c.started.elapsed());
  QTimer::singleShot(static_cast<int>(wait), context_.get(), [this, id] { finish(id); });
}

void QtSound::finish(int id) {
  auto it = channels_.find(id);
  if (it == channels_.end()) return;  // stopped meanwhile
  std::function<void()> done = std::move(it->second->onEnded);
  std::unique_ptr<QSoundEffect> fx = std::move(it->second->effect);
  channels_.erase(it);
  QObject::disconnect(fx.get(), nullptr, nullptr, nullptr);
  if (fx->isPlaying()) {
    // Still draining the device buffer: cutting it now would clip the last of the sound. It
    // goes when it says it has stopped, or after a few seconds at most.
    QSoundEffect* raw = fx.get();
    draining_.emplace(id, std::move(fx));
    auto drop = [this, id] {
      QTimer::singleShot(0, context_.get(), [this, id] { dropDrained(id); });
    };
    QObject::connect(raw, &QSoundEffect::playingChanged, context_.get(), drop);
    QTimer::singleShot(kDrainCapMs, context_.get(), [this, id] { dropDrained(id); });
  }
  if (done) done();
}

void QtSound::dropDrained(int id) {
  auto it = draining_.find(id);
  if (it == draining_.end()) return;
  QObject::disconnect(it->second.get(), nullptr, nullptr, nullptr);
  draining_.erase(it);
}

void QtSound::stop(int channel) {
  auto it = channels_.find(channel);
  if (it == channels_.end()) return;
  QObject::disconnect(it->second->effect.get(), nullptr, nullptr, nullptr);
  it->second->effect->stop();
  channels_.erase(it);
}

}  // namespace shell

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/sound.h"

class QMediaDevices;
class QSoundEffect;

namespace shell {

// Plays the game's WAV assets through Qt Multimedia, one QSoundEffect per channel.
//
// Asset "Name" is the file Name.wav, looked up in each of the search directories in turn; the
// default list is the folder "sounds" next to the executable, then the source tree's
// assets/sounds (defaultSoundDirs()).
//
// Without an audio output every play() returns 0 and nothing else happens, so the core's music
// restart can never spin. A channel that did start calls onEnded once, and never sooner than
// the asset's length after playback began: a device that fails or drops the sound part-way makes
// the music wait out its length before it is started again, instead of retrying at once.
class QtSound : public platform::Sound {
 public:
  explicit QtSound(QStringList searchDirs = defaultSoundDirs());
  ~QtSound() override;
  QtSound(const QtSound&) = delete;
  QtSound& operator=(const QtSound&) = delete;

  int play(const std::string& asset, std::function<void()> onEnded) override;
  void stop(int channel) override;

  // True while the system lists at least one audio output.
  bool hasOutput() const { return hasOutput_; }
  // Channels started and not yet ended or stopped.
  int liveChannels() const { return static_cast<int>(channels_.size()); }

  static QStringList defaultSoundDirs();

 private:
  struct Asset {
    QUrl url;
    qint64 lengthMs = 0;
  };
  struct Channel;

  static constexpr int kDrainCapMs = 5000;

  const Asset* findAsset(const std::string& name);
  void scheduleEnd(int id);
  void finish(int id);
  void dropDrained(int id);

  QStringList dirs_;
  std::map<std::string, Asset> assets_;
  std::map<int, std::unique_ptr<Channel>> channels_;
  // Ended channels whose effect still empties the device buffer.
  std::map<int, std::unique_ptr<QSoundEffect>> draining_;
  int nextId_ = 1;
  bool hasOutput_ = false;
  std::unique_ptr<QMediaDevices> devices_;
  // Context for queued callbacks: destroyed first, so none can run into a half-destroyed object.
  std::unique_ptr<QObject> context_;
};

// The length of a PCM WAV file in milliseconds, from its header; 0 when the file is missing or
// is not RIFF/WAVE PCM with a data chunk.
qint64 wavLengthMs(const QString& path);

}  // namespace shell

#include "shell/web/web_sound.h"

#include <emscripten/emscripten.h>

#include <utility>

extern "C" {
int maze_sound_init(const char* base, const char* names);
int maze_sound_play(void* owner, const char* asset, int channel);
void maze_sound_stop(int channel);
void maze_sound_forget(void* owner);
int maze_sound_state();
}

extern "C" EMSCRIPTEN_KEEPALIVE void maze_web_sound_ended(void* owner, int channel) {
  static_cast<web::WebSound*>(owner)->onEnded(channel);
}

extern "C" EMSCRIPTEN_KEEPALIVE void maze_web_sound_dropped(void* owner, int channel) {
  static_cast<web::WebSound*>(owner)->onDropped(channel);
}

namespace web {

namespace {

// Channels are numbered across every WebSound of the page: the browser's side keys them alone.
int nextChannel() {
  static int last = 0;
  return ++last;
}

}  // namespace

WebSound::WebSound(std::string baseUrl) {
  std::string names;
  for (const char* a : kAssets) {
    if (!names.empty()) names += ',';
    names += a;
  }
  available_ = maze_sound_init(baseUrl.c_str(), names.c_str()) != 0;
}

WebSound::~WebSound() {
  maze_sound_forget(this);
}

int WebSound::play(const std::string& asset, std::function<void()> onEnded) {
  if (!available_) return 0;
  const int ch = nextChannel();
  if (maze_sound_play(this, asset.c_str(), ch) == 0) return 0;
  ended_.emplace(ch, std::move(onEnded));
  return ch;
}

void WebSound::stop(int channel) {
  if (ended_.erase(channel) == 0) return;
  maze_sound_stop(channel);
}

WebSound::AudioState WebSound::audioState() {
  return static_cast<AudioState>(maze_sound_state());
}

void WebSound::onEnded(int channel) {
  auto it = ended_.find(channel);
  if (it == ended_.end()) return;
  auto fn = std::move(it->second);
  ended_.erase(it);
  if (fn) fn();
}

}  // namespace web

namespace web {

void WebSound::onDropped(int channel) {
  // Its asset never loaded: nothing played, so nothing ends (the music's restart must not spin).
  ended_.erase(channel);
}

}  // namespace web

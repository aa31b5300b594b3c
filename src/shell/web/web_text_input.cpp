/*
 * Mirrors the stage's shown text-input controls as page fields, with the uid in decimal text as
 * the key both sides share. A sync() places or updates a field per shown control, using the scale
 * and offsets last given to setLayout(), and removes the fields that dropped out. Typing comes
 * back through maze_web_text_edited() to onEdited(), which writes the control's text and runs its
 * callback. Between syncs, fields_ says which uids have a field, and refocus_ holds the one uid
 * waiting for the focus.
 */
#include "shell/web/web_text_input.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

extern "C" {
int maze_text_layer(const char* id);
int maze_text_show(void* owner, const char* key, const char* text, double x, double y, double w,
                   double h, double fontPx, double padPx, int maxChars, int digitsOnly);
int maze_text_hide(const char* key);
int maze_text_focus(const char* key);
}

// Takes over both strings: key is turned into a number and text is copied before they are freed.
// The uid travels as text because a JavaScript number holds integers exactly only up to 53 bits.
extern "C" EMSCRIPTEN_KEEPALIVE void maze_web_text_edited(void* owner, char* key, char* text) {
  const std::uint64_t uid = std::strtoull(key, nullptr, 10);
  std::string t = text ? text : "";
  std::free(key);
  std::free(text);
  static_cast<web::WebTextInput*>(owner)->onEdited(uid, std::move(t));
}

namespace web {

namespace {

std::string keyOf(std::uint64_t uid) {
  return std::to_string(uid);
}

}  // namespace

WebTextInput::WebTextInput(ui::Stage& stage, const std::string& layerElementId) : stage_(stage) {
  layerFound_ = maze_text_layer(layerElementId.c_str()) != 0;
}

WebTextInput::~WebTextInput() {
  for (const auto& [uid, text] : fields_) (void)maze_text_hide(keyOf(uid).c_str());
}

ui::Control* WebTextInput::findUid(std::uint64_t uid) {
  if (ui::Control* c = stage_.top().findUid(uid)) return c;
  if (ui::Control* c = stage_.overlay().findUid(uid)) return c;
  return stage_.scene().findUid(uid);
}

void WebTextInput::setLayout(double scale, double offsetX, double offsetY) {
  scale_ = scale;
  offsetX_ = offsetX;
  offsetY_ = offsetY;
}

void WebTextInput::sync(const std::vector<ui::Control*>& shown) {
  std::set<std::uint64_t> live;
  for (ui::Control* c : shown) {
    const std::uint64_t uid = c->uid();
    live.insert(uid);
    const std::string key = keyOf(uid);
    // Has to be read before fields_[uid] is set below, or no field would count as new.
    const bool fresh = fields_.count(uid) == 0;
    // With scale 2 and offsetX 10, a control at x 30 lands at 10 + 30 * 2 = 70.
    const ui::Rect r = c->stageRect();
    // The desktop's field: the control's box, its font size, 12 stage units of padding a side.
    if (maze_text_show(this, key.c_str(), c->text.c_str(), offsetX_ + r.x * scale_,
                       offsetY_ + r.y * scale_, r.w * scale_, r.h * scale_, c->fontSize * scale_,
                       12 * scale_, c->maxLength, c->digitsOnly ? 1 : 0) == 0)
      continue;
    // Recorded only after the page accepted the field; a new control that failed is tried again as
    // new on the next sync.
    fields_[uid] = c->text;
    // Back from under a dialog: the typing goes on where it was.
    if (fresh && uid == refocus_) {
      (void)maze_text_focus(key.c_str());
      refocus_ = 0;
    }
  }
  for (auto it = fields_.begin(); it != fields_.end();) {
    if (live.count(it->first)) {
      ++it;
      continue;
    }
    const bool focused = maze_text_hide(keyOf(it->first).c_str()) != 0;
    // Covered, not gone: it takes the focus again once uncovered.
    if (focused && findUid(it->first)) refocus_ = it->first;
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
    it = fields_.erase(it);
  }
}

void WebTextInput::focus(std::uint64_t controlUid) {
  if (fields_.count(controlUid)) {
    (void)maze_text_focus(keyOf(controlUid).c_str());
    return;
  }
  // Under a dialog: focused once the dialog is gone.
  const ui::Control* c = findUid(controlUid);
  if (c && c->kind == ui::Kind::TextInput && c->shown()) refocus_ = controlUid;
}

void WebTextInput::onEdited(std::uint64_t controlUid, std::string text) {
  auto it = fields_.find(controlUid);
  // An edit for a field already taken away is dropped, so a covered control keeps its text.
  if (it == fields_.end()) return;
  ui::Control* c = findUid(controlUid);
  if (!c) return;
  c->text = std::move(text);
  it->second = c->text;
  if (c->onTextChanged) {
    // Runs a copy, so a handler that replaces onTextChanged does not destroy the function being
    // run.
    auto fn = c->onTextChanged;
    fn(c->text);
  }
}

}  // namespace web

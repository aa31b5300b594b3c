#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/text_input.h"
#include "ui/control.h"
#include "ui/stage.h"

namespace web {

// The text fields: an HTML <input> over every text-input control that the core's frame tick
// reports shown (ui::FrameTick::Turn::textInputs; a cover or a dialog over a control leaves it
// out), placed at the control's rectangle, in a layer the page puts exactly over the canvas.
// They obey the stage's layers as the desktop's line edits do: a field that gets covered is taken
// away (nothing typed shows through, nothing can be typed, the stage draws the text beneath) and
// comes back, with the typing focus it had, once uncovered. A field keeps the control's maximum
// (code points, an emoji counts one) and digits-only rule, refusing a change beyond it whole; an
// input method's composition (Japanese) is checked once composed. Typing reaches the control's
// text and its onTextChanged; keys typed in a field do not reach the stage, except Escape.
//
// Wiring (h2's page): a positioned <div> over the canvas with the canvas's box, its id given to
// the constructor, its CSS font-family the one the canvas draws texts in; setLayout() whenever the
// canvas's place or size changes; sync() with every turn's textInputs that is not null, and after
// setLayout(). focus() works only within a user gesture on phones (the on-screen keyboard), as the
// core calls it from a tap.
class WebTextInput : public platform::TextInput {
 public:
  WebTextInput(ui::Stage& stage, const std::string& layerElementId);
  ~WebTextInput() override;
  WebTextInput(const WebTextInput&) = delete;
  WebTextInput& operator=(const WebTextInput&) = delete;

  // Stage units to CSS pixels of the layer: x' = offsetX + x * scale.
  void setLayout(double scale, double offsetX, double offsetY);
  void sync(const std::vector<ui::Control*>& shown);
  void focus(std::uint64_t controlUid) override;

  bool hasField(std::uint64_t controlUid) const { return fields_.count(controlUid) != 0; }
  bool layerFound() const { return layerFound_; }

  // Called from the browser's side.
  void onEdited(std::uint64_t controlUid, std::string text);

 private:
  ui::Control* findUid(std::uint64_t uid);

  ui::Stage& stage_;
  bool layerFound_ = false;
  double scale_ = 1, offsetX_ = 0, offsetY_ = 0;
  std::map<std::uint64_t, std::string> fields_;  // the control text the field last showed or wrote
  std::uint64_t refocus_ = 0;                    // covered while it had the focus
};

}  // namespace web

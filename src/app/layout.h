#pragma once

#include <functional>
#include <span>
#include <string>

#include "ui/control.h"

namespace app {

// One row of a scene's declarative layout table. Tables name their fields (designated
// initialisers, in this order) and leave out those at their default.
struct ControlSpec {
  const char* name;
  ui::Kind kind;
  ui::Rect rect;
  const char* art = "";
  const char* ja = "";      // label or text shown on a Japanese device
  const char* en = "";      // ... on every other device
  const char* parent = "";  // name of an earlier row; "" puts it at the layout's root
  bool visible = true;
  double fontSize = 22;
  ui::Align align = ui::Align::Center;
  std::uint32_t color = 0xFF333333;
};

// Builds the rows under `root` in order (later rows draw above earlier ones).
void buildLayout(ui::Control& root, std::span<const ControlSpec> specs, bool japanese);

// Arms the named control of `root`: its tap handler and the removal handler that disarms it when
// it leaves the display. The control must exist (see ui::Control::get).
void arm(ui::Control& root, const char* name, std::function<void()> onTap,
         std::function<void(ui::Control&)> onRemoved);

}  // namespace app

/*
 * Creates a row of ten lamps and later finds them by name, to show or hide the last five and to
 * light them from the left. addPlayMeter() has to build the row first; a lamp that is not found is
 * skipped.
 */
#include "app/play_meter.h"

#include <string>

namespace app {

void playMeterInit(ui::Control& meter, int count) {
  for (int n = 6; n <= 10; ++n) {
    if (ui::Control* ex = meter.get("ex" + std::to_string(n))) ex->visible = n <= count;
  }
}

void addPlayMeter(ui::Control& parent, double x, double y) {
  constexpr double kLamp = 34;
  constexpr double kGap = 6;
  // Ten lamps and nine gaps: 10 * 34 + 9 * 6 = 394 wide.
  ui::Control& meter =
      parent.add("playCountMC", ui::Kind::Sprite, {x, y, 10 * kLamp + 9 * kGap, kLamp});
  meter.art = "playCount";
  meter.touchThrough = true;
  for (int n = 1; n <= 10; ++n) {
    const std::string name = n <= 5 ? "lamp" + std::to_string(n) : "ex" + std::to_string(n);
    ui::Control& lamp =
        meter.add(name, ui::Kind::Sprite, {(n - 1) * (kLamp + kGap), 0, kLamp, kLamp});
    lamp.art = "lamp";
    lamp.touchThrough = true;
  }
}

}  // namespace app

namespace app {

void playMeterSetState(ui::Control& meter, int state) {
  meter.state = state;
  for (int n = 1; n <= 10; ++n) {
    const std::string name = n <= 5 ? "lamp" + std::to_string(n) : "ex" + std::to_string(n);
    // State 4 lights lamps 1 to 3 and darkens 4 to 10; state 1 lights none.
    if (ui::Control* lamp = meter.get(name)) lamp->state = n <= state - 1 ? 2 : 1;
  }
}

}  // namespace app

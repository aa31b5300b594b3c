#pragma once

#include <algorithm>
#include <cmath>

#include "ui/stage.h"

namespace ui {

// The stage scaled to fit a window of any shape, centred, with bars on the two free sides. Every
// front end maps its input and drawing through this one rule, so a touch lands where the player
// sees the control whatever the window's size or shape.
struct Letterbox {
  double scale = 1;
  double offsetX = 0, offsetY = 0;

  static Letterbox fit(double width, double height) {
    Letterbox lb;
    lb.scale = std::min(width / Stage::kWidth, height / Stage::kHeight);
    if (!(lb.scale > 0)) lb.scale = 1;  // an empty window (NaN too)
    // Whole-pixel offsets keep block edges on pixel boundaries.
    lb.offsetX = std::round((width - Stage::kWidth * lb.scale) / 2);
    lb.offsetY = std::round((height - Stage::kHeight * lb.scale) / 2);
    return lb;
  }
  Point toStage(Point window) const {
    return {(window.x - offsetX) / scale, (window.y - offsetY) / scale};
  }
  Point toWindow(Point stage) const {
    return {stage.x * scale + offsetX, stage.y * scale + offsetY};
  }
};

}  // namespace ui

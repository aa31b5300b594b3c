/*
 * Answers the measuring calls with plain arithmetic on the font size and turns the drawing and
 * state calls into no-ops, so layout code gets the same numbers on any machine. No state is kept:
 * a derived painter that needs the current transform, clip or opacity has to track it itself.
 */
#pragma once

#include <span>
#include <string_view>

#include "ui/painter.h"

namespace testing_support {

// A painter that draws nothing and measures every character 0.55 em wide (ascent 0.88, descent
// 0.12 em, a text's bounds its box): a test overrides only the calls it watches.
class QuietPainter : public ui::Painter {
 public:
  double textWidth(std::string_view s, const ui::Font& f) override {
    // The size is in bytes, so at 20 px the three bytes of "abc" measure 33.
    return 0.55 * f.px * double(s.size());
  }
  // The two parts add up to the font size: 17.6 and 2.4 at 20 px.
  ui::FontMetrics fontMetrics(const ui::Font& f) override { return {0.88 * f.px, 0.12 * f.px}; }
  ui::Rect textBounds(const ui::Rect& box, int, std::string_view, const ui::Font&) override {
    return box;
  }
  void save() override {}
  void restore() override {}
  void translate(double, double) override {}
  void rotate(double) override {}
  void scale(double, double) override {}
  void shear(double, double) override {}
  // Stays 1 whatever setOpacity was given, so code that multiplies the current opacity by its own
  // starts from full.
  double opacity() const override { return 1; }
  void setOpacity(double) override {}
  void clipRect(const ui::Rect&) override {}
  void clipPath(const ui::Path&) override {}
  void setPen(const ui::Pen&) override {}
  void setBrush(const ui::Brush&) override {}
  void fillRect(const ui::Rect&, const ui::Brush&) override {}
  void drawRoundedRect(const ui::Rect&, double, double) override {}
  void drawEllipse(const ui::Rect&) override {}
  void drawPath(const ui::Path&) override {}
  void drawLine(ui::Point, ui::Point) override {}
  void drawPolyline(std::span<const ui::Point>) override {}
  void drawArc(const ui::Rect&, double, double) override {}
  void drawImage(const ui::Rect&, std::string_view) override {}
  void drawText(const ui::Rect&, int, std::string_view, const ui::Font&, ui::Color) override {}
  void drawTextPath(ui::Point, std::string_view, const ui::Font&) override {}
};

}  // namespace testing_support

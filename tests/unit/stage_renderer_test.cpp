// The core's walk of the stage (art::StageRenderer) through a painter that records the calls a
// front end receives: what is drawn where at a scale, what is left out, the dimming of disabled
// controls, the clip of a mask, the texts a native field draws itself, and HTML texts drawn with
// the layout they are measured with.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "art/html_layout.h"
#include "art/stage_renderer.h"
#include "support/quiet_painter.h"
#include "ui/painter.h"
#include "ui/stage.h"

namespace {

// Fixed metrics: every character 10 units wide per 20 px, ascent 0.8 and descent 0.2 of the size.
class Recorder final : public testing_support::QuietPainter {
 public:
  struct Text {
    ui::Rect box;
    int flags;
    std::string text;
    double px;
    double opacity;
    int depth;
  };
  std::vector<Text> texts;
  std::vector<ui::Rect> clips;
  std::vector<double> opacities;  // every opacity set
  double alpha = 1;
  std::vector<double> alphaStack;
  int depth = 0;

  void save() override {
    ++depth;
    alphaStack.push_back(alpha);
  }
  void restore() override {
    --depth;
    alpha = alphaStack.back();
    alphaStack.pop_back();
  }
  double opacity() const override { return alpha; }
  void setOpacity(double o) override {
    alpha = o;
    opacities.push_back(o);
  }
  void clipRect(const ui::Rect& r) override { clips.push_back(r); }
  double textWidth(std::string_view s, const ui::Font& f) override {
    return double(s.size()) * f.px / 2;
  }
  ui::FontMetrics fontMetrics(const ui::Font& f) override { return {f.px * 0.8, f.px * 0.2}; }
  ui::Rect textBounds(const ui::Rect& box, int, std::string_view, const ui::Font& f) override {
    return {box.x, box.y, box.w, f.px};
  }
  void drawText(const ui::Rect& box, int flags, std::string_view s, const ui::Font& f,
                ui::Color) override {
    texts.push_back({box, flags, std::string(s), f.px, alpha, depth});
  }

  const Text* find(const std::string& s) const {
    for (const Text& t : texts)
      if (t.text == s) return &t;
    return nullptr;
  }
};

ui::Control& label(ui::Control& parent, const std::string& name, ui::Rect r,
                   const std::string& text) {
  ui::Control& c = parent.add(name, ui::Kind::Text, r);
  c.text = text;
  c.fontSize = 20;
  c.align = ui::Align::Left;
  return c;
}

}  // namespace

TEST(StageRenderer, DrawsWhatShowsAtTheScaleAndLeavesOutWhatDoesNot) {
  ui::Stage stage;
  label(stage.scene(), "shown", {10, 20, 200, 30}, "shown");
  label(stage.scene(), "hidden", {10, 60, 200, 30}, "hidden").visible = false;
  ui::Control& panel = stage.scene().add("panel", ui::Kind::Sprite, {100, 100, 300, 300});
  label(panel, "inner", {5, 5, 100, 30}, "inner");
  label(stage.overlay(), "over", {0, 0, 100, 30}, "over");
  Recorder p;
  art::StageRenderer r;
  r.paint(p, stage, 2.0);
  ASSERT_NE(p.find("shown"), nullptr);
  EXPECT_EQ(p.find("hidden"), nullptr);
  const Recorder::Text& shown = *p.find("shown");
  EXPECT_DOUBLE_EQ(shown.box.x, 20);
  EXPECT_DOUBLE_EQ(shown.box.y, 40);
  EXPECT_DOUBLE_EQ(shown.box.w, 400);
  EXPECT_DOUBLE_EQ(shown.px, 40);
  // A child stands where its parent does; the overlay is drawn after the scene.
  ASSERT_NE(p.find("inner"), nullptr);
  EXPECT_DOUBLE_EQ(p.find("inner")->box.x, 210);
  EXPECT_DOUBLE_EQ(p.find("inner")->box.y, 210);
  EXPECT_EQ(p.texts.back().text, "over");
  EXPECT_EQ(p.depth, 0) << "unbalanced save and restore";
}

TEST(StageRenderer, DimsDisabledControlsClipsMasksAndLeavesNativeFieldsTheirText) {
  ui::Stage stage;
  ui::Control& off = label(stage.scene(), "off", {0, 0, 100, 30}, "off");
  off.enabled = false;
  ui::Control& mask = stage.scene().add("mask", ui::Kind::Mask, {10, 100, 200, 50});
  label(mask, "masked", {0, 0, 100, 30}, "masked");
  ui::Control& field = stage.scene().add("field", ui::Kind::TextInput, {0, 300, 300, 40});
  field.text = "typed";
  ui::Control& other = stage.scene().add("other", ui::Kind::TextInput, {0, 400, 300, 40});
  other.text = "under a cover";
  art::RenderState rs;
  rs.hasNativeField = [&](std::uint64_t uid) { return uid == field.uid(); };
  Recorder p;
  art::StageRenderer r;
  r.paint(p, stage, 1.0, rs);
  ASSERT_NE(p.find("off"), nullptr);
  EXPECT_DOUBLE_EQ(p.find("off")->opacity, art::kDimOpacity);
  EXPECT_DOUBLE_EQ(p.find("masked")->opacity, 1) << "the dimming ends with its control";
  const bool clipped = std::any_of(p.clips.begin(), p.clips.end(), [](const ui::Rect& c) {
    return c.x == 10 && c.y == 100 && c.w == 200 && c.h == 50;
  });
  EXPECT_TRUE(clipped) << "the mask's rectangle";
  EXPECT_GT(p.find("masked")->depth, 0) << "drawn inside the mask's clip";
  EXPECT_EQ(p.find("typed"), nullptr) << "the line edit draws it";
  ASSERT_NE(p.find("under a cover"), nullptr);
  EXPECT_TRUE(p.find("under a cover")->flags & ui::kTextElideRight);
}

TEST(StageRenderer, HtmlTextIsDrawnWithTheLayoutItIsMeasuredWith) {
  ui::Stage stage;
  ui::Control& html = stage.scene().add("html", ui::Kind::HtmlText, {20, 40, 100, 0});
  html.text = "one two three four <b>five</b><br>six";
  html.fontSize = 20;
  Recorder p;
  const art::HtmlLayout measured = art::HtmlLayout::build(html.text, 100, 20, 0, p);
  html.rect.h = measured.height();
  art::StageRenderer r;
  r.paint(p, stage, 1.0);
  std::vector<std::string> drawn;
  for (const auto& t : p.texts) drawn.push_back(t.text);
  std::vector<std::string> laidOut;
  for (const auto& line : measured.lines())
    for (const auto& run : line.runs) laidOut.push_back(run.text);
  EXPECT_EQ(drawn, laidOut);
  // 10 units a character at 20 px: 100 units hold ten, so the words wrap.
  EXPECT_EQ(laidOut, (std::vector<std::string>{"one two", "three four", "five", "six"}));
  EXPECT_DOUBLE_EQ(measured.height(), 4 * 20.0);
  // Kept within its box.
  ASSERT_FALSE(p.clips.empty());
  EXPECT_DOUBLE_EQ(p.clips.back().h, measured.height());
}

// The shared art drawn into a painter that records what a Canvas 2D context would be asked to
// do: every art key draws through ui::Painter alone (this program links no toolkit), and every
// call keeps within what a canvas accepts (finite numbers, radii and stops a canvas does not
// reject, balanced save/restore).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "art/art.h"
#include "support/quiet_painter.h"
#include "ui/painter.h"

namespace {

// Records each call as the canvas operation it becomes, and every breach of the canvas's rules.
class CanvasRecorder final : public ui::Painter {
 public:
  std::vector<std::string> ops;
  // Breaches in the order they were found. drawEveryKey() wants this empty and prints only the
  // first entry, so each text has to say by itself which call broke which rule.
  std::vector<std::string> faults;
  // Off: negative radii and extents pass (art squeezed below its own trim; see ui::Painter).
  bool checkExtents = true;
  // Saves minus restores so far. Ending at 0 does not prove balance on its own, since a restore
  // followed by a save also ends there; restore() catches that order.
  int depth = 0;
  int drawn = 0;  // calls that put ink down

  void save() override {
    ++depth;
    ops.push_back("save");
  }
  void restore() override {
    // The count drops before the test, so an unmatched restore takes it from 0 to -1 and is a
    // fault even if a later save brings it back to 0.
    if (--depth < 0) fault("restore without save");
    ops.push_back("restore");
  }
  void translate(double dx, double dy) override { finite("translate", {dx, dy}); }
  void rotate(double deg) override { finite("rotate", {deg}); }
  void scale(double sx, double sy) override { finite("scale", {sx, sy}); }
  void shear(double, double) override {}
  double opacity() const override { return 1; }
  void setOpacity(double) override {}
  ui::Rect textBounds(const ui::Rect& box, int, std::string_view, const ui::Font&) override {
    return box;
  }
  void clipRect(const ui::Rect& r) override { rect("clip rect", r); }
  void clipPath(const ui::Path& path) override { this->path("clip", path); }
  void setPen(const ui::Pen& pen) override {
    // A pen that is off strokes nothing, so its width is not judged.
    if (!pen.on) return;
    // A canvas ignores a lineWidth that is not positive and finite: the old width would stay.
    if (!(pen.width > 0) || !std::isfinite(pen.width)) extent("lineWidth");
  }
  void setBrush(const ui::Brush& b) override { brush("fillStyle", b); }
  void fillRect(const ui::Rect& r, const ui::Brush& b) override {
    brush("fillRect", b);
    ink("fillRect", r);
  }
  // Negated comparisons such as !(rx >= 0) also catch NaN, for which every ordered comparison is
  // false; rx < 0 would let it through. The finite() call after it still reports a NaN radius when
  // extents are not checked.
  void drawRoundedRect(const ui::Rect& r, double rx, double ry) override {
    // roundRect throws a RangeError on a negative radius.
    if (!(rx >= 0 && ry >= 0)) extent("roundRect radius");
    finite("roundRect", {rx, ry});
    ink("roundRect", r);
  }
  void drawEllipse(const ui::Rect& r) override {
    // ellipse throws an IndexSizeError on a negative radius.
    if (!(r.w >= 0 && r.h >= 0)) extent("ellipse radius");
    ink("ellipse", r);
  }
  void drawPath(const ui::Path& p) override {
    path("path", p);
    // Counted here and not in path(), because clipPath() goes through path() too and a clip puts
    // no ink down.
    ++drawn;
  }
  void drawLine(ui::Point a, ui::Point b) override {
    finite("line", {a.x, a.y, b.x, b.y});
    ++drawn;
  }
  void drawPolyline(std::span<const ui::Point> pts) override {
    // True for an empty span as well as for a single point.
    if (pts.size() < 2) fault("polyline of one point");
    for (const ui::Point& p : pts) finite("polyline", {p.x, p.y});
    ++drawn;
  }
  void drawArc(const ui::Rect& r, double start, double span) override {
    if (!(r.w >= 0 && r.h >= 0)) extent("arc radius");
    // Angles need only be finite: a negative start or span is allowed, unlike the extents above.
    finite("arc", {start, span});
    ink("arc", r);
  }
  void drawImage(const ui::Rect& r, std::string_view key) override {
    if (key.empty()) fault("image without a key");
    ink("drawImage", r);
  }
  double textWidth(std::string_view s, const ui::Font& f) override {
    font("measureText", f);
    // The width goes by bytes, not characters: "テキスト text" is 4 kana of 3 bytes in UTF-8 plus 5
    // ASCII bytes, so 17 * 0.55 * 20 = 187 at 20 px. No real font is needed, and the result is the
    // same on every machine.
    return 0.55 * f.px * double(s.size());
  }
  ui::FontMetrics fontMetrics(const ui::Font& f) override {
    font("measureText", f);
    // The two parts add up to the font size: 17.6 and 2.4 at 20 px.
    return {0.88 * f.px, 0.12 * f.px};
  }
  void drawText(const ui::Rect& box, int flags, std::string_view s, const ui::Font& f,
                ui::Color) override {
    font("fillText", f);
    // The flags are split by axis, then n & (n - 1) clears the lowest set bit of each part.
    // Something is left only when two bits were set: 4 & 3 is 0, but 6 & 5 is 4. No alignment at
    // all gives 0 and passes.
    const int h = flags & (ui::kAlignLeft | ui::kAlignRight | ui::kAlignHCenter);
    const int v = flags & (ui::kAlignTop | ui::kAlignBottom | ui::kAlignVCenter);
    // textAlign and textBaseline take one value each.
    if (h & (h - 1) || v & (v - 1)) fault("two alignments at once");
    // Art without words must skip the call. drawEveryKey() passes "" to art that takes no text, so
    // drawing that text anyway shows up here.
    if (s.empty()) fault("empty text");
    ink("fillText", box);
  }
  // This call has a point and no box, so it checks the point and counts itself instead of going
  // through ink().
  void drawTextPath(ui::Point at, std::string_view s, const ui::Font& f) override {
    font("fillText/strokeText", f);
    finite("fillText", {at.x, at.y});
    if (s.empty()) fault("empty text");
    ++drawn;
  }

 private:
  void fault(const std::string& what) { faults.push_back(what); }
  // Breaches that come from a box too small for its art go through here, so that one flag excuses
  // them. Balance, finite coordinates, stop order and empty paths go straight to fault() and stay
  // checked.
  void extent(const std::string& what) {
    if (checkExtents) fault(what);
  }
  // Records the operation once, however many values it has, but adds a fault for each bad value:
  // {NaN, 1, infinity} gives one entry in ops and two in faults.
  void finite(const char* what, std::initializer_list<double> vs) {
    ops.push_back(what);
    for (double v : vs) {
      if (!std::isfinite(v)) fault(std::string(what) + " not finite");
    }
  }
  void rect(const char* what, const ui::Rect& r) { finite(what, {r.x, r.y, r.w, r.h}); }
  // A call counts as drawn even when its box is 0 by 0, so art at size 0 can still meet the check
  // that something was drawn.
  void ink(const char* what, const ui::Rect& r) {
    rect(what, r);
    ++drawn;
  }
  void font(const char* what, const ui::Font& f) {
    // Finiteness is tested first because infinity would pass the "> 0" test below. A size that is
    // not finite is a fault in every run; zero or less is one only while extents are checked, as
    // squeezed art may scale its font down to nothing.
    if (!std::isfinite(f.px))
      fault(std::string(what) + " font size");
    else if (!(f.px > 0))
      extent(std::string(what) + " font size");
    if (f.weight < 1 || f.weight > 1000) fault(std::string(what) + " font weight");
  }
  void brush(const char* what, const ui::Brush& b) {
    // The checks below concern gradients alone; other kinds of brush pass as they are.
    if (b.kind != ui::Brush::Kind::Gradient) return;
    const ui::Gradient& g = b.gradient;
    if (g.stops.empty()) fault(std::string(what) + " gradient without stops");
    // Starting at 0 lets the first stop sit anywhere in range. Equal neighbours pass, so a hard
    // edge such as 0, 0.5, 0.5, 1 is fine, while 0, 0.6, 0.4 is a fault.
    double last = 0;
    for (const ui::GradientStop& s : g.stops) {
      // addColorStop throws an IndexSizeError outside 0..1.
      if (!(s.at >= 0 && s.at <= 1)) fault(std::string(what) + " stop outside 0..1");
      if (s.at < last) fault(std::string(what) + " stops out of order");
      last = s.at;
    }
    // Only the geometry of the kind in use is checked; values left in the other kind's fields do
    // not matter.
    if (g.kind == ui::Gradient::Kind::Radial) {
      // createRadialGradient throws on a negative radius.
      if (!(g.radius >= 0)) extent(std::string(what) + " radial radius");
      finite(what, {g.centre.x, g.centre.y, g.radius});
    } else {
      finite(what, {g.from.x, g.from.y, g.to.x, g.to.y});
    }
  }
  // Every element has its points, rect, angles and radii checked whatever its op, so fields an op
  // does not use must hold finite numbers too. Only the sign of the radii depends on the op, as
  // just a rounded rect passes them on as radii.
  void path(const char* what, const ui::Path& p) {
    ops.push_back(what);
    if (p.elements().empty()) fault(std::string(what) + " empty path");
    for (const ui::Path::Element& e : p.elements()) {
      for (const ui::Point& q : e.p) finite(what, {q.x, q.y});
      rect(what, e.rect);
      finite(what, {e.start, e.span, e.rx, e.ry});
      if (e.op == ui::Path::Op::RoundedRect && !(e.rx >= 0 && e.ry >= 0))
        extent(std::string(what) + " roundRect radius");
    }
  }
};

// The kind is part of what identifies a drawing: "helpWindow" and "" each appear in two rows that
// differ in kind alone.
struct Key {
  const char* art;
  ui::Kind kind;
  // The frames to draw. Art without frames of its own lists 1; markMC and achievementMC start from
  // 0.
  std::vector<int> states;
};

// Every key the art tells apart, with the states each one draws differently; the last rows are
// the fallbacks of unknown keys.
const std::vector<Key>& allKeys() {
  using K = ui::Kind;
  // The list is kept by hand. A new art key, or a new state of an old one, needs an entry here, or
  // the two tests that walk this table pass without ever drawing it.
  static const std::vector<Key> keys = {
      {"button", K::Button, {1}},
      {"button.primary", K::Button, {1}},
      {"button.secondary", K::Button, {1}},
      {"button.locked", K::Button, {1}},
      {"button.tabLock", K::Button, {1}},
      {"button.level", K::Button, {1}},
      {"button.prev", K::Button, {1}},
      {"button.next", K::Button, {1}},
      {"", K::TextInput, {1}},
      {"helpWindow", K::Cover, {1}},
      {"helpWindow", K::Container, {1}},
      {"cover", K::Sprite, {1}},
      {"", K::Cover, {1}},
      {"bg.logo", K::Sprite, {1}},
      {"bg.title", K::Sprite, {1}},
      {"bg.game", K::Sprite, {1}},
      {"bg.select", K::Sprite, {1}},
      {"bg.ranking", K::Sprite, {1}},
      {"bg.result", K::Sprite, {1}},
      {"bg.other", K::Sprite, {1}},
      {"heading", K::Text, {1}},
      {"logo", K::Sprite, {1}},
      {"statusBar", K::Sprite, {1}},
      {"card", K::Container, {1}},
      {"dialog", K::Container, {1}},
      {"menuMC", K::Container, {1}},
      {"badge", K::Sprite, {1}},
      {"friendRow", K::Sprite, {1, 2, 3}},
      {"tag", K::Sprite, {1}},
      {"newsRow", K::Sprite, {1}},
      {"newsSeparator", K::Sprite, {1}},
      {"choiceMark", K::Sprite, {1}},
      {"tabMark", K::Sprite, {1}},
      {"tabBar", K::Sprite, {1}},
      {"rankRow", K::Sprite, {1, 2}},
      {"rankMedal", K::Sprite, {1, 2, 3}},
      {"lamp", K::Sprite, {1, 2}},
      {"loader", K::Sprite, {1}},
      {"wallMC0", K::Sprite, {1, 2, 3, 4, 5}},
      {"spaceMC3", K::Sprite, {1, 2}},
      {"playerMC0", K::Sprite, {1, 2, 3, 4}},
      {"playerMC3", K::Sprite, {1}},
      {"goalMsg", K::Sprite, {1}},
      {"countMC", K::Sprite, {1, 2, 3}},
      {"levelMC", K::Sprite, {1, 2, 3, 4}},
      {"markMC", K::Sprite, {0, 1, 2, 3}},
      {"achievementMC", K::Sprite, {0, 1, 2}},
      {"howtoPage", K::Sprite, {1, 2, 3, 4, 5, 6, 7}},
      {"someNewPanel", K::Container, {1}},
      {"someNewSprite", K::Sprite, {1}},
  };
  return keys;
}

// Draws every combination of key, state, size, press and language. A key with one state at five
// sizes makes 1 * 5 * 2 * 2 = 20 drawings, and the five states of wallMC0 make 100. With pages set
// only howtoPage is drawn, without it everything else, so a test needs both calls to cover the
// table.
void drawEveryKey(const std::vector<std::pair<double, double>>& sizes, bool checkExtents,
                  bool pages) {
  for (const Key& k : allKeys()) {
    // A how-to page is a whole card: only page sizes give its picture room.
    if ((std::string(k.art) == "howtoPage") != pages) continue;
    for (int state : k.states) {
      for (const auto& [w, h] : sizes) {
        for (bool pressed : {false, true}) {
          for (bool ja : {true, false}) {
            art::ArtSpec a;
            a.art = k.art;
            a.kind = k.kind;
            a.state = state;
            a.w = w;
            a.h = h;
            a.pressed = pressed;
            a.ja = ja;
            // Variant and time stay fixed here; StatesPressAndLanguageChangeTheDrawing is where
            // they vary.
            a.variant = 2;
            a.timeMs = 1234;
            // Kana and Latin letters together, so both scripts pass through the text calls
            // whichever language is set.
            a.text = art::artUsesText(k.art) ? "テキスト text" : "";
            // A new recorder for each drawing, so depth and faults cannot carry over and be blamed
            // on the next key.
            CanvasRecorder rec;
            rec.checkExtents = checkExtents;
            art::drawArt(rec, a);
            // Press and language are not in the label, so one broken state can report the same
            // text up to four times.
            const std::string what = std::string(k.art) + " kind " + std::to_string(int(k.kind)) +
                                     " state " + std::to_string(state) + " at " +
                                     std::to_string(w) + "x" + std::to_string(h);
            EXPECT_GT(rec.drawn, 0) << what << " drew nothing";
            EXPECT_EQ(rec.depth, 0) << what << " left saved states";
            EXPECT_TRUE(rec.faults.empty())
                << what << ": " << (rec.faults.empty() ? "" : rec.faults.front());
          }
        }
      }
    }
  }
}

TEST(ArtPainter, EveryKeyDrawsWithinWhatACanvasAccepts) {
  // From a whole screen down to the smallest block of the largest maze.
  drawEveryKey({{480, 800}, {400, 90}, {160, 64}, {48, 48}, {12, 12}}, true, false);
  drawEveryKey({{480, 800}, {420, 560}, {300, 400}}, true, true);
}

// At these sizes a margin can exceed the box and turn widths and radii negative, which is why
// extents are not checked. Something must still be drawn, with balanced saves, even at 0 by 0.
TEST(ArtPainter, ArtSqueezedBelowItsTrimStillDrawsFiniteBalancedCalls) {
  drawEveryKey({{3, 3}, {1, 1}, {0, 0}}, false, false);
  // 48 by 48 belongs here for the pages, though ordinary keys meet the full checks at that size.
  drawEveryKey({{48, 48}, {3, 3}, {0, 0}}, false, true);
}

// What tells looks apart reaches the drawing: a key's states, the press and the language each
// change the calls (or a cache keyed by them would show one look for both).
TEST(ArtPainter, StatesPressAndLanguageChangeTheDrawing) {
  struct Case {
    const char* art;
    ui::Kind kind;
    // Takes the spec by value and returns the changed copy, so the base spec stays as it was for
    // the other side of the comparison.
    art::ArtSpec (*change)(art::ArtSpec);
  };
  // Draws the spec and returns its calls as text. Only some arguments are noted, so two different
  // lists prove two different drawings, but equal lists do not prove equal ones.
  auto record = [](const art::ArtSpec& a) {
    struct Text final : public ui::Painter {
      std::vector<std::string> calls;
      void note(std::string s) { calls.push_back(std::move(s)); }
      // Hundredths as a whole number: 1.5 becomes "150", and 12.341 and 12.344 both become "1234".
      // A change must move some noted value by about a hundredth to be seen.
      static std::string n(double v) { return std::to_string(std::lround(v * 100)); }
      void save() override { note("save"); }
      void restore() override { note("restore"); }
      void translate(double x, double y) override { note("t" + n(x) + "," + n(y)); }
      void rotate(double d) override { note("r" + n(d)); }
      void scale(double x, double y) override { note("s" + n(x) + "," + n(y)); }
      void shear(double, double) override {}
      double opacity() const override { return 1; }
      void setOpacity(double) override {}
      ui::Rect textBounds(const ui::Rect& box, int, std::string_view, const ui::Font&) override {
        return box;
      }
      void clipRect(const ui::Rect& r) override { note("clip" + n(r.w)); }
      void clipPath(const ui::Path& p) override { note("clip" + n(double(p.elements().size()))); }
      void setPen(const ui::Pen& p) override {
        note("pen" + n(p.width) + "," + n(p.color.r()) + "," + n(p.color.a()));
      }
      void setBrush(const ui::Brush& b) override {
        // A brush without stops notes -1, written as "-100", in place of the first stop's red, so
        // front() is never called on an empty list.
        note("brush" + n(int(b.kind)) + "," + n(b.color.r()) + "," + n(b.color.g()) + "," +
             n(b.color.a()) + "," +
             n(b.gradient.stops.empty() ? -1 : b.gradient.stops.front().color.r()));
      }
      void fillRect(const ui::Rect& r, const ui::Brush& b) override {
        // The brush comes as an argument here, so it is noted first; a fill that changes colour
        // alone still changes the list.
        setBrush(b);
        note("fill" + n(r.x) + "," + n(r.y) + "," + n(r.w) + "," + n(r.h));
      }
      void drawRoundedRect(const ui::Rect& r, double, double) override {
        note("rr" + n(r.x) + "," + n(r.y) + "," + n(r.w));
      }
      void drawEllipse(const ui::Rect& r) override { note("e" + n(r.x) + "," + n(r.y)); }
      void drawPath(const ui::Path& p) override {
        note("path" + n(p.elements().empty() ? 0 : p.elements()[0].p[0].x));
      }
      void drawLine(ui::Point a, ui::Point) override { note("line" + n(a.x)); }
      void drawPolyline(std::span<const ui::Point> p) override { note("poly" + n(p[0].x)); }
      void drawArc(const ui::Rect& r, double s, double sp) override {
        note("arc" + n(r.x) + n(s) + n(sp));
      }
      void drawImage(const ui::Rect&, std::string_view k) override { note(std::string(k)); }
      double textWidth(std::string_view s, const ui::Font& f) override {
        return 0.55 * f.px * double(s.size());
      }
      ui::FontMetrics fontMetrics(const ui::Font& f) override { return {0.88 * f.px, 0.12 * f.px}; }
      void drawText(const ui::Rect&, int, std::string_view s, const ui::Font&, ui::Color) override {
        note("text " + std::string(s));
      }
      void drawTextPath(ui::Point, std::string_view s, const ui::Font&) override {
        note("textpath " + std::string(s));
      }
    } t;
    art::drawArt(t, a);
    return t.calls;
  };
  // Each case changes one field of a default spec, so a failure points at that field. The new
  // value has to differ from the ArtSpec default, or both drawings would be the same.
  const Case cases[] = {
      {"button.primary", ui::Kind::Button,
       [](art::ArtSpec a) {
         a.pressed = true;
         return a;
       }},
      {"button.level", ui::Kind::Button,
       [](art::ArtSpec a) {
         a.variant = 3;
         return a;
       }},
      {"logo", ui::Kind::Sprite,
       [](art::ArtSpec a) {
         a.ja = false;
         return a;
       }},
      {"levelMC", ui::Kind::Sprite,
       [](art::ArtSpec a) {
         a.ja = false;
         return a;
       }},
      {"wallMC0", ui::Kind::Sprite,
       [](art::ArtSpec a) {
         a.state = 4;
         return a;
       }},
      {"playerMC0", ui::Kind::Sprite,
       [](art::ArtSpec a) {
         a.state = 3;
         return a;
       }},
      {"loader", ui::Kind::Sprite,
       [](art::ArtSpec a) {
         // The loader has to look different within 80 ms, which ties this step to the pace of its
         // animation.
         a.timeMs += 80;
         return a;
       }},
      {"howtoPage", ui::Kind::Sprite,
       [](art::ArtSpec a) {
         a.text = "other words";
         return a;
       }},
  };
  for (const Case& c : cases) {
    art::ArtSpec a;
    a.art = c.art;
    a.kind = c.kind;
    a.w = 300;
    a.h = 120;
    EXPECT_NE(record(a), record(c.change(a))) << c.art;
  }
}

TEST(ArtPainter, LevelPillNamesTheLevelInTheLanguage) {
  // Both text calls are collected, so the test does not depend on whether the pill fills its name
  // directly or draws it as an outlined path.
  struct Words final : public testing_support::QuietPainter {
    std::vector<std::string> texts;
    void drawText(const ui::Rect&, int, std::string_view s, const ui::Font&, ui::Color) override {
      texts.emplace_back(s);
    }
    void drawTextPath(ui::Point, std::string_view s, const ui::Font&) override {
      texts.emplace_back(s);
    }
  };
  // State 9 is past the four states that allKeys() lists for levelMC; it must still give a level
  // name and not an empty pill.
  const struct {
    int state;
    bool ja;
    const char* name;
  } cases[] = {
      {1, false, "EASY"}, {4, false, "EXPERT"}, {2, true, "ふつう"}, {9, true, "激むずかしい"}};
  for (const auto& c : cases) {
    art::ArtSpec a;
    a.art = "levelMC";
    a.state = c.state;
    a.ja = c.ja;
    a.w = 200;
    a.h = 44;
    Words w;
    art::drawArt(w, a);
    // The whole list is compared, so the name must be drawn exactly once: a second text call, such
    // as one for a shadow, would fail here.
    EXPECT_EQ(w.texts, std::vector<std::string>{c.name}) << c.state;
  }
}

}  // namespace

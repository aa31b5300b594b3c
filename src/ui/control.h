#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

enum class Kind {
  Container,  // groups children; takes no touches itself
  Button,     // tappable; `text` is its label
  Sprite,     // numbered states (1-based) chosen by `state`; drawn from `art`
  Text,       // plain text
  TextInput,  // a native text field is laid over it by the shell
  HtmlText,   // HTML-capable text
  Scrolled,   // content of a flick-scrolled list: press, move, release
  Mask,       // clips its children to its rectangle
  Cover,      // full-screen cover: swallows every touch beneath it while visible
};

struct Point {
  double x = 0;
  double y = 0;
};

struct Rect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

enum class Align { Left, Center, Right };

// One node of the retained control tree. Positions are relative to the parent.
class Control {
 public:
  Control(std::string name, Kind kind, Rect rect = {});
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  ~Control();

  std::string name;
  Kind kind;
  Rect rect;
  bool visible = true;
  int state = 1;
  std::string text;
  std::string art;       // art key the renderer draws this control from
  double fontSize = 22;  // text size in stage pixels
  // HTML texts: stage units added between lines. Their box is the measured height of the text
  // (platform::TextMeasure), so they never spill out of it.
  double lineSpacing = 0;
  // One line kept to its box (names, dates): a text wider than the box ends in an ellipsis, so
  // it is never drawn or damaged beyond it, however long. Text inputs always draw this way.
  bool fitsBox = false;
  Align align = Align::Center;
  std::uint32_t color = 0xFF333333;  // ARGB text colour
  bool touchThrough = false;         // never takes touches itself (badges, labels over buttons)
  bool enabled = true;               // a disabled button is drawn dimmed and takes no taps
  int maxLength = 0;                 // text inputs: 0 means unlimited
  bool digitsOnly = false;           // text inputs: a number pad and digits only
  // Its subtree rarely changes (the maze's blocks): the shell draws it once into an image and
  // reuses that until its children are replaced or `revision` moves on. Code that edits a child
  // of a still control in place bumps `revision`.
  bool still = false;
  std::uint32_t revision = 0;

  std::function<void()> onTap;
  std::function<void(Point)> onPress;  // stage coordinates
  std::function<void(Point)> onMove;
  std::function<void(Point)> onRelease;
  std::function<void(double)> onWheel;  // wheel turned over it: stage units, positive scrolls up
  std::function<void(Control&)> onRemoved;  // runs when the control leaves the display
  std::function<void(const std::string&)> onTextChanged;  // text inputs

  Control* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Control>>& children() const { return children_; }
  std::uint64_t uid() const { return uid_; }

  Control& add(std::unique_ptr<Control> child);
  Control& add(std::string childName, Kind childKind, Rect childRect = {});
  // Detaches and destroys a direct child, running removal handlers of its whole subtree.
  void remove(Control& child);
  void removeAllChildren();

  // Depth-first search of the subtree (this control included) by name; nullptr when absent.
  Control* find(const std::string& n);
  const Control* find(const std::string& n) const;
  Control* findUid(std::uint64_t id);
  // A control of the subtree that must exist: a missing name, or one that repeats in the subtree
  // (checked in debug builds; look it up in its own subtree then), is a programming error,
  // reported through the lookup failure handler. Gives nullptr when missing.
  Control* get(const std::string& n);
  const Control* get(const std::string& n) const;

  // Position in stage coordinates.
  Point stagePos() const;
  Rect stageRect() const;
  // Visible together with all ancestors.
  bool shown() const;

  void setPos(double x, double y) {
    rect.x = x;
    rect.y = y;
  }

 private:
  friend class Stage;
  void runRemoved();
  Control* parent_ = nullptr;
  std::vector<std::unique_ptr<Control>> children_;
  std::uint64_t uid_;
};

// Receives the lookup errors of Control::get. The default writes them to stderr; tests turn
// them into failures. Returns the previous handler.
using LookupFailureHandler = void (*)(const std::string& message);
LookupFailureHandler setLookupFailureHandler(LookupFailureHandler handler);

}  // namespace ui

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/scheduler.h"
#include "ui/stage.h"

namespace ui {

// A digest of everything that decides how a subtree is drawn: kinds, rectangles, visibility,
// states, texts, art keys, colours. Hidden subtrees count only as hidden. A `still` subtree counts
// by its own fields and which children it holds, not by what they show: its children are
// replaced, not edited, or bump its `revision`.
std::uint64_t drawDigest(const Control& c);
std::uint64_t drawDigest(const Stage& s);
// The same fields of a whole subtree (still ones included) without the controls' identities or
// the subtree's own position: equal for two subtrees that draw alike wherever they stand. The
// shell keys the images of a list's rows by it, so every field that changes a control's look
// belongs in both digests.
std::uint64_t contentDigest(const Control& c);

// Where the stage must be painted again, in stage coordinates: nothing, some rectangles, or all.
struct Damage {
  bool full = false;
  std::vector<Rect> rects;
  bool none() const { return !full && rects.empty(); }
};

// The shown text inputs of every layer, top layer last, leaving out those that a cover or
// anything drawn from art above them meets (a dialog, the loading indicator): a native field laid
// over one of those would show through. Still subtrees hold none.
void collectShownTextInputs(Stage& s, std::vector<Control*>& out);

// What the shell runs in the core each time it wakes, free of any window system so that a
// benchmark times exactly this: due timers, one frame's callbacks, and a look at the stage.
class FrameTick {
 public:
  FrameTick(platform::Scheduler& scheduler, Stage& stage) : scheduler_(scheduler), stage_(stage) {}

  // What one turn of the core left for the shell to do.
  struct Turn {
    Damage damage;
    // Scanned afresh when something changed, else null: the text inputs stay as they were.
    const std::vector<Control*>* textInputs = nullptr;
  };
  // One wake-up: time forward to `nowMs` (due timers fire, the stopwatch display among them),
  // with `frame` one displayed frame's callbacks, then a look at what changed.
  Turn wake(std::int64_t nowMs, bool frame, std::uint64_t extra = 0);
  // After a turn of the core that the shell did not start (input, a reply): what changed.
  Turn look(std::uint64_t extra = 0);

  // Time forward to `nowMs` (due timers fire); with `frame`, one displayed frame's callbacks.
  void run(std::int64_t nowMs, bool frame);
  // What changed on screen since the last call: the old and the new place of every control drawn
  // differently; all of it when controls came or went, or `extra` (what the shell adds: the
  // pressed control, the window size) changed.
  Damage takeDamage(std::uint64_t extra = 0);
  // The shown text inputs, scanned afresh.
  const std::vector<Control*>& shownTextInputs();

  // The earliest pending timer and whether frames must keep coming: the shell sleeps otherwise.
  std::optional<std::int64_t> nextDue() const { return scheduler_.nextDue(); }
  bool needsFrames() const { return scheduler_.needsFrames(); }

 private:
  platform::Scheduler& scheduler_;
  Stage& stage_;
  // One shown control as last seen, in drawing order.
  struct Seen {
    std::uint64_t uid = 0;
    std::uint64_t digest = 0;  // its own fields; a still control's children by who they are
    Rect rect;                 // stage coordinates
    bool overflow = false;     // its text may spill outside the rectangle
    bool clipped = false;      // drawn inside a mask: nothing of it shows outside `clip`
    Rect clip;
  };
  void see(const Control& c, double ox, double oy, std::vector<Seen>& out,
           const Rect* clip = nullptr);
  static void damage(const Seen& s, Damage& dmg);
  std::optional<std::uint64_t> lastExtra_;
  std::vector<Seen> seen_, seeing_;
  std::vector<Control*> inputs_;
};

}  // namespace ui

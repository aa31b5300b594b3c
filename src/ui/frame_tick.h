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

// The shown text inputs of every layer, top layer last. Still subtrees hold none.
void collectShownTextInputs(Stage& s, std::vector<Control*>& out);

// What the shell runs in the core each time it wakes, free of any window system so that a
// benchmark times exactly this: due timers, one frame's callbacks, and a look at the stage.
class FrameTick {
 public:
  FrameTick(platform::Scheduler& scheduler, Stage& stage) : scheduler_(scheduler), stage_(stage) {}

  // Time forward to `nowMs` (due timers fire); with `frame`, one displayed frame's callbacks.
  void run(std::int64_t nowMs, bool frame);
  // Whether what is drawn differs from the last call; `extra` mixes in what the shell adds
  // (the pressed control, the window size).
  bool drawnChanged(std::uint64_t extra = 0);
  // The shown text inputs, scanned afresh.
  const std::vector<Control*>& shownTextInputs();

  // The earliest pending timer and whether frames must keep coming: the shell sleeps otherwise.
  std::optional<std::int64_t> nextDue() const { return scheduler_.nextDue(); }
  bool needsFrames() const { return scheduler_.needsFrames(); }

 private:
  platform::Scheduler& scheduler_;
  Stage& stage_;
  std::optional<std::uint64_t> lastDigest_;
  std::vector<Control*> inputs_;
};

}  // namespace ui

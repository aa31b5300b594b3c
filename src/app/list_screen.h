#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "app/flick_list.h"
#include "app/layout.h"
#include "app/scene_context.h"
#include "ui/control.h"

namespace app {

// What a list screen shares with the others: its window (`listMaskMC`, which clips, over
// `listBaseMC`, the content that scrolls) set up on the flick list, and rows drawn from the
// screen's model. Every drawing makes all of its rows afresh; none is kept for reuse, and a row's
// handlers go with it. The screen says only what a row shows.
class ListScreen {
 public:
  struct Rows {
    // The flick list's geometry, set on entry: row i stands at (listBaseX, listBaseY +
    // listHeight × i) inside the content, which rests at defaultY.
    int listBaseX = 0;
    int listBaseY = 0;
    int listHeight = 0;
    int defaultY = 0;
    // Row i's control is named stem + i; a drawing removes the content's children so named and
    // leaves the rest.
    std::string stem = {};
    // The size of a row's container. Stacked rows take the height their binding gives their
    // container and stand one under the other (at whole units) from listBaseY, whatever
    // listHeight says; the content is then as tall as the bottom of the last row.
    double rowW = 0;
    double rowH = 0;
    bool stacked = false;
    // The layout each row is built from before it is bound; empty: the binding builds it.
    std::span<const ControlSpec> layout = {};
    // The row container's art.
    std::string art = {};
    // A drawing starts with the content back at defaultY.
    bool toDefaultOnDraw = false;
  };

  // Binds row `index` of the model to its freshly made container.
  using Bind = std::function<void(ui::Control& row, std::size_t index)>;

  ListScreen(const SceneContext& c, FlickList& f, Rows r) : ctx(c), flick(f), rows(std::move(r)) {}

  SceneContext ctx;
  FlickList& flick;
  const Rows rows;

  // The geometry onto the flick list.
  void setEntryValues();
  // The content at defaultY; a press on it scrolls and the wheel scrolls it. False when the
  // scene has no window.
  bool setList();
  // Draws `count` rows: the old ones removed from the last to the first, each new one made at
  // its place, built and bound; the content's height and its scroll range follow the rows, and
  // `emptyMC` shows when there are none.
  void draw(std::size_t count, const Bind& bind);
  template <class Model, class F>
  requires requires(const Model& m) { m[m.size() - 1]; }
  void draw(const Model& model, F&& bind) {
    draw(model.size(), [&](ui::Control& row, std::size_t i) { bind(row, model[i], i); });
  }
  // A list screen's removal handler for one of its controls as it leaves: scrolling ends and the
  // control lets go of its handlers.
  void removeAllEvent(ui::Control& leaving) { flick.endScrollingAndDetach(leaving); }
  // Forgets the rows drawn (their controls go with the scene).
  void leave() { rowCount_ = 0; }

  std::size_t rowCount() const { return rowCount_; }
  std::string rowName(std::size_t i) const { return rows.stem + std::to_string(i); }
  // Row i's control while it is drawn.
  ui::Control* row(std::size_t i) const;

 private:
  ui::Control* content() const;
  std::size_t rowCount_ = 0;
};

}  // namespace app

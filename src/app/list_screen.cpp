#include "app/list_screen.h"

#include <algorithm>

namespace app {

ui::Control* ListScreen::content() const {
  return ctx.stage.scene().get("listBaseMC");
}

void ListScreen::setEntryValues() {
  flick.listBaseX = rows.listBaseX;
  flick.listBaseY = rows.listBaseY;
  flick.listHeight = rows.listHeight;
  flick.defaultY = rows.defaultY;
}

bool ListScreen::setList() {
  ui::Control& root = ctx.stage.scene();
  ui::Control* base = root.get("listBaseMC");
  ui::Control* mask = root.get("listMaskMC");
  if (!base || !mask) return false;
  flick.setList(*base, *mask);
  return true;
}

ui::Control* ListScreen::row(std::size_t i) const {
  const ui::Control* base = content();
  if (!base || i >= rowCount_) return nullptr;
  const std::string name = rowName(i);
  for (const auto& c : base->children())
    if (c->name == name) return c.get();
  return nullptr;
}

void ListScreen::draw(std::size_t count, const Bind& bind) {
  ui::Control* base = content();
  if (!base) return;
  if (rows.toDefaultOnDraw) flick.toDefault();
  // From the last row to the first; removal drops each row's handlers with it.
  const auto& kids = base->children();
  for (std::size_t i = kids.size(); i-- > 0;) {
    ui::Control& c = *kids[i];
    if (c.name.rfind(rows.stem, 0) == 0) base->remove(c);
  }
  rowCount_ = 0;
  const bool ja = ctx.ja();
  int y = flick.listBaseY;  // the next stacked row's top
  for (std::size_t i = 0; i < count; ++i) {
    const ui::Point at =
        rows.stacked ? ui::Point{double(flick.listBaseX), double(y)} : flick.rowPos(int(i));
    ui::Control& r = base->add(rowName(i), ui::Kind::Container, {at.x, at.y, rows.rowW, rows.rowH});
    r.art = rows.art;
    if (!rows.layout.empty()) buildLayout(r, rows.layout, ja);
    ++rowCount_;
    if (bind) bind(r, i);
    // Whole units, so that rows stand on whole pixels as the list moves.
    if (rows.stacked) y += static_cast<int>(r.rect.h);
  }
  // The content's own height lets a press or the wheel anywhere in the window reach it.
  const double rowsHeight = rows.stacked ? double(y) : double(flick.listHeight) * double(count);
  const ui::Control* mask = ctx.stage.scene().get("listMaskMC");
  const double window = mask ? mask->rect.h : 0;
  base->rect.h =
      rows.stacked ? std::max(window, rowsHeight) : std::max(window, flick.listBaseY + rowsHeight);
  flick.setContentHeight(rowsHeight);
  if (ui::Control* empty = ctx.stage.scene().get("emptyMC")) empty->visible = count == 0;
}

}  // namespace app

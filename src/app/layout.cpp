/*
 * Turns layout tables into controls under a root and attaches tap and removal handlers to controls
 * found by name.
 */
#include "app/layout.h"

namespace app {

void buildLayout(ui::Control& root, std::span<const ControlSpec> specs, bool japanese) {
  for (const ControlSpec& s : specs) {
    ui::Control* parent = &root;
    // The parent is looked up among controls already built, so its row must come first; an
    // unmatched name falls back to the root.
    if (s.parent[0] != '\0') {
      if (ui::Control* p = root.get(s.parent)) parent = p;
    }
    ui::Control& c = parent->add(s.name, s.kind, s.rect);
    c.art = s.art;
    c.text = japanese ? s.ja : s.en;
    c.visible = s.visible;
    c.fontSize = s.fontSize;
    c.align = s.align;
    c.color = s.color;
  }
}

void arm(ui::Control& root, const char* name, std::function<void()> onTap,
         std::function<void(ui::Control&)> onRemoved) {
  ui::Control* b = root.get(name);
  if (!b) return;
  b->onTap = std::move(onTap);
  b->onRemoved = std::move(onRemoved);
}

}  // namespace app

#include "shell/web/canvas_renderer.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "ui/frame_tick.h"

namespace web {

namespace {

template <class T>
void appendRaw(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

std::size_t bytesOf(int w, int h) {
  return std::size_t(4) * std::size_t(std::max(0, w)) * std::size_t(std::max(0, h));
}

// Longest unseen first, those `keepFrame` showed never, until `bytes` fit `budget`.
template <class Map, class Drop>
void trim(Map& m, std::size_t& bytes, std::size_t budget, std::uint64_t keepFrame, Drop drop) {
  if (bytes <= budget) return;
  std::vector<std::pair<std::uint64_t, typename Map::key_type>> old;
  for (const auto& [key, l] : m)
    if (l.frame != keepFrame) old.emplace_back(l.frame, key);
  std::sort(old.begin(), old.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [frame, key] : old) {
    if (bytes <= budget) break;
    auto it = m.find(key);
    drop(it->second);
    m.erase(it);
  }
}

}  // namespace

void CanvasRenderer::paint(CanvasPainter& p, const ui::Stage& stage, double scale,
                           const art::RenderState& rs, const ui::Rect* where) {
  // Pictures of another scale can never show again.
  if (scale != sx_) {
    clear();
    sx_ = scale;
  }
  Frame f{p, rs, scale, scale, 0, 0};
  std::function<bool(const ui::Rect&)> in;
  if (where) {
    const ui::Rect w = *where;
    in = [w](const ui::Rect& r) {
      return r.x < w.x + w.w && w.x < r.x + r.w && r.y < w.y + w.h && w.y < r.y + r.h;
    };
    f.inRegion = &in;
  }
  paintLayers(f, stage);
  sawListThisFrame_ = sawListThisFrame_ || sawList_;
}

void CanvasRenderer::drop(Layer& l, std::size_t& bytes) {
  dropped_.push_back(l.id);
  bytes -= l.bytes;
}

void CanvasRenderer::clear() {
  for (auto* m : {&looks_, &rows_})
    for (auto& [key, l] : *m) dropped_.push_back(l.id);
  for (auto& [uid, l] : stills_) dropped_.push_back(l.id);
  looks_.clear();
  rows_.clear();
  stills_.clear();
  artBytes_ = stillBytes_ = rowBytes_ = 0;
}

void CanvasRenderer::endFrame(CanvasPainter& p, double windowW, double windowH) {
  // Still subtrees this frame did not show: gone, or hidden for now.
  std::erase_if(stills_, [this](auto& e) {
    if (e.second.frame == frame_) return false;
    drop(e.second, stillBytes_);
    return true;
  });
  // No list on screen: its rows go with it.
  if (!sawListThisFrame_) {
    for (auto& [key, l] : rows_) drop(l, rowBytes_);
    rows_.clear();
  } else {
    trim(rows_, rowBytes_, rowBudget(windowW, windowH), frame_,
         [this](Layer& l) { drop(l, rowBytes_); });
  }
  trim(looks_, artBytes_, kArtBudgetBytes, frame_, [this](Layer& l) { drop(l, artBytes_); });
  for (const std::uint32_t id : dropped_) p.dropLayer(id);
  dropped_.clear();
  sawListThisFrame_ = false;
  ++frame_;
}

std::uint32_t CanvasRenderer::newLayer(CanvasPainter& p, int w, int h, Layer& l) {
  if (l.id != 0) dropped_.push_back(l.id);
  l.id = nextId_++;
  l.bytes = bytesOf(w, h);
  p.beginLayer(l.id, w, h);
  return l.id;
}

void CanvasRenderer::drawStillArt(Frame& f, const ui::Control& c, const art::ArtSpec& a,
                                  const ui::Rect& dev) {
  // A dimmed control's shapes are each blended by the opacity, not the picture as one.
  if (!keep_ || f.p.opacity() < 1) return art::StageRenderer::drawStillArt(f, c, a, dev);
  std::string key;
  key.reserve(c.art.size() + 48 + (art::artUsesText(c.art) ? c.text.size() : 0));
  key.append(c.art);
  key.push_back('\0');
  appendRaw(key, int(c.kind));
  appendRaw(key, c.state);
  appendRaw(key, a.variant);
  appendRaw(key, dev.w);
  appendRaw(key, dev.h);
  appendRaw(key, float(a.w));
  appendRaw(key, float(a.h));
  key.push_back(char(a.pressed));
  key.push_back(char(a.ja));
  if (art::artUsesText(c.art)) key.append(c.text);
  CanvasPainter& p = painter(f);
  auto [it, fresh] = looks_.try_emplace(std::move(key));
  Layer& l = it->second;
  if (fresh) {
    newLayer(p, int(dev.w), int(dev.h), l);
    drawArtAt(p, a, {0, 0, dev.w, dev.h});
    p.endLayer();
    artBytes_ += l.bytes;
    ++artRedraws_;
  }
  l.frame = frame_;
  p.drawLayer(l.id, dev.x, dev.y);
}

void CanvasRenderer::drawStill(Frame& f, const ui::Control& c, const ui::Rect& r) {
  // The translation is whole pixels on this front end (the painter holds the letterbox's).
  if (!keep_ || f.p.opacity() < 1 || f.dx != std::floor(f.dx) || f.dy != std::floor(f.dy)) {
    // Within a row's picture a still subtree's texts are its own, drawn with it.
    Frame g = f;
    g.row = nullptr;
    return paintChildren(g, c, r);
  }
  const std::uint64_t digest = ui::drawDigest(c);
  CanvasPainter& p = painter(f);
  Layer& s = stills_[c.uid()];
  s.frame = frame_;
  if (s.id == 0 || s.digest != digest || s.sx != f.sx || s.sy != f.sy || s.rx != r.x ||
      s.ry != r.y) {
    const ui::Rect box = stillBox(c, r.x, r.y, f.sx, f.sy, 0, 0);
    stillBytes_ -= s.bytes;
    s.digest = digest;
    s.sx = f.sx;
    s.sy = f.sy;
    s.rx = r.x;
    s.ry = r.y;
    s.x = int(box.x);
    s.y = int(box.y);
    newLayer(p, int(box.w), int(box.h), s);
    Frame sub{p, f.rs, f.sx, f.sy, -box.x, -box.y};
    paintChildren(sub, c, r);
    p.endLayer();
    stillBytes_ += s.bytes;
    ++stillRedraws_;
  }
  if (s.bytes > 0) p.drawLayer(s.id, s.x + f.dx, s.y + f.dy);
}

void CanvasRenderer::drawRow(Frame& f, const ui::Control& row, double ox, double oy) {
  if (!keep_) return paintControl(f, row, ox, oy);
  if (!row.visible) return;
  const double x = ox + row.rect.x, y = oy + row.rect.y;
  RowScan scan;
  if (!rowInView(f, row, x, y, scan)) return;
  // Drawn into its layer in device pixels around the row's origin, a pixel to spare on each side.
  const double bx = std::floor(scan.x0 * f.sx) - 1, by = std::floor(scan.y0 * f.sy) - 1;
  const double bw = std::ceil(scan.x1 * f.sx) + 1 - bx, bh = std::ceil(scan.y1 * f.sy) + 1 - by;
  // A dimmed list would dim the picture as one, not each control; a row larger than the stage
  // (a whole panel) is not worth its memory.
  const double stagePx = ui::Stage::kWidth * f.sx * ui::Stage::kHeight * f.sy;
  if (!scan.imageable || f.p.opacity() < 1 || bw * bh > stagePx) {
    paintControl(f, row, ox, oy);
    return;
  }
  std::string key;
  appendRaw(key, ui::contentDigest(row));
  appendRaw(key, f.sx);
  appendRaw(key, f.sy);
  appendRaw(key, scan.pressed);
  key.push_back(char(f.rs.ja));
  CanvasPainter& p = painter(f);
  auto [it, fresh] = rows_.try_emplace(std::move(key));
  Layer& l = it->second;
  if (fresh) {
    // The plain texts are drawn over the screen each frame, as they are drawn without a kept
    // picture: a text's edges blend with what lies beneath it on the screen.
    const auto note = [&](const auto& self, const ui::Control& c, std::uint32_t& at) -> void {
      if (!c.visible) return;
      ++at;
      if (art::drawsText(c)) l.liveTexts.push_back(at);
      // A still subtree draws its texts into its own picture.
      if (c.still && !c.children().empty()) return;
      for (const auto& k : c.children()) self(self, *k, at);
    };
    std::uint32_t at = 0;
    note(note, row, at);
    l.x = int(bx);
    l.y = int(by);
    newLayer(p, int(bw), int(bh), l);
    Frame::RowTexts rt;
    rt.live = &l.liveTexts;
    Frame sub{p, f.rs, f.sx, f.sy, -bx, -by};
    sub.row = &rt;
    paintControl(sub, row, -row.rect.x, -row.rect.y);
    p.endLayer();
    rowBytes_ += l.bytes;
    ++rowRedraws_;
  }
  l.frame = frame_;
  // The row's origin at a whole pixel: the picture is the same wherever the list stands.
  const double originX = std::lround(x * f.sx + f.dx), originY = std::lround(y * f.sy + f.dy);
  p.drawLayer(l.id, originX + l.x, originY + l.y);
  if (!l.liveTexts.empty()) drawRowTexts(f, row, l.liveTexts, x, y, originX, originY);
}

}  // namespace web

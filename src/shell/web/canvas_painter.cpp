/*
 * Records drawing calls as a flat run of doubles plus a pool of text bytes, then has JavaScript
 * walk that run and issue the matching canvas calls. An operation is a code followed by its
 * operands with no length stored, so the writers in the painter and the reader in the replay must
 * agree on order and count. Pen and brush switches, opacity and the save stack are mirrored on the
 * C++ side, because shape commands carry fill and stroke flags taken from there. Text is laid out
 * before it is recorded, with widths and font metrics fetched from a measuring canvas and cached.
 * A frame runs from begin through the drawing calls to flush, and a layer has to open and close
 * within one flush.
 */
#include "shell/web/canvas_painter.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "art/utf8_breaks.h"

namespace {

// The command buffer's operations; the replay below reads the same numbers.
enum Op : int {
  // Values count up from here, so kLayerDrop is 24. The replay's cases are literal numbers: a new
  // operation goes at the end, or the cases after it have to be renumbered too.
  kBegin = 1,
  kSave,
  kRestore,
  kTranslate,
  kRotate,
  kScale,
  kTransform,
  kAlpha,
  kClipRect,
  kClipPath,
  kStrokeStyle,
  kFillStyle,
  kFillRect,
  kRoundedRect,
  kEllipse,
  kPath,
  kPolyline,
  kArc,
  kText,
  kTextPath,
  kLayerBegin,
  kLayerEnd,
  kLayerDraw,
  kLayerDrop,
};
// Numbered apart from Op, since these codes are read only inside a path's element list, after its
// count.
enum PathOp : int { kMove = 1, kLine, kQuad, kCubic, kArcTo, kClose, kRoundRect };

}  // namespace

// Replays a frame's commands onto the canvas `id` (contexts kept by id). Numbers come from the
// wasm heap as doubles; texts as (offset, length) into the byte pool, UTF-8.
// clang-format off
EM_JS(void, maze_canvas_replay, (const char* idPtr, const double* opsPtr, int count,
                                 const char* poolPtr, int poolLen), {
  const id = UTF8ToString(idPtr);
  Module.mazeCanvases = Module.mazeCanvases || {};
  let ctx = Module.mazeCanvases[id];
  const canvas = document.getElementById(id);
  if (!canvas) return;
  if (!ctx || ctx.canvas !== canvas) ctx = Module.mazeCanvases[id] = canvas.getContext("2d");
  const H = HEAPF64.subarray(opsPtr >> 3, (opsPtr >> 3) + count);
  const pool = HEAPU8.subarray(poolPtr, poolPtr + poolLen);
  const dec = Module.mazeDecoder || (Module.mazeDecoder = new TextDecoder("utf-8"));
  let i = 0;
  const n = () => H[i++];
  const str = () => { const o = n(), l = n(); return dec.decode(pool.subarray(o, o + l)); };
  const col = () => { const r = n(), g = n(), b = n(), a = n();
    return "rgba(" + r + "," + g + "," + b + "," + a + ")"; };
  const brush = () => {
    const kind = n();
    if (kind === 0) return null;
    if (kind === 1) return col();
    let grad;
    if (kind === 2) grad = ctx.createLinearGradient(n(), n(), n(), n());
    else { const cx = n(), cy = n(), r = Math.max(0, n()); grad = ctx.createRadialGradient(cx, cy, 0, cx, cy, r); }
    const stops = n();
    for (let s = 0; s < stops; ++s) { const at = Math.min(1, Math.max(0, n())); grad.addColorStop(at, col()); }
    return grad;
  };
  const ellipse = (cx, cy, rx, ry, a0, a1, ccw) => {
    if (rx >= 0 && ry >= 0) ctx.ellipse(cx, cy, rx, ry, 0, a0, a1, ccw);
  };
  const path = () => {
    ctx.beginPath();
    const m = n();
    for (let e = 0; e < m; ++e) {
      // JavaScript evaluates arguments from left to right, so successive n() calls in one argument
      // list take the operands in the order they were written.
      switch (n()) {
        case 1: ctx.moveTo(n(), n()); break;
        case 2: ctx.lineTo(n(), n()); break;
        case 3: ctx.quadraticCurveTo(n(), n(), n(), n()); break;
        case 4: ctx.bezierCurveTo(n(), n(), n(), n(), n(), n()); break;
        case 5: ellipse(n(), n(), n(), n(), n(), n(), n() !== 0); break;
        case 6: ctx.closePath(); break;
        case 7: { const x = n(), y = n(), w = n(), h = n(), rx = n(), ry = n(); roundRect(x, y, w, h, rx, ry); break; }
      }
    }
  };
  const paint = () => { const f = n(), s = n(); if (f) ctx.fill("evenodd"); if (s) ctx.stroke(); };
  const caps = ["butt", "square", "round"], joins = ["miter", "bevel", "round"];
  // Kept pixels by the caller's id; the contexts drawn into while layers are open.
  const layers = Module.mazeLayers || (Module.mazeLayers = new Map());
  // Dropped layers kept for the next of the same size (a list's rows are alike): a canvas and
  // its context cost more to make than to clear. At most kSpare of them, each of at most
  // kSparePixels (a row, not a board).
  const spare = Module.mazeSpareLayers || (Module.mazeSpareLayers = []);
  const kSpare = 8, kSparePixels = 1 << 18;
  const outer = [];
  while (i < count) {
    // Each case must consume exactly the operands its writer pushed, even when it then draws
    // nothing. One number too few or too many and the next operand would be taken for an operation
    // code.
    switch (n()) {
      case 1: {
        const w = n(), h = n();
        // Assigning a canvas's width or height clears it and resets its context even when the
        // value is unchanged, so it is done only for a new size. At an unchanged size the context
        // keeps the last frame's settings, hence the transform and alpha set by hand below.
        if (canvas.width !== w || canvas.height !== h) {
          canvas.width = w;
          canvas.height = h;
          // Spare layers of the old size would only wait for their memory to be taken back.
          for (const l of spare) { l.width = 0; l.height = 0; }
          spare.length = 0;
        }
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.globalAlpha = 1;
        ctx.fillStyle = col();
        ctx.fillRect(0, 0, w, h);
        // A context starts with a limit of 10, and resizing brings that back, so it is set here
        // and again for a new layer. At 4, miter joins sharper than about 29 degrees are cut to
        // bevels.
        ctx.miterLimit = 4;
        break;
      }
      case 2: ctx.save(); break;
      case 3: ctx.restore(); break;
      case 4: ctx.translate(n(), n()); break;
      case 5: ctx.rotate(n()); break;
      case 6: ctx.scale(n(), n()); break;
      case 7: ctx.transform(n(), n(), n(), n(), n(), n()); break;
      case 8: ctx.globalAlpha = n(); break;
      // A canvas clip intersects the one already in force; it can only shrink until a restore
      // brings the wider one back.
      case 9: ctx.beginPath(); ctx.rect(n(), n(), n(), n()); ctx.clip(); break;
      case 10: path(); ctx.clip("evenodd"); break;
      case 11: {
        const c = col(), w = n(), cap = n(), join = n();
        ctx.strokeStyle = c;
        // A canvas ignores a lineWidth of 0, so a zero-width pen becomes one device pixel under
        // the transform in force here. Scaled by 2 both ways, the determinant is 4 and the width 1
        // / sqrt(4) = 0.5 units, which is one pixel. The fallback to 1 avoids dividing by zero
        // under a collapsed transform.
        if (w > 0) ctx.lineWidth = w;
        else { const t = ctx.getTransform(); ctx.lineWidth = 1 / Math.sqrt(Math.abs(t.a * t.d - t.b * t.c) || 1); }
        ctx.lineCap = caps[cap];
        ctx.lineJoin = joins[join];
        break;
      }
      case 12: { const b = brush(); if (b) ctx.fillStyle = b; break; }
      case 13: {
        const x = n(), y = n(), w = n(), h = n();
        const b = brush();
        // The brush belongs to this rectangle alone, so the fill style set by kFillStyle is put
        // back for the shapes that follow.
        if (b) { const old = ctx.fillStyle; ctx.fillStyle = b; ctx.fillRect(x, y, w, h); ctx.fillStyle = old; }
        break;
      }
      case 14: {
        const x = n(), y = n(), w = n(), h = n(), rx = n(), ry = n();
        ctx.beginPath();
        roundRect(x, y, w, h, rx, ry);
        paint();
        break;
      }
      case 15: {
        const x = n(), y = n(), w = n(), h = n();
        ctx.beginPath();
        // The box becomes a centre and two radii. The helper skips negative radii, for which the
        // canvas method would throw.
        ellipse(x + w / 2, y + h / 2, w / 2, h / 2, 0, 2 * Math.PI, false);
        paint();
        break;
      }
      case 16: path(); paint(); break;
      case 17: {
        const m = n();
        ctx.beginPath();
        for (let p = 0; p < m; ++p) { const x = n(), y = n(); if (p === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y); }
        ctx.stroke();
        break;
      }
      case 18: {
        ctx.beginPath();
        ellipse(n(), n(), n(), n(), n(), n(), n() !== 0);
        ctx.stroke();
        break;
      }
      case 19: {
        // The declarators run in order, so the font, the text, the position and the colour are
        // read just as drawText writes them.
        const font = str(), text = str(), x = n(), y = n(), c = col();
        const old = ctx.fillStyle;
        ctx.font = font;
        ctx.fillStyle = c;
        ctx.fillText(text, x, y);
        ctx.fillStyle = old;
        break;
      }
      case 20: {
        // Unlike case 19 this carries no colour: the text is filled and stroked with the current
        // brush and pen, as the two flags say.
        const font = str(), text = str(), x = n(), y = n(), f = n(), s = n();
        ctx.font = font;
        if (f) ctx.fillText(text, x, y);
        if (s) ctx.strokeText(text, x, y);
        break;
      }
      case 21: {
        const id = n(), w = n(), h = n();
        const at = spare.findIndex((l) => l.width === w && l.height === h);
        let layer;
        // The current context is pushed before ctx is reassigned. The helpers all draw through the
        // variable ctx, so from here on commands land in the layer. This stack lives for one
        // replay, so the matching kLayerEnd must be in the same buffer.
        outer.push(ctx);
        // A spare is reused only where the context has reset(), which clears the pixels, the
        // drawing state and any saves left open in one call. Elsewhere a new canvas is made.
        if (at >= 0 && spare[at].getContext("2d").reset) {
          layer = spare.splice(at, 1)[0];
          ctx = layer.getContext("2d");
          ctx.reset();
        } else {
          layer = document.createElement("canvas");
          layer.width = w;
          layer.height = h;
          ctx = layer.getContext("2d");
        }
        // Beginning an id again replaces its entry, and later draws of that id show the new
        // canvas.
        layers.set(id, layer);
        ctx.miterLimit = 4;
        break;
      }
      case 22: if (outer.length) ctx = outer.pop(); break;
      case 23: {
        // The operands are read before the layer is checked, so an unknown id skips the drawing
        // without upsetting the stream. A canvas with a zero side is passed over because drawImage
        // throws on it.
        const layer = layers.get(n()), x = n(), y = n();
        if (layer && layer.width > 0 && layer.height > 0) ctx.drawImage(layer, x, y);
        break;
      }
      case 24: {
        const id = n(), layer = layers.get(id);
        if (!layer) break;
        layers.delete(id);
        // Setting both sides to 0 gives the pixel memory back at once. The limit is 262144 pixels:
        // a 512 x 512 layer may still be kept, a 1024 x 257 one is not.
        if (layer.width * layer.height > kSparePixels) { layer.width = 0; layer.height = 0; break; }
        spare.push(layer);
        // Past the spares, the oldest one's pixels go now, not when the collector gets to it.
        if (spare.length > kSpare) { const old = spare.shift(); old.width = 0; old.height = 0; }
        break;
      }
      // With no length stored, an unknown code cannot be skipped, so the rest of the buffer is
      // abandoned.
      default: return;
    }
  }
  function roundRect(x, y, w, h, rx0, ry0) {
    // Adds to the current path without beginning one, so it serves both a lone shape and an
    // element of a longer path. An empty or negative size adds nothing. Each radius is held to
    // half its side: for 100 x 20 with radii of 50, rx stays 50 and ry becomes 10.
    if (w <= 0 || h <= 0) return;
    const rx = Math.min(Math.abs(rx0), w / 2), ry = Math.min(Math.abs(ry0), h / 2);
    if (rx <= 0 || ry <= 0) { ctx.rect(x, y, w, h); return; }
    const P = Math.PI;
    // Starts on the right edge below the top corner and goes clockwise. Each ellipse call first
    // joins the last point to its own start with a line, which draws the straight sides.
    ctx.moveTo(x + w, y + ry);
    ctx.ellipse(x + w - rx, y + h - ry, rx, ry, 0, 0, P / 2, false);
    ctx.ellipse(x + rx, y + h - ry, rx, ry, 0, P / 2, P, false);
    ctx.ellipse(x + rx, y + ry, rx, ry, 0, P, 1.5 * P, false);
    ctx.ellipse(x + w - rx, y + ry, rx, ry, 0, 1.5 * P, 2 * P, false);
    ctx.closePath();
  }
});

// The advance of `text` in the CSS font, by a canvas kept for measuring.
EM_JS(double, maze_canvas_measure, (const char* fontPtr, const char* textPtr, int textLen), {
  const ctx = Module.mazeMeasure || (Module.mazeMeasure = document.createElement("canvas").getContext("2d"));
  ctx.font = UTF8ToString(fontPtr);
  const dec = Module.mazeDecoder || (Module.mazeDecoder = new TextDecoder("utf-8"));
  return ctx.measureText(dec.decode(HEAPU8.subarray(textPtr, textPtr + textLen))).width;
});

// The font's ascent and descent (its own, not the glyphs') into out[0], out[1].
EM_JS(void, maze_canvas_font_metrics, (const char* fontPtr, double* out), {
  const ctx = Module.mazeMeasure || (Module.mazeMeasure = document.createElement("canvas").getContext("2d"));
  ctx.font = UTF8ToString(fontPtr);
  const m = ctx.measureText("Mg");
  HEAPF64[out >> 3] = m.fontBoundingBoxAscent;
  HEAPF64[(out >> 3) + 1] = m.fontBoundingBoxDescent;
});
// clang-format on

namespace web {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// Rounds to whole pixels but never below 1: 12.5 gives 13 and 0.2 gives 1.
double roundedPx(double px) {
  return std::max(1.0, std::round(px));
}

using art::breaksAround;
using art::decodeAt;
using art::utf8Length;

// Where a wrapped line may end: after a blank, and before or after a character of a script
// written without blanks.
std::vector<std::string> wrap(ui::TextMetrics& m, std::string_view para, const ui::Font& font,
                              double width) {
  std::vector<std::string> pieces;  // words with their trailing blanks, and single CJK chars
  std::size_t i = 0;
  while (i < para.size()) {
    std::size_t j = i;
    // The length is capped at the bytes that remain, so a sequence cut off at the end of the text
    // cannot carry the index past it.
    const std::size_t l0 =
        std::min(utf8Length(static_cast<unsigned char>(para[i])), para.size() - i);
    // A character that allows breaks on both sides is a piece of its own; otherwise the piece runs
    // up to the next blank or such character. Blanks after it are joined on, so "ab cd" gives "ab
    // " and "cd".
    if (breaksAround(decodeAt(para, i, l0))) {
      j = i + l0;
    } else {
      while (j < para.size() && para[j] != ' ') {
        const std::size_t l =
            std::min(utf8Length(static_cast<unsigned char>(para[j])), para.size() - j);
        if (breaksAround(decodeAt(para, j, l))) break;
        j += l;
      }
    }
    while (j < para.size() && para[j] == ' ') ++j;
    pieces.emplace_back(para.substr(i, j - i));
    i = j;
  }
  std::vector<std::string> lines;
  std::string line;
  // Fills greedily: a piece joins the current line if the result fits, else it starts the next
  // one.
  for (const std::string& p : pieces) {
    std::string trial = line + p;
    // The fit is judged without trailing blanks, so a blank hanging over the edge does not push
    // its word to the next line.
    std::string trimmed = trial;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    // An empty line accepts any piece, so a word wider than the box gets a line to itself and
    // sticks out. The small tolerance keeps rounding errors in summed widths from breaking a line
    // that fits exactly.
    if (!line.empty() && m.textWidth(trimmed, font) > width + 1e-9) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(std::move(line));
      line = p;
    } else {
      line = std::move(trial);
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // Pushed even when empty, so an empty paragraph still takes up one line of height.
  lines.push_back(std::move(line));
  return lines;
}

std::string elided(ui::TextMetrics& m, const std::string& text, const ui::Font& font,
                   double width) {
  if (m.textWidth(text, font) <= width) return text;
  // The longest start that fits with the ellipsis after it.
  std::vector<std::size_t> ends;
  // Collects the byte offset at which each character ends, so that a cut falls between characters
  // and not inside a sequence.
  for (std::size_t i = 0; i < text.size();) {
    i += std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
    ends.push_back(i);
  }
  // Binary search over the number of characters kept, relying on longer starts being no narrower.
  // The midpoint rounds up, or lo = mid would loop forever once hi is lo + 1. With five characters
  // of which three fit: mid 3 fits, mid 4 does not, and the search ends at 3.
  std::size_t lo = 0, hi = ends.size();  // lo ends fit
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (m.textWidth(text.substr(0, ends[mid - 1]) + kEllipsis, font) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  // Zero was never measured in the search, so the ellipsis alone is tested here; if even that is
  // too wide, nothing is shown.
  if (lo == 0) return m.textWidth(kEllipsis, font) <= width ? kEllipsis : "";
  return text.substr(0, ends[lo - 1]) + kEllipsis;
}

}  // namespace

// The result also serves as the cache key for widths and metrics, so fonts that round to the same
// size and clamp to the same weight share their entries.
std::string cssFont(const ui::Font& font) {
  char px[32];
  std::snprintf(px, sizeof px, "%d %.0fpx ", std::clamp(font.weight, 100, 900), roundedPx(font.px));
  return std::string(px) +
         "\"Noto Sans CJK JP\", \"Noto Sans JP\", \"Noto Sans\", \"DejaVu Sans\", sans-serif";
}

double CanvasMetrics::textWidth(std::string_view utf8, const ui::Font& font) {
  if (utf8.empty()) return 0;
  // The CSS font contains no NUL, so the first one in the key marks where the font ends, and no
  // two pairs of font and text can give the same key.
  std::string key = cssFont(font);
  key.push_back('\0');
  key.append(utf8);
  if (auto it = widths_.find(key); it != widths_.end()) return it->second;
  const std::string f = cssFont(font);
  // The text goes over as a pointer and a byte length, so a view without a terminating NUL will
  // do.
  const double w = maze_canvas_measure(f.c_str(), utf8.data(), int(utf8.size()));
  ++measured_;
  // A text measured once is likely measured again; a long list of names is bounded by a clear.
  if (widths_.size() > 20000) widths_.clear();
  widths_.emplace(std::move(key), w);
  return w;
}

ui::FontMetrics CanvasMetrics::fontMetrics(const ui::Font& font) {
  const std::string f = cssFont(font);
  if (auto it = fonts_.find(f); it != fonts_.end()) return it->second;
  // The script turns this address into a HEAPF64 index by dividing by 8, which needs the alignment
  // an array of doubles has.
  double out[2] = {0, 0};
  maze_canvas_font_metrics(f.c_str(), out);
  const ui::FontMetrics m{out[0], out[1]};
  fonts_.emplace(f, m);
  return m;
}

ui::Rect CanvasMetrics::textBounds(const ui::Rect& box, int flags, std::string_view utf8,
                                   const ui::Font& font) {
  // Goes through the same layout as drawText, so the bounds reported match the lines drawn.
  return layOutText(*this, box, flags, utf8, font).bounds;
}

TextLines layOutText(ui::TextMetrics& m, const ui::Rect& box, int flags, std::string_view utf8,
                     const ui::Font& font) {
  TextLines out;
  // Eliding implies a single line, whether or not the single-line flag is given too.
  const bool single = flags & (ui::kTextSingleLine | ui::kTextElideRight);
  std::vector<std::string> lines;
  if (single) {
    std::string t(utf8);
    std::replace(t.begin(), t.end(), '\n', ' ');
    if (flags & ui::kTextElideRight) t = elided(m, t, font, box.w);
    lines.push_back(std::move(t));
  } else {
    std::size_t start = 0;
    // Splits at newlines and keeps empty paragraphs: "a\n" gives "a" and an empty line, and an
    // empty text gives one empty line. There is thus at least one line below.
    while (true) {
      const std::size_t nl = utf8.find('\n', start);
      const std::string_view para =
          utf8.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
      if (flags & ui::kTextWordWrap) {
        for (std::string& l : wrap(m, para, font, box.w)) lines.push_back(std::move(l));
      } else {
        lines.emplace_back(para);
      }
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
  }
  const ui::FontMetrics fm = m.fontMetrics(font);
  const double lh = fm.ascent + fm.descent;
  const double total = lh * double(lines.size());
  // Places the block as a whole, top aligned unless a flag says otherwise, and bottom wins over
  // centre. With ascent 9, descent 3, two lines and a box 40 high, the centred block is 24 high
  // and starts 8 below the box's top, with baselines at 17 and 29. Text taller than the box spills
  // out.
  double y = box.y;
  if (flags & ui::kAlignBottom)
    y = box.y + box.h - total;
  else if (flags & ui::kAlignVCenter)
    y = box.y + (box.h - total) / 2;
  // Starts inside out, so the first line sets both edges.
  double x0 = 1e300, x1 = -1e300;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextLines::Line l;
    l.w = m.textWidth(lines[i], font);
    l.x = box.x;
    if (flags & ui::kAlignRight)
      l.x = box.x + box.w - l.w;
    else if (flags & ui::kAlignHCenter)
      l.x = box.x + (box.w - l.w) / 2;
    l.baseline = y + double(i) * lh + fm.ascent;
    x0 = std::min(x0, l.x);
    x1 = std::max(x1, l.x + l.w);
    // Moved out only after its width has been measured above.
    l.text = std::move(lines[i]);
    out.lines.push_back(std::move(l));
  }
  out.bounds = {x0, y, std::max(0.0, x1 - x0), total};
  return out;
}

CanvasPainter::CanvasPainter(std::string canvasId, CanvasMetrics& metrics)
    : canvasId_(std::move(canvasId)), metrics_(metrics) {}

// Commands still pending are replayed, so the last drawing is not lost if the owner did not flush.
CanvasPainter::~CanvasPainter() {
  flush();
}

// Discards commands not yet flushed, along with open saves and layers. The pen is then recorded
// explicitly, because the context may still hold the stroke style of the frame before.
void CanvasPainter::begin(int w, int h, ui::Color background) {
  ops_.clear();
  pool_.clear();
  saved_.clear();
  layers_.clear();
  state_ = {};
  op(kBegin);
  num(w);
  num(h);
  color(background);
  // A canvas's default pen: the painter's one-unit black line.
  setPen(ui::Pen(ui::Color(0, 0, 0)));
}

// The two buffers are cleared together, as text offsets count from the start of the pool. The
// mirrored state stays, since the canvas context keeps its own between replays and drawing may go
// on.
void CanvasPainter::flush() {
  if (ops_.empty()) return;
  maze_canvas_replay(canvasId_.c_str(), ops_.data(), int(ops_.size()), pool_.data(),
                     int(pool_.size()));
  ops_.clear();
  pool_.clear();
}

void CanvasPainter::rect(const ui::Rect& r) {
  num(r.x);
  num(r.y);
  num(r.w);
  num(r.h);
}

// Dividing by 257 takes a 16-bit channel to the 0 to 255 range of CSS, since 65535 / 257 = 255,
// and keeps two decimals: 32768 becomes 127.5. Alpha goes over as 0 to 1.
void CanvasPainter::color(ui::Color c) {
  num(std::round(c.r16() / 257.0 * 100) / 100);
  num(std::round(c.g16() / 257.0 * 100) / 100);
  num(std::round(c.b16() / 257.0 * 100) / 100);
  num(c.a16() / 65535.0);
}

// The offset must be taken before the append. With 40 bytes in the pool, a text of 5 bytes is
// written as 40, 5. An offset stays good when the pool grows and moves, as a pointer would not.
void CanvasPainter::text(std::string_view s) {
  num(double(pool_.size()));
  num(double(s.size()));
  pool_.append(s);
}

// Writes a kind and then what that kind needs: 0 nothing, 1 a colour, 2 a line from point to
// point, 3 a centre and radius. Both gradients end with a count of stops, which tells the replay
// how far to read.
void CanvasPainter::brush(const ui::Brush& b) {
  switch (b.kind) {
    case ui::Brush::Kind::None:
      num(0);
      return;
    case ui::Brush::Kind::Solid:
      num(1);
      color(b.color);
      return;
    case ui::Brush::Kind::Gradient:
      break;
  }
  const ui::Gradient& g = b.gradient;
  if (g.kind == ui::Gradient::Kind::Linear) {
    num(2);
    num(g.from.x), num(g.from.y), num(g.to.x), num(g.to.y);
  } else {
    num(3);
    num(g.centre.x), num(g.centre.y), num(g.radius);
  }
  num(double(g.stops.size()));
  for (const ui::GradientStop& s : g.stops) {
    num(s.at);
    color(s.color);
  }
}

// The element count comes first and bounds the replay's loop; every element must therefore write a
// code, and one left out would make the loop read into the next operation.
void CanvasPainter::path(const ui::Path& p) {
  num(double(p.elements().size()));
  constexpr double kRad = std::numbers::pi / 180;
  for (const ui::Path::Element& e : p.elements()) {
    switch (e.op) {
      case ui::Path::Op::Move:
        num(kMove), num(e.p[0].x), num(e.p[0].y);
        break;
      case ui::Path::Op::Line:
        num(kLine), num(e.p[0].x), num(e.p[0].y);
        break;
      case ui::Path::Op::Quad:
        num(kQuad), num(e.p[0].x), num(e.p[0].y), num(e.p[1].x), num(e.p[1].y);
        break;
      case ui::Path::Op::Cubic:
        num(kCubic);
        for (int k = 0; k < 3; ++k) num(e.p[k].x), num(e.p[k].y);
        break;
      case ui::Path::Op::Arc:
        // Counter-clockwise degrees with y down are clockwise-negative radians on a canvas.
        num(kArcTo);
        num(e.rect.x + e.rect.w / 2), num(e.rect.y + e.rect.h / 2);
        num(e.rect.w / 2), num(e.rect.h / 2);
        // A start of 0 with a span of 90 gives the angles 0 and -pi/2 with the counter-clockwise
        // flag set: from the right edge up to the top. A negative span clears the flag and runs
        // clockwise.
        num(-e.start * kRad), num(-(e.start + e.span) * kRad), num(e.span > 0 ? 1 : 0);
        break;
      case ui::Path::Op::Close:
        num(kClose);
        break;
      case ui::Path::Op::RoundedRect:
        num(kRoundRect);
        rect(e.rect);
        num(e.rx), num(e.ry);
        break;
    }
  }
}

// Both flags are written even when they are zero, because the replay reads two numbers after each
// shape. They must come last, after the geometry.
void CanvasPainter::paintShape() {
  num(state_.brush ? 1 : 0);
  num(state_.pen ? 1 : 0);
}

// The saves made outside are set aside with the state, so a restore inside the layer cannot reach
// them. The pen is set after kLayerBegin is recorded, so that it lands on the layer's context;
// saved_ is cleared because a moved-from vector has no promised content.
void CanvasPainter::beginLayer(std::uint32_t id, int w, int h) {
  op(kLayerBegin), num(id), num(std::max(0, w)), num(std::max(0, h));
  layers_.emplace_back(state_, std::move(saved_));
  saved_.clear();
  state_ = {};
  setPen(ui::Pen(ui::Color(0, 0, 0)));
}

// Pen, brush and opacity need not be sent again: the outer context was untouched while the layer
// was drawn into. An end without a begin writes nothing.
void CanvasPainter::endLayer() {
  if (layers_.empty()) return;
  // Saves left open within the layer die with its context.
  state_ = layers_.back().first;
  saved_ = std::move(layers_.back().second);
  layers_.pop_back();
  op(kLayerEnd);
}

void CanvasPainter::drawLayer(std::uint32_t id, double x, double y) {
  op(kLayerDraw), num(id), num(x), num(y);
}

// Takes effect in buffer order, so draws of this layer recorded earlier in the frame still find
// it.
void CanvasPainter::dropLayer(std::uint32_t id) {
  op(kLayerDrop), num(id);
}

void CanvasPainter::save() {
  saved_.push_back(state_);
  op(kSave);
}

// Ignoring an unmatched restore keeps this stack in step with the canvas's own, which brings back
// styles, transform, clip and alpha.
void CanvasPainter::restore() {
  if (saved_.empty()) return;
  state_ = saved_.back();
  saved_.pop_back();
  op(kRestore);
}

void CanvasPainter::translate(double dx, double dy) {
  op(kTranslate), num(dx), num(dy);
}

void CanvasPainter::rotate(double degrees) {
  op(kRotate), num(degrees * std::numbers::pi / 180);
}

void CanvasPainter::scale(double sx, double sy) {
  op(kScale), num(sx), num(sy);
}

// Maps x to x + sh * y and y to y + sv * x: with sh = 0.5 and sv = 0, the point (0, 10) moves to
// (5, 10).
void CanvasPainter::shear(double sh, double sv) {
  op(kTransform), num(1), num(sv), num(sh), num(1), num(0), num(0);
}

// Replaces the current opacity and does not multiply it. The clamp matters because a canvas
// ignores an alpha outside 0 to 1, which would leave the two sides disagreeing.
void CanvasPainter::setOpacity(double opacity) {
  state_.opacity = std::clamp(opacity, 0.0, 1.0);
  op(kAlpha), num(state_.opacity);
}

void CanvasPainter::clipRect(const ui::Rect& r) {
  op(kClipRect), rect(r);
}

void CanvasPainter::clipPath(const ui::Path& p) {
  op(kClipPath), path(p);
}

// Turning the pen off only clears the flag. The canvas keeps its old stroke style, and shapes
// recorded from then on ask for no stroke.
void CanvasPainter::setPen(const ui::Pen& pen) {
  state_.pen = pen.on;
  if (!pen.on) return;
  op(kStrokeStyle);
  color(pen.color);
  num(pen.width);
  // These numbers index the caps and joins arrays in the replay, so their order must match there.
  num(pen.cap == ui::Cap::Flat ? 0 : pen.cap == ui::Cap::Square ? 1 : 2);
  num(pen.join == ui::Join::Miter ? 0 : pen.join == ui::Join::Bevel ? 1 : 2);
}

void CanvasPainter::setBrush(const ui::Brush& brush) {
  state_.brush = brush.kind != ui::Brush::Kind::None;
  // The parameter hides the member function of the same name, hence this->.
  if (state_.brush) op(kFillStyle), this->brush(brush);
}

void CanvasPainter::fillRect(const ui::Rect& r, const ui::Brush& brush) {
  if (brush.kind == ui::Brush::Kind::None) return;
  op(kFillRect);
  rect(r);
  this->brush(brush);
}

void CanvasPainter::drawRoundedRect(const ui::Rect& r, double rx, double ry) {
  op(kRoundedRect), rect(r), num(rx), num(ry);
  paintShape();
}

void CanvasPainter::drawEllipse(const ui::Rect& b) {
  // Written as a negated test so that NaN sizes are turned away along with negative ones; zero
  // passes.
  if (!(b.w >= 0 && b.h >= 0)) return;
  op(kEllipse), rect(b);
  paintShape();
}

void CanvasPainter::drawPath(const ui::Path& p) {
  op(kPath), path(p);
  paintShape();
}

void CanvasPainter::drawLine(ui::Point a, ui::Point b) {
  // Lines, polylines and arcs carry no paint flags and are stroked unconditionally by the replay,
  // so the pen has to be checked here.
  if (!state_.pen) return;
  op(kPolyline), num(2), num(a.x), num(a.y), num(b.x), num(b.y);
}

void CanvasPainter::drawPolyline(std::span<const ui::Point> points) {
  if (!state_.pen || points.empty()) return;
  op(kPolyline), num(double(points.size()));
  for (const ui::Point& p : points) num(p.x), num(p.y);
}

void CanvasPainter::drawArc(const ui::Rect& b, double startDeg, double spanDeg) {
  if (!state_.pen) return;
  constexpr double kRad = std::numbers::pi / 180;
  op(kArc);
  num(b.x + b.w / 2), num(b.y + b.h / 2), num(b.w / 2), num(b.h / 2);
  // Same angle conversion as for an arc inside a path: degrees counter-clockwise become negated
  // radians.
  num(-startDeg * kRad), num(-(startDeg + spanDeg) * kRad), num(spanDeg > 0 ? 1 : 0);
}

void CanvasPainter::drawImage(const ui::Rect&, std::string_view) {
  // This front end holds no images by key.
}

void CanvasPainter::drawText(const ui::Rect& box, int flags, std::string_view utf8,
                             const ui::Font& font, ui::Color c) {
  // Anything under half a pixel is left out; cssFont would otherwise raise it to a visible 1px.
  if (utf8.empty() || font.px < 0.5) return;
  const TextLines t = layOutText(metrics_, box, flags, utf8, font);
  const std::string f = cssFont(font);
  for (const TextLines::Line& l : t.lines) {
    // An empty line needs no command; its height is already counted in the baselines of the lines
    // after it.
    if (l.text.empty()) continue;
    op(kText);
    text(f);
    text(l.text);
    num(l.x), num(l.baseline);
    color(c);
  }
}

// Places one run with its baseline starting at the given point, with no box, alignment or
// wrapping.
void CanvasPainter::drawTextPath(ui::Point at, std::string_view utf8, const ui::Font& font) {
  if (utf8.empty() || font.px < 0.5) return;
  op(kTextPath);
  text(cssFont(font));
  text(utf8);
  num(at.x), num(at.y);
  paintShape();
}

double CanvasTextMeasure::htmlHeight(const std::string& html, double width, double fontSize,
                                     double lineSpacing) const {
  // Asks with the same arguments as anchorAt below, so that heights and link positions rest on the
  // same layout inputs. The cache is mutable because both queries are const.
  return cache_.get(html, width, fontSize, lineSpacing, metrics_).height();
}

std::string CanvasTextMeasure::anchorAt(const std::string& html, double width, double fontSize,
                                        double lineSpacing, double x, double y) const {
  return cache_.get(html, width, fontSize, lineSpacing, metrics_).anchorAt(x, y);
}

}  // namespace web

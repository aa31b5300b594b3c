#include "ui/frame_tick.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

namespace ui {

namespace {

// The bits of a double. The wasm toolchain's libc++ has no std::bit_cast yet.
std::uint64_t bitsOf(double d) {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<std::uint64_t>(d);
#else
  static_assert(sizeof(std::uint64_t) == sizeof(double));
  std::uint64_t v;
  std::memcpy(&v, &d, sizeof v);
  return v;
#endif
}

// FNV-1a over 64-bit words, each first spread by a splitmix step so nearby values differ widely.
struct Digest {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void add(std::uint64_t v) {
    v += 0x9e3779b97f4a7c15ull;
    v = (v ^ (v >> 30)) * 0xbf58476d1ce4e5b9ull;
    v = (v ^ (v >> 27)) * 0x94d049bb133111ebull;
    v ^= v >> 31;
    h = (h ^ v) * 0x100000001b3ull;
  }
  void add(double d) { add(bitsOf(d)); }
  void add(std::string_view s) {
    add(static_cast<std::uint64_t>(s.size()));
    std::uint64_t word = 0;
    int n = 0;
    for (unsigned char ch : s) {
      word = (word << 8) | ch;
      if (++n == 8) {
        add(word);
        word = 0;
        n = 0;
      }
    }
    if (n) add(word);
  }
};

// A control's own fields, without its children; without its position unless `placed`.
void ownDigest(const Control& c, Digest& d, bool placed = true) {
  d.add(static_cast<std::uint64_t>(c.kind));
  if (placed) {
    d.add(c.rect.x);
    d.add(c.rect.y);
  }
  d.add(c.rect.w);
  d.add(c.rect.h);
  d.add(static_cast<std::uint64_t>(static_cast<std::int64_t>(c.state)));
  d.add(static_cast<std::uint64_t>(c.enabled) | static_cast<std::uint64_t>(c.align) << 1 |
        static_cast<std::uint64_t>(c.still) << 8 | static_cast<std::uint64_t>(c.fitsBox) << 9);
  d.add(static_cast<std::uint64_t>(c.color));
  d.add(c.fontSize);
  d.add(c.lineSpacing);
  d.add(std::string_view(c.art));
  d.add(std::string_view(c.text));
  // Some art shows the value at the end of the name.
  d.add(static_cast<std::uint64_t>(c.name.empty() ? 0 : static_cast<unsigned char>(c.name.back())));
  const auto& kids = c.children();
  d.add(static_cast<std::uint64_t>(kids.size()));
  if (c.still) {
    d.add(static_cast<std::uint64_t>(c.revision));
    if (!kids.empty()) {
      d.add(kids.front()->uid());
      d.add(kids.back()->uid());
    }
  }
}

void digestOf(const Control& c, Digest& d) {
  d.add(c.uid());
  if (!c.visible) return;
  ownDigest(c, d);
  if (c.still) return;
  for (const auto& k : c.children()) digestOf(*k, d);
}

// Art may paint this far outside its rectangle (shadows, glows, a dialog's frame).
constexpr double kArtMargin = 40;

Rect grown(const Rect& r) {
  return {r.x - kArtMargin, r.y - kArtMargin, r.w + 2 * kArtMargin, r.h + 2 * kArtMargin};
}

Rect intersection(const Rect& a, const Rect& b) {
  const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const double x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

// A text too long for one line may spill below its box; an HTML text is measured to fit its, and
// a one-line text (a field's among them) is cut to it.
bool mayOverflow(const Control& c) {
  if (c.kind == Kind::HtmlText || c.kind == Kind::TextInput || c.fitsBox) return false;
  return c.text.size() > 16 || c.text.find('\n') != std::string::npos;
}

bool meets(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Drawn opaque over what lies beneath: a cover, or anything painted from art (a dialog's card,
// the loading indicator). Plain texts and containers are not.
bool paintsOver(const Control& c) {
  return c.kind == Kind::Cover || !c.art.empty();
}

// In drawing order; a field that something drawn later meets is dropped, since a native field
// laid over it would show through whatever covers it.
struct InputScan {
  std::vector<Control*>& out;
  std::vector<Rect> rects;  // where each field of `out` shows

  void scan(Control& c, double ox, double oy, const Rect* clip) {
    if (!c.visible) return;
    const Rect r{ox + c.rect.x, oy + c.rect.y, c.rect.w, c.rect.h};
    const Rect shows = clip ? intersection(r, *clip) : r;
    if (paintsOver(c) && shows.w > 0 && shows.h > 0) {
      for (std::size_t i = 0; i < out.size();) {
        if (meets(rects[i], shows)) {
          out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
    }
    if (c.still) return;
    if (c.kind == Kind::TextInput && shows.w > 0 && shows.h > 0) {
      out.push_back(&c);
      rects.push_back(shows);
    }
    Rect inner;
    const Rect* childClip = clip;
    if (c.kind == Kind::Mask) {
      inner = shows;
      childClip = &inner;
    }
    for (const auto& child : c.children()) scan(*child, r.x, r.y, childClip);
  }
};

}  // namespace

// The whole subtree, still ones too, by what it shows rather than which controls show it.
void contentOf(const Control& c, Digest& d, bool placed) {
  d.add(static_cast<std::uint64_t>(c.visible));
  if (!c.visible) return;
  ownDigest(c, d, placed);
  for (const auto& k : c.children()) contentOf(*k, d, true);
}

std::uint64_t drawDigest(const Control& c) {
  Digest d;
  digestOf(c, d);
  return d.h;
}

std::uint64_t contentDigest(const Control& c) {
  Digest d;
  contentOf(c, d, false);
  return d.h;
}

std::uint64_t drawDigest(const Stage& s) {
  Digest d;
  for (const Control* layer : {&s.scene(), &s.overlay(), &s.top()}) digestOf(*layer, d);
  return d.h;
}

void collectShownTextInputs(Stage& s, std::vector<Control*>& out) {
  InputScan scan{out, {}};
  for (Control* layer : {&s.scene(), &s.overlay(), &s.top()}) scan.scan(*layer, 0, 0, nullptr);
}

// Where a control drawn differently may have painted: around its rectangle, within its mask. A
// text that may spill has no bound but its mask's, or the whole stage.
void FrameTick::damage(const Seen& s, Damage& dmg) {
  if (s.overflow) {
    if (s.clipped)
      dmg.rects.push_back(s.clip);
    else
      dmg.full = true;
    return;
  }
  const Rect g = grown(s.rect);
  if (!s.clipped) return dmg.rects.push_back(g);
  const Rect in = intersection(g, s.clip);
  if (in.w > 0 && in.h > 0) dmg.rects.push_back(in);
}

void FrameTick::run(std::int64_t nowMs, bool frame) {
  scheduler_.advanceTo(nowMs);
  if (frame) scheduler_.frame();
}

void FrameTick::see(const Control& c, double ox, double oy, std::vector<Seen>& out,
                    const Rect* clip) {
  if (!c.visible) return;
  Digest d;
  ownDigest(c, d);
  const Rect r{ox + c.rect.x, oy + c.rect.y, c.rect.w, c.rect.h};
  Seen s;
  s.uid = c.uid();
  s.digest = d.h;
  s.rect = r;
  s.overflow = mayOverflow(c);
  if (clip) {
    s.clipped = true;
    s.clip = *clip;
  }
  out.push_back(s);
  if (c.still) return;
  // A mask's children show only inside it (the renderer clips them), also their shadows and
  // spilling texts; masks within masks clip to both.
  Rect inner;
  const Rect* childClip = clip;
  if (c.kind == Kind::Mask) {
    inner = clip ? intersection(*clip, r) : r;
    childClip = &inner;
  }
  for (const auto& k : c.children()) see(*k, r.x, r.y, out, childClip);
}

Damage FrameTick::takeDamage(std::uint64_t extra) {
  seeing_.clear();
  for (const Control* layer : {&stage_.scene(), &stage_.overlay(), &stage_.top()})
    see(*layer, 0, 0, seeing_);
  Damage dmg;
  if (!lastExtra_ || *lastExtra_ != extra || seeing_.size() != seen_.size()) {
    dmg.full = true;
  } else {
    for (std::size_t i = 0; i < seeing_.size() && !dmg.full; ++i) {
      const Seen& now = seeing_[i];
      const Seen& was = seen_[i];
      if (now.uid != was.uid) {
        dmg.full = true;
      } else if (now.digest != was.digest || now.rect.x != was.rect.x || now.rect.y != was.rect.y ||
                 now.rect.w != was.rect.w || now.rect.h != was.rect.h) {
        damage(was, dmg);
        damage(now, dmg);
      }
    }
  }
  if (dmg.full) dmg.rects.clear();
  lastExtra_ = extra;
  seen_.swap(seeing_);
  return dmg;
}

FrameTick::Turn FrameTick::wake(std::int64_t nowMs, bool frame, std::uint64_t extra) {
  run(nowMs, frame);
  return look(extra);
}

FrameTick::Turn FrameTick::look(std::uint64_t extra) {
  // Whatever this turn changed happened just now, replies and timers included.
  stage_.noteChanges();
  Turn t;
  t.damage = takeDamage(extra);
  if (!t.damage.none()) t.textInputs = &shownTextInputs();
  return t;
}

const std::vector<Control*>& FrameTick::shownTextInputs() {
  inputs_.clear();
  collectShownTextInputs(stage_, inputs_);
  return inputs_;
}

}  // namespace ui

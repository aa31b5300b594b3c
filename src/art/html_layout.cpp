/*
 * Turns simplified HTML into lines of positioned, styled text runs, then paints them or finds the
 * link under a point. HtmlLayout::build first has parse flatten the markup into blocks of styled
 * pieces; it then cuts each block into atoms, measures them, fills lines greedily and joins
 * neighbouring atoms of one style into runs. Drawing and link lookup just read the finished lines,
 * so a layout holds for the width, font size and spacing it was built with. The cache keeps
 * recently used layouts under those three numbers and the HTML. The metrics object is not part of
 * that key, so a cache belongs with one set of metrics.
 */
#include "art/html_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "art/utf8_breaks.h"
#include "ui/simple_html.h"

namespace art {

namespace {

// A paragraph's or a list's space above and below (the larger of two neighbours' counts), and a
// list level's indent, in stage units.
constexpr double kBlockMargin = 12;
constexpr double kListIndent = 40;
// The most elements parse keeps open at once. Line breaks and elements skipped with their content
// never enter the stack, so they do not count.
constexpr std::size_t kMaxDepth = 64;
constexpr const char* kDisc = "\xE2\x97\x8F";
// Italic is drawn upright and sheared about the baseline: the same slant on every front end
// and for every script (the CJK face has no italic of its own).
constexpr double kItalicShear = 0.33;

// The text properties in force at one point of the markup. While hasColor is false, color is not
// used for drawing: the ink is then the link colour or the one given to draw.
struct Style {
  double px = 20;
  int weight = ui::kWeightNormal;
  bool italic = false, underline = false, strike = false;
  bool hasColor = false;
  ui::Color color;
  std::string href;
  // Decides whether neighbouring atoms join into one run. The href takes part so that adjoining
  // links with different targets stay separate runs, which anchorAt relies on.
  bool same(const Style& o) const {
    return px == o.px && weight == o.weight && italic == o.italic && underline == o.underline &&
           strike == o.strike && hasColor == o.hasColor && color == o.color && href == o.href;
  }
};

// Folds ASCII letters alone, so the bytes of multi-byte UTF-8 characters pass unchanged and the
// locale plays no part.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The result is a view into the caller's text, valid just as long as that text is.
std::string_view trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Writes one to four bytes, leading byte first. The caller has to rule out surrogates and values
// above 0x10FFFF beforehand. For example 0xA0 takes the second branch and becomes C2 A0.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Text with its character references resolved (the ones a simplified text holds, and numbers).
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t semi = s.find(';', i);
    // At most 11 characters may stand between the ampersand and its semicolon. With none that
    // near, the ampersand is plain text and the scan goes on with the next character.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += '&';
      continue;
    }
    const std::string_view name = s.substr(i + 1, semi - i - 1);
    char32_t c = 0;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      std::uint32_t v = 0;
      // A prefix without digits is no reference: "#x" has size 2 and fails here.
      bool ok = name.size() > (hex ? 2u : 1u);
      for (char d : name.substr(hex ? 2 : 1)) {
        int digit = d >= '0' && d <= '9'          ? d - '0'
                    : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                  : -1;
        // Checking v before it is multiplied keeps it within 32 bits: the largest value that
        // passes, 0x10FFFF, grows to 0x10FFFFF at most. However many digits follow, v cannot wrap
        // round to a valid character.
        if (digit < 0 || v > 0x10FFFF) {
          ok = false;
          break;
        }
        v = v * (hex ? 16 : 10) + std::uint32_t(digit);
      }
      // Zero, surrogates and values past the last code point leave c at 0, so the reference stays
      // as written.
      if (ok && v != 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) c = char32_t(v);
    } else {
      static constexpr std::pair<std::string_view, char32_t> kNamed[] = {
          {"amp", '&'},      {"lt", '<'},    {"gt", '>'},    {"quot", '"'},
          {"apos", '\''},    {"nbsp", 0xA0}, {"colon", ':'}, {"tab", '\t'},
          {"newline", '\n'}, {"sol", '/'},   {"period", '.'}};
      // Names match exactly, case included.
      for (const auto& [n, v] : kNamed)
        if (n == name) c = v;
    }
    // Nothing was resolved, so just the ampersand is written and the rest follows as ordinary
    // characters: "&foo;" comes out unchanged.
    if (c == 0) {
      out += '&';
      continue;
    }
    appendUtf8(out, c);
    // Resumes after the semicolon without scanning the resolved character again, so "&amp;lt;"
    // gives "&lt;" and not "<".
    i = semi;
  }
  return out;
}

// Expects the digits without their "#". A character that is not a hex digit, or a length other
// than 3, 6 or 8, returns false and leaves out as it was.
bool hexColor(std::string_view hex, ui::Color& out) {
  std::uint32_t v = 0;
  for (char d : hex) {
    int digit = d >= '0' && d <= '9'   ? d - '0'
                : d >= 'a' && d <= 'f' ? d - 'a' + 10
                : d >= 'A' && d <= 'F' ? d - 'A' + 10
                                       : -1;
    if (digit < 0) return false;
    // Longer strings wrap the unsigned value, which does not matter because their length is
    // refused below.
    v = v * 16 + std::uint32_t(digit);
  }
  if (hex.size() == 3) {
    const int r = int((v >> 8) & 0xF), g = int((v >> 4) & 0xF), b = int(v & 0xF);
    // Times 17 doubles a hex digit: F becomes 255 and 8 becomes 136, so "f80" gives 255, 136, 0.
    out = ui::Color(r * 17, g * 17, b * 17);
  } else if (hex.size() == 6) {
    out = ui::Color::argb(0xFF000000u | v);
  } else if (hex.size() == 8) {
    out = ui::Color::argb(v);  // #AARRGGBB, as the desktop toolkit reads it
  } else {
    return false;
  }
  return true;
}

// Ignores case and surrounding blanks. On false, out is untouched, so a caller can keep the colour
// it inherited.
bool parseColor(std::string_view value, ui::Color& out) {
  const std::string v = lower(trim(value));
  if (v.size() >= 2 && v[0] == '#') return hexColor(std::string_view(v).substr(1), out);
  static constexpr std::pair<std::string_view, std::uint32_t> kNamed[] = {
      {"black", 0x000000},  {"white", 0xFFFFFF},   {"red", 0xFF0000},     {"green", 0x008000},
      {"blue", 0x0000FF},   {"yellow", 0xFFFF00},  {"gray", 0x808080},    {"grey", 0x808080},
      {"orange", 0xFFA500}, {"purple", 0x800080},  {"navy", 0x000080},    {"maroon", 0x800000},
      {"olive", 0x808000},  {"teal", 0x008080},    {"silver", 0xC0C0C0},  {"aqua", 0x00FFFF},
      {"cyan", 0x00FFFF},   {"fuchsia", 0xFF00FF}, {"magenta", 0xFF00FF}, {"lime", 0x00FF00},
      {"pink", 0xFFC0CB},   {"brown", 0xA52A2A},   {"gold", 0xFFD700},    {"indigo", 0x4B0082}};
  for (const auto& [n, rgb] : kNamed) {
    if (n == v) {
      out = ui::Color::argb(0xFF000000u | rgb);
      return true;
    }
  }
  return false;
}

// A CSS font size against the base and the enclosing size; 0 when it is not one.
double cssSize(std::string_view value, double base, double current) {
  const std::string v = lower(trim(value));
  // Keywords scale the base size, whatever the enclosing size: with a base of 20, "large" gives
  // 22.5.
  static constexpr std::pair<std::string_view, double> kWords[] = {
      {"xx-small", 9.0 / 16}, {"x-small", 10.0 / 16}, {"small", 13.0 / 16}, {"medium", 1},
      {"large", 18.0 / 16},   {"x-large", 1.5},       {"xx-large", 2}};
  for (const auto& [n, f] : kWords)
    if (n == v) return base * f;
  // These two work from the enclosing size instead, so they compound when nested: 24 becomes 20
  // with "smaller" and 28.8 with "larger".
  if (v == "smaller") return current / 1.2;
  if (v == "larger") return current * 1.2;
  // Reads up to three whole digits. A fourth is left for the unit, which then matches nothing, so
  // "1000px" gives 0. A value that does not begin with a digit, such as a negative one, gives 0 as
  // well.
  std::size_t i = 0;
  double n = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9' && i < 3) n = n * 10 + (v[i++] - '0');
  if (i == 0) return 0;
  if (i < v.size() && v[i] == '.') {
    double f = 0.1;
    for (++i; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i, f /= 10) n += (v[i] - '0') * f;
  }
  const std::string_view unit = std::string_view(v).substr(i);
  if (unit == "px") return n;
  // A point is 4/3 of a pixel: "12pt" gives 16.
  if (unit == "pt") return n * 4 / 3;
  // Bare numbers and other units such as "em" or "%" end here, and applyStyle takes the 0 as no
  // change.
  return 0;
}

// <font size> 1 to 7 (or +n, -n from 3), as a share of the base size.
double fontTagSize(std::string_view value, double base) {
  const std::string_view v = trim(value);
  if (v.empty()) return 0;
  int n = 0;
  // A signed value counts from 3: "+2" gives 5, which is 1.5 times the base. The result can leave
  // the table, as "+7" gives 10 and "-7" gives -4, so the index is clamped below.
  if ((v[0] == '+' || v[0] == '-') && v.size() == 2 && v[1] >= '1' && v[1] <= '7')
    n = 3 + (v[0] == '+' ? 1 : -1) * (v[1] - '0');
  else if (v.size() == 1 && v[0] >= '1' && v[0] <= '7')
    n = v[0] - '0';
  else
    return 0;
  static constexpr double kShare[] = {10.0 / 16, 10.0 / 16, 13.0 / 16, 1, 18.0 / 16, 1.5, 2, 3};
  return base * kShare[std::clamp(n, 0, 7)];
}

// Changes s in place, on top of what it inherited. A colour, size or weight that is not understood
// leaves the present one standing.
void applyStyle(std::string_view style, Style& s, double base) {
  ui::forEachStyleDeclaration(style, [&s, base](const std::string& prop, const std::string& value) {
    if (prop == "color") {
      ui::Color c;
      if (parseColor(value, c)) s.hasColor = true, s.color = c;
    } else if (prop == "font-size") {
      // Passing s.px lets "smaller" and "larger" start from the size in force; a result of 0 means
      // the value was unusable.
      if (const double px = cssSize(value, base, s.px); px > 0) s.px = px;
    } else if (prop == "font-weight") {
      if (value == "bold" || value == "bolder")
        s.weight = ui::kWeightBold;
      else if (value == "normal" || value == "lighter")
        s.weight = ui::kWeightNormal;
      else if (value.size() == 3 && value[0] >= '1' && value[0] <= '9' && value.substr(1) == "00")
        s.weight = (value[0] - '0') * 100;
    } else if (prop == "font-style") {
      // Any other value turns italic off, so text inside an italic element can stand upright
      // again.
      s.italic = value == "italic" || value == "oblique";
    } else if (prop == "text-decoration") {
      // Underline and strike add to what is inherited; "none" clears both.
      if (value == "underline") s.underline = true;
      if (value == "line-through") s.strike = true;
      if (value == "none") s.underline = s.strike = false;
    }
  });
}

// One tag as written. Attribute names are in lower case and their values have references resolved.
// An empty name stands for a comment, which parse drops.
struct Tag {
  std::string name;
  bool closing = false;
  std::vector<std::pair<std::string, std::string>> attrs;
  // The first of several equal names wins, and null means the attribute is absent. The pointer
  // leads into attrs, so it is good just as long as the tag is.
  const std::string* attr(std::string_view n) const {
    for (const auto& [k, v] : attrs)
      if (k == n) return &v;
    return nullptr;
  }
};

// Reads the tag at `s[i]` ('<'); `i` ends past its '>'. False for what is not a tag (then the
// '<' is text).
bool readTag(std::string_view s, std::size_t& i, Tag& tag) {
  // j runs ahead while i keeps its place, so on false the caller can still take the "<" as text.
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == '/') tag.closing = true, ++j;
  const std::size_t nameStart = j;
  while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])))) ++j;
  if (j == nameStart) {
    // Without a name this is either a comment, swallowed up to its end mark or to the end of the
    // input, or plain text as in "a < b".
    if (s.substr(i, 4) == "<!--") {
      const std::size_t end = s.find("-->", i + 4);
      i = end == std::string_view::npos ? s.size() : end + 3;
      tag.name.clear();
      return true;
    }
    return false;
  }
  tag.name = lower(s.substr(nameStart, j - nameStart));
  while (j < s.size() && s[j] != '>') {
    // The slash counts as a separator, so "<br/>" reads as "br" without attributes.
    if (s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r' || s[j] == '/') {
      ++j;
      continue;
    }
    // Each pass has to move j or the loop would not end. Should the character here be "=", the
    // name is empty and the branch below steps over it; the nameless value is then dropped.
    const std::size_t a = j;
    while (j < s.size() && s[j] != '=' && s[j] != '>' && s[j] != ' ' && s[j] != '/') ++j;
    std::string name = lower(s.substr(a, j - a));
    std::string value;
    if (j < s.size() && s[j] == '=') {
      ++j;
      if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
        // A quoted value runs to the same quote mark, so it may hold blanks, ">" and the other
        // quote. If the mark never comes, the value takes the rest of the input.
        const char q = s[j++];
        const std::size_t end = s.find(q, j);
        const std::size_t stop = end == std::string_view::npos ? s.size() : end;
        value = unescape(s.substr(j, stop - j));
        j = stop == s.size() ? stop : stop + 1;
      } else {
        // A slash does not end an unquoted value, so an unquoted link target stays whole.
        const std::size_t v = j;
        while (j < s.size() && s[j] != '>' && s[j] != ' ') ++j;
        value = unescape(s.substr(v, j - v));
      }
    }
    if (!name.empty()) tag.attrs.emplace_back(std::move(name), std::move(value));
  }
  i = j < s.size() ? j + 1 : s.size();
  return true;
}

enum class Align { Left, Center, Right };

// Elements whose content is never text to show: skipped with it.
bool contentIsNeverText(std::string_view n) {
  static constexpr std::string_view kNames[] = {
      "script", "style", "head", "title", "template", "textarea", "noscript", "iframe",
      "object", "embed", "svg",  "math",  "select",   "noembed",  "noframes", "xmp"};
  return std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames);
}

// A stretch of text in one style. The style is a copy, because parse goes on changing its current
// one.
struct Piece {
  std::string text;  // empty: a line break
  Style style;
};

// Text that starts on a line of its own. A block with neither pieces nor marker yields no line and
// merely passes its margins on.
struct Block {
  Align align = Align::Left;
  double indent = 0;
  double marginTop = 0, marginBottom = 0;
  std::string marker;  // a list item's bullet or number
  Style markerStyle;
  std::vector<Piece> pieces;
};

// The text as blocks of styled pieces, whitespace collapsed.
std::vector<Block> parse(std::string_view html, double base) {
  // There is a current block from the start, so blocks.back() is valid throughout and text before
  // the first tag has a place to go.
  std::vector<Block> blocks(1);
  // Each entry holds the style from before its element opened, so closing an element restores the
  // outside in one step.
  std::vector<std::pair<std::string, Style>> stack;  // open inline and block elements
  Style style;
  style.px = base;
  struct List {
    bool ordered = false;
    int next = 1;
  };
  std::vector<List> lists;
  Align align = Align::Left;
  std::vector<std::pair<std::string, Align>> aligns;
  bool space = false;  // a collapsed space waits before the next word
  // Reuses the current block while it is empty, so "<div><p>" makes one block with the larger
  // margin. It reads align and lists as they stand, so callers must bring those up to date first.
  const auto newBlock = [&](double top) {
    Block& last = blocks.back();
    if (last.pieces.empty() && last.marker.empty()) {
      last.marginTop = std::max(last.marginTop, top);
    } else {
      blocks.emplace_back();
      blocks.back().marginTop = top;
    }
    blocks.back().align = align;
    blocks.back().indent = kListIndent * double(lists.size());
    space = false;
  };
  // Puts the margin both under the finished block and above the next. The layout takes the larger
  // of the two, not their sum, so a paragraph followed by another is 12 away and not 24.
  const auto endBlock = [&](double bottom) {
    Block& last = blocks.back();
    last.marginBottom = std::max(last.marginBottom, bottom);
    if (!last.pieces.empty() || !last.marker.empty()) newBlock(0);
    // What follows stands as the element's outside does (a list's end ends its indent).
    blocks.back().marginTop = std::max(blocks.back().marginTop, bottom);
    blocks.back().align = align;
    blocks.back().indent = kListIndent * double(lists.size());
  };
  std::size_t i = 0;
  std::string text;
  // A collapsed space keeps the style of the text it was written in (an underline ends with its
  // word, not under the blank after or before it).
  Style spaceStyle;
  // Turns the gathered source into a piece of the current style. In "<b>a</b> <i>b</i>" the blank
  // waits with the plain style between the elements, and becomes a plain piece of its own once "b"
  // arrives.
  const auto flushText = [&] {
    if (text.empty()) return;
    std::string collapsed;
    bool spaceHere = false;  // the waiting space was written in this text
    // References are resolved only now, after tags were found, so "&lt;" cannot open a tag. A
    // no-break space is not among the blanks tested below and survives.
    for (const char c : unescape(text)) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        // A blank before a block's first word is dropped, and one after a waiting blank adds
        // nothing.
        if (!space && (!blocks.back().pieces.empty() || !collapsed.empty()))
          space = spaceHere = true;
        continue;
      }
      if (space && spaceHere)
        collapsed += ' ';
      else if (space)
        blocks.back().pieces.push_back({" ", spaceStyle});
      space = spaceHere = false;
      collapsed += c;
    }
    if (!collapsed.empty()) blocks.back().pieces.push_back({std::move(collapsed), style});
    if (space && spaceHere) spaceStyle = style;
    text.clear();
  };
  while (i < html.size()) {
    if (html[i] != '<') {
      text += html[i++];
      continue;
    }
    Tag tag;
    std::size_t j = i;
    if (!readTag(html, j, tag)) {
      text += html[i++];
      continue;
    }
    i = j;
    // The gathered text belongs to the style before this tag, so it has to be stored before the
    // tag changes anything.
    flushText();
    const std::string& n = tag.name;
    if (n.empty()) continue;
    if (!tag.closing && contentIsNeverText(n)) {
      // Skipped whole, up to its own end tag.
      const std::string end = "</" + n;
      std::size_t k = i;
      while (k < html.size()) {
        k = html.find("</", k);
        if (k == std::string_view::npos) break;
        if (lower(html.substr(k, end.size())) == end) break;
        k += 2;
      }
      // Without an end tag the rest of the input is dropped.
      if (k == std::string_view::npos || k >= html.size()) {
        i = html.size();
      } else {
        const std::size_t close = html.find('>', k);
        i = close == std::string_view::npos ? html.size() : close + 1;
      }
      continue;
    }
    const bool block = n == "p" || n == "div" || n == "li" || n == "ul" || n == "ol";
    // Tested before closing tags, so "</br>" breaks the line too. A blank waiting before the break
    // is forgotten.
    if (n == "br") {
      blocks.back().pieces.push_back({"", style});
      space = false;
      continue;
    }
    if (tag.closing) {
      // Back to the style outside the element, closing what it left open.
      auto it =
          std::find_if(stack.rbegin(), stack.rend(), [&](const auto& e) { return e.first == n; });
      // An end tag whose element is not open changes nothing.
      if (it == stack.rend()) continue;
      // In "<b><i>x</b>y" this brings back the style from before the bold element and closes the
      // italic one with it, so "y" is plain and a later "</i>" finds nothing to close.
      style = it->second;
      // The base of the next reverse iterator is the matched entry itself, so it is erased along
      // with those opened after it.
      stack.erase(std::next(it).base(), stack.end());
      if (block) {
        if (auto a = std::find_if(aligns.rbegin(), aligns.rend(),
                                  [&](const auto& e) { return e.first == n; });
            a != aligns.rend()) {
          align = a->second;
          aligns.erase(std::next(a).base(), aligns.end());
        }
        // Must precede endBlock, which takes the indent of the following block from the number of
        // open lists.
        if ((n == "ul" || n == "ol") && !lists.empty()) lists.pop_back();
        endBlock(n == "li" || n == "div" ? 0 : kBlockMargin);
      }
      continue;
    }
    // Nesting beyond any real text's is hostile: such elements are left out, tags and all, so
    // closing a tag never searches a deep stack.
    if (stack.size() >= kMaxDepth) continue;
    // Saved before this tag's attributes touch the style, or closing it would not restore the
    // outside.
    stack.emplace_back(n, style);
    if (const std::string* st = tag.attr("style")) applyStyle(*st, style, base);
    if (n == "b") {
      style.weight = ui::kWeightBold;
    } else if (n == "i") {
      style.italic = true;
    } else if (n == "u") {
      style.underline = true;
    } else if (n == "s") {
      style.strike = true;
    } else if (n == "font") {
      ui::Color c;
      if (const std::string* col = tag.attr("color"); col && parseColor(*col, c))
        style.hasColor = true, style.color = c;
      if (const std::string* size = tag.attr("size"))
        if (const double px = fontTagSize(*size, base); px > 0) style.px = px;
    } else if (n == "a") {
      // An anchor without a target is neither underlined nor a link.
      if (const std::string* href = tag.attr("href")) {
        style.href = std::string(trim(*href));
        style.underline = true;
      }
    } else if (block) {
      aligns.emplace_back(n, align);
      // Without the attribute the outer alignment carries on; with one, an unknown value means
      // left.
      if (const std::string* a = tag.attr("align")) {
        const std::string v = lower(trim(*a));
        align = v == "center" ? Align::Center : v == "right" ? Align::Right : Align::Left;
      }
      if (n == "ul" || n == "ol") {
        // Only an outermost list stands apart from the text above it. The list is pushed
        // afterwards, so the deeper indent begins with its items.
        newBlock(lists.empty() ? kBlockMargin : 0);
        lists.push_back({n == "ol", 1});
      } else if (n == "li") {
        newBlock(0);
        // An item outside any list still starts a block, but gets no marker. Each ordered list
        // counts for itself, so an outer list goes on with its own number after a nested one ends.
        if (!lists.empty()) {
          List& l = lists.back();
          blocks.back().marker = l.ordered ? std::to_string(l.next++) + "." : kDisc;
          blocks.back().markerStyle = style;
          // A disc half the text's size reads as the bullet a list's text stands behind.
          if (!l.ordered) blocks.back().markerStyle.px = style.px * 0.5;
        }
      } else {
        newBlock(n == "p" ? kBlockMargin : 0);
      }
    }
  }
  // Stores the text after the last tag. Elements still open need no closing, as their styles are
  // already in the pieces.
  flushText();
  return blocks;
}

// Italic is left out on purpose: draw slants the upright font itself.
ui::Font fontOf(const Style& s) {
  return {s.px, s.weight};
}

// What a line is built of: a word (no break within), a space, or a line break.
struct Atom {
  std::string text;
  // Points into the parsed blocks, which must stay alive and unmoved while lines are built.
  const Style* style = nullptr;
  bool isSpace = false;
  bool glued = false;  // no break between it and the atom before
  // A line break is marked by -1; it is told from measured atoms by being negative.
  double w = 0;
};

}  // namespace

HtmlLayout HtmlLayout::build(std::string_view html, double width, double fontSize,
                             double lineSpacing, ui::TextMetrics& metrics) {
  HtmlLayout out;
  const std::vector<Block> blocks = parse(html, fontSize);
  Style baseStyle;
  baseStyle.px = fontSize;
  const ui::FontMetrics baseMetrics = metrics.fontMetrics(fontOf(baseStyle));
  double y = 0;
  double pendingMargin = 0;
  bool first = true;
  for (const Block& b : blocks) {
    // An empty block leaves just its larger margin, kept until a block with content comes.
    if (b.pieces.empty() && b.marker.empty()) {
      pendingMargin = std::max(pendingMargin, std::max(b.marginTop, b.marginBottom));
      continue;
    }
    // Margins go between blocks only: none is added above the first or below the last, so the
    // layout starts at 0 and its height ends with the last line.
    if (!first) y += std::max(pendingMargin, b.marginTop);
    first = false;
    // Deep list indents can use up the width; at least 1 is kept to fill lines against.
    const double avail = std::max(1.0, width - b.indent);
    // Atoms of the block; a piece without text is a line break.
    std::vector<Atom> atoms;
    bool lastWord = false;  // the atom before is a word that would glue to a following one
    for (const Piece& p : b.pieces) {
      if (p.text.empty()) {
        atoms.push_back({"", &p.style, false, false, -1});
        lastWord = false;
        continue;
      }
      const std::string_view t = p.text;
      std::size_t i = 0;
      while (i < t.size()) {
        if (t[i] == ' ') {
          atoms.push_back({" ", &p.style, true, false, 0});
          lastWord = false;
          ++i;
          continue;
        }
        // Cut to what is left, so an incomplete character at the end does not read past the piece.
        const std::size_t len =
            std::min(utf8Length(static_cast<unsigned char>(t[i])), t.size() - i);
        // Such a character becomes an atom of its own, with a break allowed before and after it.
        if (breaksAround(decodeAt(t, i, len))) {
          atoms.push_back({std::string(t.substr(i, len)), &p.style, false, false, 0});
          lastWord = false;
          i += len;
          continue;
        }
        std::size_t j = i;
        while (j < t.size() && t[j] != ' ') {
          const std::size_t l =
              std::min(utf8Length(static_cast<unsigned char>(t[j])), t.size() - j);
          if (breaksAround(decodeAt(t, j, l))) break;
          j += l;
        }
        // Two words meet without a blank only where one piece ends and the next begins. In
        // "<b>foo</b>bar" the atom "bar" is glued to "foo", so a line does not end between them
        // while the whole fits on one.
        atoms.push_back({std::string(t.substr(i, j - i)), &p.style, false, lastWord, 0});
        lastWord = true;
        i = j;
      }
    }
    for (Atom& a : atoms)
      if (a.w >= 0) a.w = metrics.textWidth(a.text, fontOf(*a.style));

    // Greedy lines.
    std::vector<std::vector<Atom>> lines(1);
    double x = 0;
    const auto lineWidth = [](const std::vector<Atom>& l) {
      double w = 0;
      for (const Atom& a : l) w += a.w;
      return w;
    };
    const auto trimEnd = [](std::vector<Atom>& l) {
      while (!l.empty() && l.back().isSpace) l.pop_back();
    };
    for (Atom& a : atoms) {
      std::vector<Atom>& line = lines.back();
      if (a.w < 0) {  // a line break
        trimEnd(line);
        if (line.empty()) line.push_back({"", a.style, true, false, 0});
        lines.emplace_back();
        x = 0;
        continue;
      }
      if (a.isSpace) {
        // Blanks never begin a line.
        if (line.empty()) continue;
        line.push_back(a);
        x += a.w;
        continue;
      }
      // The small tolerance keeps rounding in the summed widths from pushing down a word that fits
      // exactly.
      if (x + a.w > avail + 1e-9 && !line.empty()) {
        // The word and those glued before it go down, unless they began the line.
        std::size_t start = line.size();
        bool move = true;
        // Walks back to the first part of the word. With "aa", a blank and "bb" on the line and a
        // glued "cc" too wide for it, start goes from 3 to 2, so "bb" moves down with "cc". A
        // start of 0 means the word already began the line and there is nothing to move.
        if (a.glued) {
          while (start > 0 && line[start - 1].glued) --start;
          if (start > 0 && !line[start - 1].isSpace) --start;
          move = start > 0;
        }
        if (move) {
          std::vector<Atom> carried(line.begin() + std::ptrdiff_t(start), line.end());
          line.erase(line.begin() + std::ptrdiff_t(start), line.end());
          // Has to come before the push below: adding to lines may move its storage, after which
          // the reference line no longer holds.
          trimEnd(line);
          lines.push_back(std::move(carried));
          x = lineWidth(lines.back());
        }
        if ((!move || x + a.w > avail + 1e-9) && !lines.back().empty()) {
          // Glued words wider than the line between them break where the styles meet.
          lines.emplace_back();
          x = 0;
        }
      }
      if (x + a.w > avail + 1e-9 && lines.back().empty()) {
        // A word wider than the line (an address) breaks between characters, each measured
        // once: the cost stays linear in the word however long it is.
        const std::string_view t = a.text;
        const ui::Font font = fontOf(*a.style);
        // The keys are views into the atom's text, which outlives this map.
        std::unordered_map<std::string_view, double> charWidths;
        std::size_t i = 0;
        while (i < t.size()) {
          std::size_t j = i;
          double w = 0;
          while (j < t.size()) {
            const std::size_t l =
                std::min(utf8Length(static_cast<unsigned char>(t[j])), t.size() - j);
            const std::string_view ch = t.substr(j, l);
            auto cw = charWidths.find(ch);
            if (cw == charWidths.end())
              cw = charWidths.emplace(ch, metrics.textWidth(ch, font)).first;
            // Testing j > i lets one character through even if it is wider than the line, or the
            // loop would never advance. With 50 available and characters 20 wide, each line takes
            // two.
            if (w + cw->second > avail + 1e-9 && j > i) break;
            w += cw->second;
            j += l;
          }
          Atom part{std::string(t.substr(i, j - i)), a.style, false, false, w};
          i = j;
          lines.back().push_back(std::move(part));
          // The last part leaves its width in x, so the text after the long word continues on the
          // same line.
          x = w;
          if (i < t.size()) {
            lines.emplace_back();
            x = 0;
          }
        }
        continue;
      }
      lines.back().push_back(a);
      x += a.w;
    }
    trimEnd(lines.back());
    // A break at the end of a block ends its line without adding a blank one.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();

    bool firstLine = true;
    for (std::vector<Atom>& l : lines) {
      Line line;
      line.y = y;
      // The tallest ascent and deepest descent are taken separately, so words of different sizes
      // share one baseline.
      double ascent = 0, descent = 0;
      for (const Atom& a : l) {
        const ui::FontMetrics fm = metrics.fontMetrics(fontOf(*a.style));
        ascent = std::max(ascent, fm.ascent);
        descent = std::max(descent, fm.descent);
      }
      // A list item without text has a line with no atoms, which takes the height of the base
      // font.
      if (l.empty()) ascent = baseMetrics.ascent, descent = baseMetrics.descent;
      line.baseline = ascent;
      line.height = ascent + descent + lineSpacing;
      const double w = lineWidth(l);
      double lx = b.indent;
      if (b.align == Align::Center) lx += (avail - w) / 2;
      if (b.align == Align::Right) lx += avail - w;
      if (firstLine && !b.marker.empty()) {
        Run m;
        m.text = b.marker;
        m.font = fontOf(b.markerStyle);
        m.w = metrics.textWidth(m.text, m.font);
        // The marker hangs in the indent, its right edge 0.4 of its font size before the text
        // edge, whatever the alignment. A marker 8 wide at size 10 with indent 40 starts at 28.
        m.x = b.indent - m.w - m.font.px * 0.4;
        const ui::FontMetrics fm = metrics.fontMetrics(m.font);
        m.ascent = fm.ascent, m.descent = fm.descent;
        m.hasColor = b.markerStyle.hasColor, m.color = b.markerStyle.color;
        line.runs.push_back(std::move(m));
      }
      firstLine = false;
      // Null at first, so the first word cannot be joined to the marker's run.
      const Style* last = nullptr;  // the style of the run the next atom may extend
      for (const Atom& a : l) {
        if (a.text.empty()) continue;
        if (last && last->same(*a.style)) {
          // Words of one style are drawn as one run: the shaping sees the whole phrase.
          Run& r = line.runs.back();
          r.text += a.text;
          r.w += a.w;
          lx += a.w;
          continue;
        }
        Run r;
        r.text = a.text;
        r.font = fontOf(*a.style);
        r.italic = a.style->italic;
        r.underline = a.style->underline;
        r.strike = a.style->strike;
        r.hasColor = a.style->hasColor;
        r.color = a.style->color;
        r.href = a.style->href;
        r.x = lx;
        r.w = a.w;
        const ui::FontMetrics fm = metrics.fontMetrics(r.font);
        r.ascent = fm.ascent, r.descent = fm.descent;
        lx += a.w;
        line.runs.push_back(std::move(r));
        last = a.style;
      }
      y += line.height;
      out.lines_.push_back(std::move(line));
    }
    pendingMargin = b.marginBottom;
  }
  out.height_ = y;
  return out;
}

// Takes a point in the layout's own coordinates and returns an empty string where there is no
// link, as in the margins between blocks. Ranges include their start but not their end, so a point
// on a shared edge belongs to one line and one run.
std::string HtmlLayout::anchorAt(double x, double y) const {
  for (const Line& l : lines_) {
    if (y < l.y || y >= l.y + l.height) continue;
    for (const Run& r : l.runs)
      if (!r.href.empty() && x >= r.x && x < r.x + r.w) return r.href;
    return {};
  }
  return {};
}

void HtmlLayout::draw(ui::Painter& p, ui::Color color) const {
  for (const Line& l : lines_) {
    const double base = l.y + l.baseline;
    for (const Run& r : l.runs) {
      // The text's own colour goes first, then the link colour, then the caller's.
      const ui::Color ink = r.hasColor ? r.color : !r.href.empty() ? kLinkColor : color;
      // Measured from the baseline, with one font size of extra width: r.w is a sum of separately
      // measured words, and the phrase drawn as a whole may come out wider.
      const ui::Rect box{0, -r.ascent, r.w + r.font.px, r.ascent + r.descent};
      p.save();
      // Moving the origin to the baseline first makes the shear turn about it, so slanted letters
      // keep their place on the line.
      p.translate(r.x, base);
      if (r.italic) p.shear(-kItalicShear, 0);
      p.drawText(box, ui::kAlignLeft | ui::kAlignTop | ui::kTextSingleLine, r.text, r.font, ink);
      p.restore();
      // The lines stay level under and through a slanted run.
      const double t = std::max(r.font.px / 16, 0.5);
      if (r.underline) p.fillRect({r.x, base + r.descent * 0.35, r.w, t}, ink);
      if (r.strike) p.fillRect({r.x, base - r.ascent * 0.3 - t / 2, r.w, t}, ink);
    }
  }
}

// Keeps the most recently used layout in front and drops from the back. The returned reference
// holds while its entry stays cached, so a later call that has to build a layout may end it.
const HtmlLayout& HtmlLayoutCache::get(std::string_view html, double width, double fontSize,
                                       double lineSpacing, ui::TextMetrics& metrics) {
  std::string key;
  key.reserve(html.size() + 3 * sizeof(double));
  // The numbers go in as raw bytes of fixed length ahead of the HTML, so two different requests
  // cannot run together into the same key.
  for (double v : {width, fontSize, lineSpacing}) {
    char raw[sizeof v];
    std::memcpy(raw, &v, sizeof v);
    key.append(raw, sizeof raw);
  }
  key.append(html);
  if (auto it = byKey_.find(key); it != byKey_.end()) {
    // Splicing moves the entry without copying it, so the iterators held in byKey_ stay valid.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->layout;
  }
  if (order_.size() >= capacity_ && !order_.empty()) {
    // The map entry goes first, because its key is read from the list entry removed next. The
    // check for an empty list means that even a capacity of 0 keeps the newest layout.
    byKey_.erase(order_.back().key);
    order_.pop_back();
  }
  // The key is copied here because the map takes it over on the next line.
  order_.push_front({key, HtmlLayout::build(html, width, fontSize, lineSpacing, metrics)});
  byKey_.emplace(std::move(key), order_.begin());
  // Counts layouts built, not requests answered from the cache.
  ++layouts_;
  return order_.front().layout;
}

}  // namespace art

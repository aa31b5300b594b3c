/*
 * Turns loose markup into a small fixed set of tags in one forward pass. A Reader keeps a cursor
 * into the input and appends to an output string: plain characters go out escaped, while each '<'
 * is either read as a whole tag, skipped or written as text. A tag's name and decoded attributes
 * are parsed first, and its replacement is then written afresh from tables and checks, so no part
 * of a tag is copied over unexamined. Style attributes pass through the shared declaration
 * splitter and links through the shared address test, so both have one definition for other
 * callers too.
 */
#include "ui/simple_html.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace ui {

namespace {

// These tests compare ASCII ranges instead of calling the C library, so they ignore the locale and
// accept negative char values, such as UTF-8 bytes where char is signed.
bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
// Only ASCII letters change, so the bytes of a UTF-8 character pass through intact.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}
// Only `s` is lowercased, so `prefix` must already be lower case or it can never match.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != prefix[i]) return false;
  return true;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  // Zero, surrogates and values past the Unicode range have no valid encoding here, so they become
  // the replacement character U+FFFD.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: 0x20AC gives 0xE0|0x2, 0x80|0x02 and 0x80|0x2C, that is
    // E2 82 AC.
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// The length of a well-formed character reference at the start of `s` ("&amp;", "&#38;",
// "&#x26;"), 0 when there is none.
std::size_t referenceLength(std::string_view s) {
  if (s.size() < 3 || s[0] != '&') return 0;
  std::size_t i = 1;
  if (s[i] == '#') {
    ++i;
    const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    // At most seven digits are taken, which keeps the value decodeReferences computes within 32
    // bits (0xFFFFFFF at most). An eighth digit stands where the ';' must be, so the whole is then
    // no reference.
    const std::size_t start = i;
    while (i < s.size() && i - start < 7 && (hex ? isHex(s[i]) : isDigit(s[i]))) ++i;
    // "&#;" and "&#x;" have no digits.
    if (i == start) return 0;
  } else {
    if (!isAlpha(s[i])) return 0;
    while (i < s.size() && i < 33 && (isAlpha(s[i]) || isDigit(s[i]))) ++i;
  }
  // The length includes the '&' and the ';': "&#x26;" stops with i at 5 and returns 6. Without the
  // semicolon it is not a reference.
  return i < s.size() && s[i] == ';' ? i + 1 : 0;
}

// Attribute values as a reader sees them: the common references decoded.
std::string decodeReferences(std::string_view s) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"amp", '&'},   {"lt", '<'},   {"gt", '>'},       {"quot", '"'}, {"apos", '\''},
      {"colon", ':'}, {"tab", '\t'}, {"newline", '\n'}, {"sol", '/'},  {"period", '.'}};
  std::string out;
  // One pass, with decoded output never read again: "&amp;lt;" yields the text "&lt;", not "<".
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = referenceLength(s.substr(i));
    if (n == 0) {
      out.push_back(s[i++]);
      continue;
    }
    // Drops the '&' and the ';'. referenceLength has already checked the digits, so the loop below
    // needs no test of its own.
    const std::string_view body = s.substr(i + 1, n - 2);
    if (body[0] == '#') {
      const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
      std::uint32_t cp = 0;
      for (char c : body.substr(hex ? 2 : 1)) {
        const std::uint32_t d =
            isDigit(c) ? std::uint32_t(c - '0') : std::uint32_t(lower(c) - 'a' + 10);
        cp = cp * (hex ? 16 : 10) + d;
      }
      appendUtf8(out, cp);
    } else {
      // Names match in any case. One that is not in the table stays as written.
      const std::string name = lowered(body);
      auto it = std::find_if(std::begin(kNamed), std::end(kNamed),
                             [&](const auto& e) { return e.first == name; });
      if (it != std::end(kNamed))
        out.push_back(it->second);
      else
        out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

// Escaping the double quote as well makes the result fit inside the quoted values writeAttribute
// produces.
void appendEscaped(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
}

// Accepts '#' with 3, 6 or 8 hex digits, or a word of 1 to 20 letters that is not looked up in a
// list of colours. Forms with brackets, such as "rgb(1,2,3)", fail because of their punctuation.
bool validColor(std::string_view v) {
  if (v.size() >= 2 && v[0] == '#') {
    const std::string_view hex = v.substr(1);
    return (hex.size() == 3 || hex.size() == 6 || hex.size() == 8) &&
           std::all_of(hex.begin(), hex.end(), isHex);
  }
  return !v.empty() && v.size() <= 20 && std::all_of(v.begin(), v.end(), isAlpha);
}

// Expects a trimmed, lower-case value. "12.5px" passes; "100px" fails because two digits are
// consumed and "0px" is left as the unit; "12.px" and a bare "12" fail too.
bool validFontSize(std::string_view v) {
  static constexpr std::string_view kWords[] = {"xx-small", "x-small", "small",
                                                "medium",   "large",   "x-large",
                                                "xx-large", "smaller", "larger"};
  if (std::find(std::begin(kWords), std::end(kWords), v) != std::end(kWords)) return true;
  // A size of up to two digits in px or pt: no row as tall as a screen from one word.
  std::size_t i = 0;
  while (i < v.size() && i < 2 && isDigit(v[i])) ++i;
  if (i == 0) return false;
  if (i < v.size() && v[i] == '.') {
    ++i;
    const std::size_t start = i;
    while (i < v.size() && isDigit(v[i])) ++i;
    if (i == start) return false;
  }
  const std::string_view unit = v.substr(i);
  return unit == "px" || unit == "pt";
}

// `v` must equal a word exactly, so a value holding two allowed words is refused.
bool oneOf(std::string_view v, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), v) != words.end();
}

// The declarations of a style attribute that only format text.
std::string simpleStyle(std::string_view style) {
  std::string out;
  // Property and value arrive trimmed and lowercased, which is why the comparisons use lower-case
  // words only. A declaration is kept or dropped whole: "color: red; position: fixed" comes out as
  // "color: red".
  forEachStyleDeclaration(style, [&out](const std::string& prop, const std::string& value) {
    bool keep = false;
    if (prop == "color")
      keep = validColor(value);
    else if (prop == "font-size")
      keep = validFontSize(value);
    else if (prop == "font-weight")
      keep = oneOf(value, {"bold", "normal", "bolder", "lighter"}) ||
             (value.size() == 3 && value[0] >= '1' && value[0] <= '9' && value.substr(1) == "00");
    else if (prop == "font-style")
      keep = oneOf(value, {"italic", "normal", "oblique"});
    else if (prop == "text-decoration")
      keep = oneOf(value, {"underline", "line-through", "overline", "none"});
    if (!keep) return;
    if (!out.empty()) out += "; ";
    out += prop + ": " + value;
  });
  return out;
}

// A decoded value may contain quotes or angle brackets, so it must be escaped again when written.
struct Attribute {
  std::string name;   // lower case
  std::string value;  // references decoded
};

// Elements whose content is never shown as text: dropped with everything inside.
bool dropsContent(std::string_view name) {
  return oneOf(name, {"script", "style", "head", "title", "template", "textarea", "noscript",
                      "iframe", "object", "embed", "svg", "math", "select", "noembed", "noframes",
                      "xmp", "plaintext"});
}

// The element written in place of `name`, "" when only its text is kept.
std::string_view kept(std::string_view name) {
  // Headings become paragraphs and synonyms share one tag. The same lookup serves start and end
  // tags, so "<strong>x</strong>" becomes "<b>x</b>". The returned views point at literals and
  // stay valid after `name` is gone.
  static constexpr std::pair<std::string_view, std::string_view> kMap[] = {
      {"b", "b"},       {"strong", "b"},  {"i", "i"},      {"em", "i"},  {"u", "u"},
      {"ins", "u"},     {"s", "s"},       {"strike", "s"}, {"del", "s"}, {"br", "br"},
      {"p", "p"},       {"div", "div"},   {"ul", "ul"},    {"ol", "ol"}, {"li", "li"},
      {"font", "font"}, {"span", "span"}, {"a", "a"},      {"h1", "p"},  {"h2", "p"},
      {"h3", "p"},      {"h4", "p"},      {"h5", "p"},     {"h6", "p"},  {"center", "div"}};
  for (const auto& [from, to] : kMap)
    if (from == name) return to;
  return {};
}

void writeAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendEscaped(out, value);
  out += '"';
}

// `tag` is the name to write; `source` is the name that was read, needed only to tell <center>
// from <div>. An attribute that fails its check is left out but the tag is still written, since
// markup() writes the end tag without knowing what happened here.
void writeStartTag(std::string& out, std::string_view source, std::string_view tag,
                   const std::vector<Attribute>& attrs) {
  auto attr = [&attrs](std::string_view n) -> const std::string* {
    for (const Attribute& a : attrs)
      if (a.name == n) return &a.value;
    return nullptr;
  };
  out += '<';
  out += tag;
  if (tag == "a") {
    // isWebLink ignores surrounding white space in its verdict, so the value is trimmed again
    // before it is written.
    if (const std::string* href = attr("href"); href && isWebLink(*href))
      writeAttribute(out, "href", trimmed(*href));
  } else if (tag == "font") {
    if (const std::string* c = attr("color"); c && validColor(lowered(trimmed(*c))))
      writeAttribute(out, "color", lowered(trimmed(*c)));
    if (const std::string* s = attr("size")) {
      const std::string_view v = trimmed(*s);
      // Sets the sign aside only for the check. "+3" is tested as "3" and written as "+3"; "+"
      // alone and "10" are refused.
      const std::string_view digits = !v.empty() && (v[0] == '+' || v[0] == '-') ? v.substr(1) : v;
      if (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '7')
        writeAttribute(out, "size", v);
    }
  }
  if (tag == "p" || tag == "div") {
    // <center> is a centred <div>.
    const std::string* a = attr("align");
    // An explicit align wins over the centring implied by <center>, even when its value is then
    // refused.
    const std::string v = a ? lowered(trimmed(*a)) : (source == "center" ? "center" : "");
    if (oneOf(v, {"left", "center", "right"})) writeAttribute(out, "align", v);
  }
  if (tag != "a" && tag != "br") {
    if (const std::string* style = attr("style")) {
      const std::string s = simpleStyle(*style);
      if (!s.empty()) writeAttribute(out, "style", s);
    }
  }
  out += '>';
}

// Holds a view of the input, which must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  std::string run() {
    // Both branches move pos_ forward by at least one character, which is what ends the loop.
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '<')
        markup();
      else
        text(c);
    }
    // The output is moved out, so a reader is good for one run.
    return std::move(out_);
  }

 private:
  void text(char c) {
    // Unsigned, because bytes of UTF-8 characters would be negative in a signed char and be
    // dropped as control characters below.
    const auto u = static_cast<unsigned char>(c);
    if (c == '&') {
      // A well-formed reference is copied as it stands, so "&amp;" is not escaped twice. The '&'
      // in "AT&T" starts none and becomes "&amp;".
      const std::size_t n = referenceLength(in_.substr(pos_));
      if (n) {
        out_.append(in_.substr(pos_, n));
        pos_ += n;
        return;
      }
      out_ += "&amp;";
    } else if (c == '>') {
      out_ += "&gt;";
    } else if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      // Control characters show as boxes or worse.
    } else {
      out_.push_back(c);
    }
    ++pos_;
  }

  // Searches from pos_; when `end` is missing, the rest of the input is skipped.
  void skipPast(std::string_view end) {
    const std::size_t at = in_.find(end, pos_);
    pos_ = at == std::string_view::npos ? in_.size() : at + end.size();
  }

  // Stops at the first character that is not a letter or digit; what follows is read as
  // attributes.
  std::string name() {
    const std::size_t start = pos_;
    while (pos_ < in_.size() && (isAlpha(in_[pos_]) || isDigit(in_[pos_]))) ++pos_;
    return lowered(in_.substr(start, pos_ - start));
  }

  // Attributes up to and past the tag's '>'; whether it closed itself ("/>"). `ended` tells
  // whether the tag had its '>' before the text ran out.
  bool attributes(std::vector<Attribute>& attrs, bool& ended) {
    bool selfClosing = false;
    ended = false;
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '>') {
        ++pos_;
        ended = true;
        return selfClosing;
      }
      if (isSpace(c) || c == '/') {
        // Only a '/' directly before the '>' counts: a space or another attribute after it resets
        // the flag.
        selfClosing = c == '/';
        ++pos_;
        continue;
      }
      selfClosing = false;
      const std::size_t start = pos_;
      while (pos_ < in_.size() && !isSpace(in_[pos_]) && in_[pos_] != '/' && in_[pos_] != '>' &&
             in_[pos_] != '=')
        ++pos_;
      // The name loop stops at once on '=', so without this step pos_ would never move on.
      if (pos_ == start) {  // a stray '='
        ++pos_;
        continue;
      }
      Attribute a{lowered(in_.substr(start, pos_ - start)), {}};
      // Looks over spaces for the '=', so `align = "left"` is one attribute; a name with no '='
      // keeps an empty value.
      std::size_t look = pos_;
      while (look < in_.size() && isSpace(in_[look])) ++look;
      if (look < in_.size() && in_[look] == '=') {
        pos_ = look + 1;
        while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
        std::string_view raw;
        if (pos_ < in_.size() && (in_[pos_] == '"' || in_[pos_] == '\'')) {
          const char q = in_[pos_++];
          // A '>' inside quotes belongs to the value. With no closing quote the value takes the
          // rest of the input, `ended` stays false and markup() drops the tag.
          const std::size_t end = in_.find(q, pos_);
          const std::size_t stop = end == std::string_view::npos ? in_.size() : end;
          raw = in_.substr(pos_, stop - pos_);
          pos_ = end == std::string_view::npos ? in_.size() : end + 1;
        } else {
          // An unquoted value may contain '/': in "<a href=x/>" the value is "x/" and the tag does
          // not close itself.
          const std::size_t vs = pos_;
          while (pos_ < in_.size() && !isSpace(in_[pos_]) && in_[pos_] != '>') ++pos_;
          raw = in_.substr(vs, pos_ - vs);
        }
        a.value = decodeReferences(raw);
      }
      // The first of several attributes with the same name wins; later ones are parsed and
      // discarded.
      if (std::none_of(attrs.begin(), attrs.end(),
                       [&](const Attribute& b) { return b.name == a.name; }))
        attrs.push_back(std::move(a));
    }
    return selfClosing;
  }

  void markup() {
    const std::string_view rest = in_.substr(pos_);
    if (rest.starts_with("<!--")) {
      pos_ += 4;
      skipPast("-->");
      return;
    }
    if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) {
      skipPast(">");
      return;
    }
    // A '<' opens a tag only when a letter follows it or its '/'. Otherwise, as in "a < b" or
    // "<3", it is text and is written escaped.
    const bool closing = rest.size() >= 3 && rest[1] == '/' && isAlpha(rest[2]);
    if (!closing && !(rest.size() >= 2 && isAlpha(rest[1]))) {
      out_ += "&lt;";
      ++pos_;
      return;
    }
    pos_ += closing ? 2 : 1;
    const std::string n = name();
    std::vector<Attribute> attrs;
    bool ended = false;
    const bool selfClosing = attributes(attrs, ended);
    if (!ended) return;  // a tag cut off by the end of the text is no tag
    const std::string_view tag = kept(n);
    if (closing) {
      // <br> has no content, so "</br>" writes nothing.
      if (!tag.empty() && tag != "br") out_ += "</" + std::string(tag) + ">";
      return;
    }
    // Comes after the end tag case, so a stray "</script>" simply vanishes instead of starting a
    // skip. A self-closed element has no content to pass over.
    if (dropsContent(n)) {
      if (!selfClosing) skipToEndOf(n);
      return;
    }
    if (tag.empty()) return;
    writeStartTag(out_, n, tag, attrs);
  }

  // Past the end tag of `n` (any case), or to the end of the input.
  void skipToEndOf(const std::string& n) {
    // `n` comes from name() and is lower case, as startsWithNoCase requires.
    const std::string end = "</" + n;
    while (pos_ < in_.size()) {
      const std::size_t at = in_.find("</", pos_);
      if (at == std::string_view::npos) break;
      // Moves past this "</" first, so the search goes on if it belongs to another tag.
      pos_ = at + 2;
      if (startsWithNoCase(in_.substr(at), end)) {
        // The name must end here: "</scripts>" does not close <script>, while "</script >" does.
        const std::size_t after = at + end.size();
        if (after >= in_.size() || !(isAlpha(in_[after]) || isDigit(in_[after]))) {
          skipPast(">");
          return;
        }
      }
    }
    // Without an end tag, everything after the start tag is dropped.
    pos_ = in_.size();
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::string out_;
};

}  // namespace

// For example, "<H1>Hi<script>x</script></H1>" gives "<p>Hi</p>".
std::string simpleHtml(std::string_view html) {
  return Reader(html).run();
}

// "color: RED; x; Font-Size:12px" calls `f` with ("color", "red") and ("font-size", "12px"). The
// strings are temporaries that live only for the call, so `f` must copy what it keeps.
void forEachStyleDeclaration(
    std::string_view style,
    const std::function<void(const std::string& prop, const std::string& value)>& f) {
  while (!style.empty()) {
    const std::size_t semi = style.find(';');
    const std::string_view decl = style.substr(0, semi);
    // Shortened before the colon test, so `continue` cannot repeat the same declaration.
    style = semi == std::string_view::npos ? std::string_view{} : style.substr(semi + 1);
    // Splits at the first colon; later ones stay in the value.
    const std::size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    f(lowered(trimmed(decl.substr(0, colon))), lowered(trimmed(decl.substr(colon + 1))));
  }
}

// Judges the address without its surrounding white space; a caller that uses it must trim it
// likewise.
bool isWebLink(std::string_view url) {
  url = trimmed(url);
  const std::size_t rest = startsWithNoCase(url, "https://")  ? 8
                           : startsWithNoCase(url, "http://") ? 7
                                                              : 0;
  if (rest == 0 || url.size() == rest || url.size() > 2048) return false;
  // White space and control characters inside the address refuse it; bytes of 0x80 and above pass.
  return std::none_of(url.begin(), url.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

}  // namespace ui

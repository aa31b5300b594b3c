// The XML writer on any texts: the reply and the news document always parse, and every text
// reads back as written, except that what XML cannot carry (bytes that are not UTF-8, most
// controls, U+FFFE and U+FFFF) reads as U+FFFD.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "http/xml.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// What a text should read back as, decoded here without the writer's own helpers.
std::string expected(const std::string& s) {
  // U+FFFD as its three UTF-8 bytes.
  const std::string kReplacement = "\xEF\xBF\xBD";
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
    // such as 0x80 matches no pattern and gets 0, which is refused below.
    std::size_t len = b < 0x80         ? 1
                      : (b >> 5) == 6  ? 2
                      : (b >> 4) == 14 ? 3
                      : (b >> 3) == 30 ? 4
                                       : 0;
    std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // Checked before the loop reads on, so a sequence cut off by the end of the text is refused
    // without reading past it.
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Smallest code point each length may carry, indexed by length. The overlong pair C0 80
    // decodes to 0, below 0x80, and is refused; surrogates and values over U+10FFFF fail as well.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= least[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!ok) {
      out += kReplacement;
      // Only one byte is skipped after a fault, so E3 81 at the end of a text reads back as two
      // replacement characters.
      ++i;
      continue;
    }
    bool carried = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                   (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
    // A well-formed character XML cannot carry gives one replacement for its whole sequence:
    // U+FFFE is three bytes but a single U+FFFD.
    out += carried ? s.substr(i, len) : kReplacement;
    i += len;
  }
  return out;
}

std::string textOf(pugi::xml_node n) {
  return n.text().as_string();
}

// The input cut into texts, each a length byte and that many bytes (fewer at the end).
class Texts {
 public:
  Texts(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  // Takes one byte and gives 0 to most inclusive; exhausted input gives 0, so the counts built
  // from it end cleanly.
  int small(int most) { return empty() ? 0 : *p_++ % (most + 1); }
  std::string next() {
    std::size_t n = empty() ? 0 : *p_++;
    // A length byte of 200 with 5 bytes left gives a text of 5, so next() never reads past end_.
    n = std::min<std::size_t>(n, std::size_t(end_ - p_));
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Texts in(data, size);
  maze::service::Reply r;
  r.ok = in.small(1) == 1;
  r.errorMsg = in.next();
  const int fields = in.small(3);
  for (int i = 0; i < fields; ++i)
    r.data.push_back({std::string("f").append(std::to_string(i)), in.next()});
  r.rowName = "row";
  const int rows = in.small(3);
  for (int i = 0; i < rows; ++i)
    r.rows.push_back({{"name", in.next()}, {"num", std::to_string(i)}});
  r.top = {{"badge", in.next()}};
  std::vector<maze::store::NewsItem> news;
  // Every round uses up at least one length byte, so the loop ends even without the limit of four
  // items.
  while (!in.empty() && news.size() < 4) {
    std::string date = in.next();
    news.push_back({0, "maze", date, in.next()});
  }

  // pugixml drops texts made of blanks alone unless told to keep them. Its default also turns a
  // raw CR into LF, so a CR reads back only if the writer escapes it.
  constexpr unsigned kParse = pugi::parse_default | pugi::parse_ws_pcdata;
  pugi::xml_document doc;
  const std::string reply = maze::http::renderReply(r);
  check(bool(doc.load_buffer(reply.data(), reply.size(), kParse, pugi::encoding_utf8)));
  pugi::xml_node root = doc.document_element();
  check(textOf(root.child("result")) == (r.ok ? "true" : "false"));
  check(textOf(root.child("error_msg")) == expected(r.errorMsg));
  pugi::xml_node d = root.child("data");
  for (const auto& f : r.data) check(textOf(d.child(f.name.c_str())) == expected(f.value));
  pugi::xml_node row = d.child("row");
  for (const auto& fieldsOfRow : r.rows) {
    check(bool(row) && textOf(row.child("name")) == expected(fieldsOfRow[0].value));
    row = row.next_sibling("row");
  }
  // No row may follow the last one written.
  check(!row);
  check(textOf(root.child("badge")) == expected(r.top[0].value));

  const std::string document = maze::http::renderNews(news);
  // Loading again destroys the reply's tree, so the nodes taken from it above must not be used
  // from here on.
  check(bool(doc.load_buffer(document.data(), document.size(), kParse, pugi::encoding_utf8)));
  pugi::xml_node info = doc.document_element().child("info");
  // The news vector is walked backwards because the document lists its last item first.
  for (auto it = news.rbegin(); it != news.rend(); ++it) {  // newest first
    check(bool(info) && textOf(info.child("comment")) == expected(it->comment) &&
          textOf(info.child("date")) == expected(it->date));
    info = info.next_sibling("info");
  }
  check(!info);
  return 0;
}

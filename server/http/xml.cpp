/*
 * Builds the XML documents for service replies and news as plain strings. renderReply and
 * renderNews write the tags and pass each value through element, which leaves the text to
 * appendEscaped. Calls share no state: each fills a local string and returns it.
 */
#include "http/xml.h"

#include "service/text.h"

namespace maze::http {
namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// `name` goes out unescaped in both tags, so callers must pass a valid XML name.
void element(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out += name;
  out += '>';
  appendEscaped(out, text);
  out += "</";
  out += name;
  out += '>';
}

}  // namespace

void appendEscaped(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    std::uint32_t cp;
    int len = service::utf8Sequence(p, end, cp);
    // Skipping one byte, not the whole bad sequence, lets decoding pick up at the next valid
    // character: the byte FF followed by A gives U+FFFD and then A.
    if (len == 0) {
      out += kReplacement;
      ++p;
      continue;
    }
    bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                   (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
    if (!allowed) {
      out += kReplacement;
    } else if (cp == '&') {
      out += "&amp;";
    } else if (cp == '<') {
      out += "&lt;";
    } else if (cp == '>') {
      out += "&gt;";
    } else if (cp == '"') {
      out += "&quot;";
    } else if (cp == '\'') {
      out += "&apos;";
    } else if (cp == '\r') {
      out += "&#13;";  // kept through parsing, which would turn a raw CR into LF
    } else {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
    }
    p += len;
  }
}

std::string renderReply(const service::Reply& r) {
  // A ready-made body goes out as is, and the other fields of the reply are ignored.
  if (r.body) return *r.body;
  std::string out;
  // Only a size guess to spare reallocations; longer output still fits.
  out.reserve(256 + r.rows.size() * 128);
  out += kDecl;
  out += "<response>";
  element(out, "result", r.ok ? "true" : "false");
  element(out, "error_msg", r.errorMsg);
  auto writeRows = [&](const std::vector<std::vector<service::Field>>& rows) {
    for (const auto& row : rows) {
      out += '<';
      out += r.rowName;
      out += '>';
      for (const auto& f : row) element(out, f.name, f.value);
      out += "</";
      out += r.rowName;
      out += '>';
    }
  };
  if (r.data.empty() && r.rows.empty()) {
    out += "<data/>";
  } else {
    out += "<data>";
    for (const auto& f : r.data) element(out, f.name, f.value);
    writeRows(r.rows);
    out += "</data>";
  }
  // These become siblings of the data element, not children of it.
  for (const auto& f : r.top) element(out, f.name, f.value);
  out += "</response>\n";
  return out;
}

std::string renderNews(const std::vector<store::NewsItem>& items) {
  std::string out;
  out += kDecl;
  out += "<information>";
  // Newest first, as a news list is read.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    out += "<info>";
    element(out, "comment", it->comment);
    element(out, "date", it->date);
    out += "</info>";
  }
  out += "</information>\n";
  return out;
}

}  // namespace maze::http

/*
 * Parses the XML envelope of a server reply into plain strings and offers the number readers used
 * on them. The parsed reply owns copies of its texts, so nothing refers to the XML document once
 * parsing ends. Limits on the body, each text and the number of elements are checked along the
 * way, and exceeding one discards the whole reply.
 */
#include "net/reply.h"

#include <charconv>
#include <limits>
#include <pugixml.hpp>

#include "net/xml_read.h"
#include "platform/http.h"

namespace net {
namespace {

bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// Narrows the view without copying, so the result lives only as long as the caller's text.
std::string_view trimXmlSpace(std::string_view text) {
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The first field of that name wins, and a missing one cannot be told from an empty one.
std::string ReplyElement::field(std::string_view fieldName) const {
  for (const ReplyField& f : fields) {
    if (f.name == fieldName) return f.text;
  }
  return {};
}

// The comparison is exact: "True" or an empty result counts as neither.
ReplyResult ServerReply::outcome() const {
  if (result == "true") return ReplyResult::success;
  if (result == "false") return ReplyResult::refusal;
  return ReplyResult::neither;
}

std::string ServerReply::dataField(std::string_view name) const {
  for (const ReplyElement& e : data) {
    if (e.name == name) return e.text;
  }
  return {};
}

std::optional<ServerReply> parseServerReply(std::string_view body) {
  if (body.size() > platform::kMaxReplyBytes) return std::nullopt;
  pugi::xml_document doc;
  if (!xml::loadDocument(doc, body)) return std::nullopt;
  const pugi::xml_node root = doc.document_element();

  ServerReply reply;
  reply.result = xml::elementText(root.child("result"));
  reply.error_msg = xml::elementText(root.child("error_msg"));
  reply.badge = xml::elementText(root.child("badge"));
  reply.permission = xml::elementText(root.child("permission"));
  for (const std::string* t : {&reply.result, &reply.error_msg, &reply.badge, &reply.permission})
    if (t->size() > kMaxTextBytes) return std::nullopt;
  // Without a <data> element pugixml yields an empty range, so the reply simply has no rows.
  for (pugi::xml_node child : root.child("data").children()) {
    // Skips text and comments between elements, which would otherwise count towards the limit.
    if (child.type() != pugi::node_element) continue;
    if (reply.data.size() == kMaxDataChildren) return std::nullopt;
    ReplyElement element;
    element.name = child.name();
    element.text = xml::elementText(child);
    if (element.text.size() > kMaxTextBytes) return std::nullopt;
    for (pugi::xml_node f : child.children()) {
      if (f.type() != pugi::node_element) continue;
      if (element.fields.size() == kMaxRowFields) return std::nullopt;
      ReplyField field{f.name(), xml::elementText(f)};
      if (field.text.size() > kMaxTextBytes) return std::nullopt;
      element.fields.push_back(std::move(field));
    }
    reply.data.push_back(std::move(element));
  }
  return reply;
}

// Accepts only a whole number that fits an int: "-5" gives -5, while "12a", " 7" and overflowing
// text give nullopt.
std::optional<int> parseDecimal(std::string_view text) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Reads as far as the digits go: "12abc" gives 12, "abc" gives 0.
std::int64_t leadingInteger(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Checked before multiplying, so the sum cannot overflow. After 922337203685477580 a digit 7
    // still fits, while an 8 makes the result 0.
    if (value > (kMax - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace net

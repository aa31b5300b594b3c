#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The service's reply envelope: one root element (its name is not examined) with `result`,
// `error_msg`, `data` and, in some replies, `badge` or `permission` beside `data`.
namespace net {

struct ReplyField {
  std::string name;
  std::string text;
};

// One child element of <data>: a named field (`user_id`, `pass`, ...) read by its text, or a
// row (friend, ranking) whose own child elements are its fields. Element names of rows are not
// examined.
struct ReplyElement {
  std::string name;
  std::string text;                // text content, trimmed
  std::vector<ReplyField> fields;  // child elements in order, texts trimmed

  // Text of the first field of that name; empty when there is none.
  std::string field(std::string_view fieldName) const;
};

enum class ReplyResult {
  success,  // `result` reads exactly "true"
  refusal,  // exactly "false"
  neither,  // missing, empty or any other text: neither step runs
};

// Every text is the element's text content with leading and trailing XML white space dropped; a
// missing element reads as the empty text.
struct ServerReply {
  std::string result;
  std::string error_msg;
  std::vector<ReplyElement> data;  // the child elements of <data>, in document order
  std::string badge;
  std::string permission;

  ReplyResult outcome() const;
  // Text of the first child of <data> with that name; empty when there is none.
  std::string dataField(std::string_view name) const;
};

// Bounds of the envelope, above every reply kind's own (src/net/replies.h): children of <data>,
// fields of one row, and the bytes of any one text (error_msg included).
inline constexpr std::size_t kMaxDataChildren = 1000;
inline constexpr std::size_t kMaxRowFields = 32;
inline constexpr std::size_t kMaxTextBytes = 16 * 1024;

// The envelope of a reply body (UTF-8); nullopt when the body is not a well-formed XML document
// with one root element (an empty body included), is longer than platform::kMaxReplyBytes, or
// holds more than the bounds above.
std::optional<ServerReply> parseServerReply(std::string_view body);

// The whole text as a decimal integer ("-" allowed, no other sign or space); nullopt when it is
// not one or does not fit an int.
std::optional<int> parseDecimal(std::string_view text);

// The leading integer of a text: an optional sign, then the digits up to the first other
// character; 0 when there are none or the number does not fit.
std::int64_t leadingInteger(std::string_view text);

// White space as XML counts it (space, tab, CR, LF) dropped from both ends.
std::string_view trimXmlSpace(std::string_view text);

}  // namespace net

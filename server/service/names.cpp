/*
 * Cleans two kinds of text that clients send. A display name is decoded to code points, trimmed,
 * checked one code point at a time, put into NFC and only then counted; one bad character refuses
 * the whole name. The device description is handled more loosely: broken bytes and control
 * characters are dropped and the rest is kept up to a limit.
 */
#include "service/names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "service/text.h"

namespace maze::service {
namespace {

constexpr std::size_t kMaxNameCodePoints = 20;
constexpr std::size_t kMaxOsCodePoints = 100;

// Valid UTF-8 as code points; false for anything else.
bool decode(std::string_view s, std::vector<UChar32>& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  out.clear();
  while (p < end) {
    std::uint32_t cp;
    int len = utf8Sequence(p, end, cp);
    if (len == 0) return false;
    out.push_back(static_cast<UChar32>(cp));
    p += len;
  }
  return true;
}

// These are default-ignorable, so isRefused would turn them away without this exemption. U+180E,
// which the ranges leave out, is a format character and stays refused.
bool isVariationSelector(UChar32 c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
         (c >= 0x180B && c <= 0x180D) || c == 0x180F;
}

// Characters that do not show, or that reorder or hide what is around them.
bool isRefused(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SURROGATE:
      return true;
    default:
      break;
  }
  // Noncharacters such as U+FFFE have the type unassigned, which the switch lets through.
  if (u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT)) return true;
  // Hangul fillers, the combining grapheme joiner and the like: invisible, yet not Cf. The
  // variation selectors stay, as emoji need them.
  return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) && !isVariationSelector(c);
}

bool isBlank(UChar32 c) {
  // U+2800 is a symbol to Unicode, not white space, so it needs its own test.
  return u_isUWhiteSpace(c) || c == 0x2800;
}

void appendUtf8(std::string& out, UChar32 c) {
  auto u = static_cast<std::uint32_t>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    // U+3042 becomes E3 81 82: the top four bits, then two groups of six.
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

NameCheck checkName(std::string_view raw) {
  const NameCheck tooLong{{}, NameFault::length};
  const NameCheck badCharacters{{}, NameFault::characters};
  // Far longer than any name: refused before any work that grows with it.
  if (raw.size() > 4 * kMaxNameCodePoints + 256) return tooLong;
  std::vector<UChar32> cps;
  if (!decode(raw, cps)) return badCharacters;
  // Trimming comes before the refusals: a tab at either end is dropped, while one inside the name
  // is refused as a control character.
  std::size_t from = 0, to = cps.size();
  while (from < to && isBlank(cps[from])) ++from;
  while (to > from && isBlank(cps[to - 1])) --to;
  if (from == to) return tooLong;
  std::string trimmed;
  for (std::size_t i = from; i < to; ++i) {
    if (isRefused(cps[i])) return badCharacters;
    appendUtf8(trimmed, cps[i]);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return badCharacters;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(trimmed);
  icu::UnicodeString normal = nfc->normalize(text, status);
  if (U_FAILURE(status)) return badCharacters;
  std::string out;
  normal.toUTF8String(out);
  // Composition never adds a refused or blank character, but it changes the count.
  std::size_t n = codePoints(out);
  // Twenty pairs of e and U+0301 are 40 code points as sent but 20 here, and pass.
  if (n < 1 || n > kMaxNameCodePoints) return tooLong;
  return {std::move(out), NameFault::none};
}

std::string normaliseName(std::string_view raw) {
  return checkName(raw).name;
}

std::string cleanOs(std::string_view raw) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  const auto* end = p + raw.size();
  std::size_t kept = 0;
  while (p < end && kept < kMaxOsCodePoints) {
    std::uint32_t cp;
    int len = utf8Sequence(p, end, cp);
    if (len == 0) {
      // Only one byte is skipped, so valid text after a broken sequence is still found.
      ++p;
      continue;
    }
    if (u_charType(static_cast<UChar32>(cp)) != U_CONTROL_CHAR) {
      out.append(reinterpret_cast<const char*>(p), std::size_t(len));
      // Only kept characters count, so control characters do not use up the 100.
      ++kept;
    }
    p += len;
  }
  return out;
}

}  // namespace maze::service

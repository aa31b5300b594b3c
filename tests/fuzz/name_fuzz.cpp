// The name rules on any input: a name that is kept is UTF-8 in NFC, 1 to 20 code points, with
// no blank at either end, and the rules keep it unchanged; a refused one has a reason; the device
// text keeps no control character.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/names.h"
#include "service/text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string name = maze::service::normaliseName(in);
  // A refusal always has its reason, and a kept name none.
  const maze::service::NameCheck checked = maze::service::checkName(in);
  check(checked.name == name);
  check((checked.fault == maze::service::NameFault::none) == !name.empty());
  if (!name.empty()) {
    check(maze::service::validUtf8(name));
    std::size_t n = maze::service::codePoints(name);
    check(n >= 1 && n <= 20);
    check(maze::service::normaliseName(name) == name);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(name);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    check(U_SUCCESS(status) && nfc->isNormalized(u, status) && U_SUCCESS(status));
    for (UChar32 c : {u.char32At(0), u.char32At(u.length() - 1)}) check(!u_isUWhiteSpace(c));
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
      UChar32 c = u.char32At(i);
      int8_t type = u_charType(c);
      check(type != U_CONTROL_CHAR && type != U_FORMAT_CHAR);
      check(!u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT));
    }
  }
  std::string os = maze::service::cleanOs(in);
  check(maze::service::validUtf8(os) && !maze::service::hasControl(os));
  check(maze::service::codePoints(os) <= 100);
  return 0;
}

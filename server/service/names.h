// Rules for the text that players choose and that others see: display names, and the device
// description stored with each play.
#pragma once

#include <string>
#include <string_view>

namespace maze::service {

// A display name as stored, or empty when refused. Refused: text that is not UTF-8; control,
// format and other invisible characters (general categories Cc, Cf, Zl, Zp, default-ignorable
// code points except variation selectors, noncharacters); names left empty once blanks (any
// white space, the braille blank) are trimmed from both ends; more than 20 code points. The
// rest is normalised to NFC.
std::string normaliseName(std::string_view raw);

// Why a name is refused, so that the refusal can say so.
enum class NameFault {
  none,
  length,      // empty once trimmed, or longer than 20 code points
  characters,  // not UTF-8, or a control or invisible character
};
struct NameCheck {
  std::string name;  // as stored; empty when refused
  NameFault fault = NameFault::none;
};
NameCheck checkName(std::string_view raw);

// The device description of a play: control characters removed, at most 100 code points.
// Bytes that are not UTF-8 are dropped.
std::string cleanOs(std::string_view raw);

}  // namespace maze::service

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// application/x-www-form-urlencoded bodies, as the service reads them.
namespace net {

struct FormField {
  std::string name;
  std::string value;
  friend bool operator==(const FormField&, const FormField&) = default;
};
using Form = std::vector<FormField>;

// Every byte except ASCII letters, digits and "*-._" is written as %XX (UTF-8 bytes one by
// one); a space becomes "+".
std::string formEscape(std::string_view text);

// "name=value&..." in field order; a field with an empty value is still sent ("name=").
std::string encodeForm(const Form& form);

// The fields of a body, in order; nullopt when a "%" is not followed by two hex digits.
// Empty pairs ("a=1&&b=2") are skipped and a pair without "=" has an empty value.
std::optional<Form> decodeForm(std::string_view body);

// Percent-encodes one path segment: the same safe set as formEscape, and a space as "%20".
std::string pathSegment(std::string_view text);

}  // namespace net

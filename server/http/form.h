// application/x-www-form-urlencoded decoding.
#pragma once

#include <string_view>

#include "service/service.h"

namespace maze::http {

// False for malformed percent-encoding or a name or value that is not UTF-8.
bool decodeForm(std::string_view body, service::Form& out);

}  // namespace maze::http

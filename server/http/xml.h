// Writing the XML replies: the envelope and the news document, every text escaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/service.h"

namespace maze::http {

// Appends `text` escaped for element content. Characters that XML 1.0 cannot carry, and bytes
// that are not UTF-8, become U+FFFD so that the document stays well-formed.
void appendEscaped(std::string& out, std::string_view text);

std::string renderReply(const service::Reply& r);
std::string renderNews(const std::vector<store::NewsItem>& items);

}  // namespace maze::http

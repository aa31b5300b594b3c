#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

// Shared by the envelope and the news document readers; not part of the module's interface.
namespace net::xml {

// Loads `body` as UTF-8; false unless it is a well-formed document with exactly one root
// element (pugixml on its own accepts several, and an empty document fails).
bool loadDocument(pugi::xml_document& doc, std::string_view body);

// The element's text content (every text and CDATA section below it, in order) trimmed of XML
// white space; empty for a missing element.
std::string elementText(pugi::xml_node element);

}  // namespace net::xml

#include "net/xml_read.h"

#include "net/reply.h"

namespace net::xml {
namespace {

// Walked without recursion so that deep nesting in a hostile reply cannot exhaust the stack.
std::string textContent(pugi::xml_node element) {
  std::string out;
  pugi::xml_node n = element.first_child();
  while (n) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != element && !n.next_sibling()) n = n.parent();
    if (n == element) break;
    n = n.next_sibling();
  }
  return out;
}

}  // namespace

bool loadDocument(pugi::xml_document& doc, std::string_view body) {
  // Default options: no DTD processing and no entities beyond the predefined ones.
  if (!doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8)) {
    return false;
  }
  int elements = 0;
  for (pugi::xml_node n : doc.children()) elements += n.type() == pugi::node_element;
  return elements == 1;
}

std::string elementText(pugi::xml_node element) {
  if (!element) return {};
  // The common case, a single text child, needs no concatenation.
  const pugi::xml_node only = element.first_child();
  if (only && !only.next_sibling() &&
      (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata)) {
    return std::string(trimXmlSpace(only.value()));
  }
  return std::string(trimXmlSpace(textContent(element)));
}

}  // namespace net::xml

#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ui {

// The formatting a text from outside (a news comment) may carry, rebuilt from its markup:
// bold, italic, underline, strike-through, colour and font size (<font>, or those properties of
// a style attribute), line breaks, paragraphs, lists and http/https links. Every other element
// is dropped with its tags and keeps its text, except those whose content is never text
// (script, style, head, ...), which go whole; comments and declarations go too. Nothing that
// names another resource (images, stylesheets, backgrounds) survives, and every attribute and
// text is written back escaped, so the result means the same to any HTML reader.
std::string simpleHtml(std::string_view html);

// Each declaration of a style attribute ("prop: value; ..."), its property and value trimmed and
// lowercased; one without a colon is skipped. The sanitizer and the layout read styles alike.
void forEachStyleDeclaration(
    std::string_view style,
    const std::function<void(const std::string& prop, const std::string& value)>& f);

// An address the system browser may be asked to open: http or https, nothing else.
bool isWebLink(std::string_view url);

}  // namespace ui

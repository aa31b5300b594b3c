#pragma once

#include <QColor>
#include <QPainter>
#include <QTextDocument>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace shell {

// The document of an HTML text control, set up the one way its measurement and its drawing both
// use: no margin, the game's font, wrapped at `width`, `lineSpacing` more between lines, links in
// the game's colour. It loads nothing the text names: no image, no stylesheet, from the network
// or the disk; images are taken out. Lengths are stage units.
std::unique_ptr<QTextDocument> makeHtmlDocument(const std::string& html, double width,
                                                double fontSize, double lineSpacing);

// Paints `doc` at the painter's origin in its current coordinates, its text in `color`, only
// within `clip` (the same coordinates).
void drawHtmlDocument(QPainter& p, QTextDocument& doc, QColor color, const QRectF& clip);

// Laid-out documents by their text and setup, the most recently used kept.
class HtmlDocumentCache {
 public:
  explicit HtmlDocumentCache(std::size_t capacity = 128) : capacity_(capacity) {}
  QTextDocument& get(const std::string& html, double width, double fontSize, double lineSpacing);
  std::size_t size() const { return order_.size(); }
  void clear() {
    byKey_.clear();
    order_.clear();
  }
  // Documents laid out so far (hits excluded).
  std::size_t layouts() const { return layouts_; }

 private:
  struct Entry {
    std::string key;
    std::unique_ptr<QTextDocument> doc;
  };
  std::size_t capacity_;
  std::list<Entry> order_;  // most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> byKey_;
  std::size_t layouts_ = 0;
};

}  // namespace shell

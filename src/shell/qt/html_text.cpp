#include "shell/qt/html_text.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextOption>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/qt/art.h"

namespace shell {

namespace {

const QColor kLinkColor(0x5B, 0x6C, 0xFF);  // the palette's indigo

// Qt reads a resource the document itself cannot give straight from its name (an image's
// file), so every image is given here, blank, and nothing else at all: no stylesheet or
// background is loaded from anywhere.
class ResourcelessDocument final : public QTextDocument {
 protected:
  QVariant loadResource(int type, const QUrl&) override {
    if (type == QTextDocument::ImageResource) {
      QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
      blank.fill(Qt::transparent);
      return blank;
    }
    return {};
  }
};

// Tag names are case-blind: "<IMG" is "<img".
bool containsNoCase(const std::string& s, std::string_view lowerNeedle) {
  const auto it = std::search(
      s.begin(), s.end(), lowerNeedle.begin(), lowerNeedle.end(),
      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
  return it != s.end();
}

struct Span {
  int pos = 0;
  int len = 0;
};

}  // namespace

std::unique_ptr<QTextDocument> makeHtmlDocument(const std::string& html, double width,
                                                double fontSize, double lineSpacing) {
  auto doc = std::make_unique<ResourcelessDocument>();
  // Laid out once, when everything below is in place.
  doc->setLayoutEnabled(false);
  doc->setUndoRedoEnabled(false);
  doc->setDocumentMargin(0);
  doc->setDefaultFont(uiFont(fontSize));
  QTextOption option;
  // Words wrap at their boundaries; a word wider than the line (an address) breaks anywhere.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc->setDefaultTextOption(option);
  doc->setHtml(QString::fromUtf8(html.data(), qsizetype(html.size())));

  // Images and links need a walk over the fragments; most texts have neither.
  std::vector<Span> images, links;
  const bool mayHave = containsNoCase(html, "<a") || containsNoCase(html, "<img");
  for (QTextBlock b = doc->begin(); mayHave && b.isValid(); b = b.next()) {
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.isValid()) continue;
      const QTextCharFormat cf = f.charFormat();
      if (cf.isImageFormat())
        images.push_back({f.position(), f.length()});
      else if (cf.isAnchor() && !cf.anchorHref().isEmpty())
        links.push_back({f.position(), f.length()});
    }
  }
  QTextCursor cur(doc.get());
  QTextCharFormat link;
  link.setForeground(kLinkColor);
  for (const Span& s : links) {
    cur.setPosition(s.pos);
    cur.setPosition(s.pos + s.len, QTextCursor::KeepAnchor);
    cur.mergeCharFormat(link);
  }
  for (auto it = images.rbegin(); it != images.rend(); ++it) {
    cur.setPosition(it->pos);
    cur.setPosition(it->pos + it->len, QTextCursor::KeepAnchor);
    cur.removeSelectedText();
  }
  if (lineSpacing > 0) {
    QTextBlockFormat spaced;
    spaced.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      QTextCursor(b).mergeBlockFormat(spaced);
  }
  doc->setTextWidth(width);
  doc->setLayoutEnabled(true);
  return doc;
}

void drawHtmlDocument(QPainter& p, QTextDocument& doc, QColor color, const QRectF& clip) {
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette.setColor(QPalette::Text, color);
  ctx.clip = clip;
  p.save();
  p.setClipRect(clip, Qt::IntersectClip);
  doc.documentLayout()->draw(&p, ctx);
  p.restore();
}

QTextDocument& HtmlDocumentCache::get(const std::string& html, double width, double fontSize,
                                      double lineSpacing) {
  std::string key;
  key.reserve(html.size() + 3 * sizeof(double));
  for (double v : {width, fontSize, lineSpacing}) {
    char raw[sizeof v];
    std::memcpy(raw, &v, sizeof v);
    key.append(raw, sizeof raw);
  }
  key.append(html);
  if (auto it = byKey_.find(key); it != byKey_.end()) {
    order_.splice(order_.begin(), order_, it->second);
    return *it->second->doc;
  }
  if (order_.size() >= capacity_ && !order_.empty()) {
    byKey_.erase(order_.back().key);
    order_.pop_back();
  }
  order_.push_front({key, makeHtmlDocument(html, width, fontSize, lineSpacing)});
  byKey_.emplace(std::move(key), order_.begin());
  ++layouts_;
  QTextDocument& doc = *order_.front().doc;
  doc.size();  // lays it out now, not at its first use
  return doc;
}

}  // namespace shell

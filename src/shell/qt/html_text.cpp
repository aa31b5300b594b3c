#include "shell/qt/html_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextOption>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/qt/qt_painter.h"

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

// Italic text in a face without an italic of its own (the CJK face has none) is drawn upright
// by the document and sheared here: the slant a font engine may synthesize on its own is too
// faint to read at these sizes, and some engines give none. The format keeps what the drawing
// needs: the text's own colour, if it has one, and its lines.
constexpr int kObliqueProperty = QTextFormat::UserProperty + 1;
constexpr int kObliqueColorProperty = QTextFormat::UserProperty + 2;
constexpr int kObliqueUnderlineProperty = QTextFormat::UserProperty + 3;
constexpr int kObliqueStrikeProperty = QTextFormat::UserProperty + 4;
const char* const kHasOblique = "mazeHasOblique";
// The horizontal shift per unit of height above the baseline: a slant of about 18 degrees, as
// square CJK characters need to read as slanted.
constexpr double kObliqueShear = 0.33;

std::uint16_t bigEndian16(const QByteArray& table, int at) {
  if (table.size() < at + 2) return 0;
  return std::uint16_t((std::uint8_t(table[at]) << 8) | std::uint8_t(table[at + 1]));
}

// Whether the face itself is an italic or oblique design (its tables say so), rather than an
// upright one the engine would slant.
bool italicDesign(const QRawFont& raw) {
  constexpr std::uint16_t kMacItalic = 1 << 1;
  constexpr std::uint16_t kFsItalic = 1 << 0, kFsOblique = 1 << 9;
  return (bigEndian16(raw.fontTable("head"), 44) & kMacItalic) != 0 ||
         (bigEndian16(raw.fontTable("OS/2"), 62) & (kFsItalic | kFsOblique)) != 0;
}

// The first of the game's Latin families that has an italic face of its own, as a font asking
// for it; an invalid raw font when there is none. Looked up for each document, not kept: a raw
// font outliving the application would let its face go after the font system has.
struct ItalicFace {
  QStringList families;
  QRawFont raw;
};
ItalicFace italicFace() {
  for (const QString& family : {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")}) {
    QFont f(family);
    f.setItalic(true);
    f.setPixelSize(20);
    QRawFont raw = QRawFont::fromFont(f);
    if (raw.isValid() && raw.familyName() == family && italicDesign(raw)) {
      QStringList families = uiFont(20).families();
      families.prepend(family);
      return ItalicFace{families, raw};
    }
  }
  return ItalicFace{};
}

// Italic text goes to the italic face where it has the character; the rest is marked to be
// sheared when drawn.
void prepareItalic(QTextDocument& doc) {
  std::vector<Span> italic;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.isValid() && f.charFormat().fontItalic()) italic.push_back({f.position(), f.length()});
    }
  }
  if (italic.empty()) return;
  const ItalicFace face = italicFace();
  QTextCursor cur(&doc);
  bool oblique = false;
  for (const Span& s : italic) {
    const QString text = [&] {
      cur.setPosition(s.pos);
      cur.setPosition(s.pos + s.len, QTextCursor::KeepAnchor);
      return cur.selectedText();
    }();
    const QTextCharFormat original = cur.charFormat();
    // Runs of characters the italic face has, or has not.
    int start = 0;
    while (start < text.size()) {
      auto has = [&](int i, int* width) {
        const bool pair =
            i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
        *width = pair ? 2 : 1;
        const char32_t ch = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        return face.raw.isValid() && face.raw.supportsCharacter(ch);
      };
      int w = 1;
      const bool inFace = has(start, &w);
      int end = start + w;
      while (end < text.size() && has(end, &w) == inFace) end += w;
      cur.setPosition(s.pos + start);
      cur.setPosition(s.pos + end, QTextCursor::KeepAnchor);
      QTextCharFormat f;
      if (inFace) {
        f.setFontFamilies(face.families);
      } else {
        f.setFontItalic(false);
        f.setProperty(kObliqueProperty, true);
        if (original.hasProperty(QTextFormat::ForegroundBrush))
          f.setProperty(kObliqueColorProperty, original.foreground().color());
        f.setProperty(kObliqueUnderlineProperty, original.fontUnderline());
        f.setProperty(kObliqueStrikeProperty, original.fontStrikeOut());
        f.setForeground(Qt::transparent);
        f.setFontUnderline(false);
        f.setFontStrikeOut(false);
        oblique = true;
      }
      cur.mergeCharFormat(f);
      start = end;
    }
  }
  doc.setProperty(kHasOblique, oblique);
}

// Draws the marked text of `doc`, sheared about each line's baseline.
void drawOblique(QPainter& p, QTextDocument& doc, QColor color) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    QTextLayout* layout = b.layout();
    if (!layout) continue;
    const QPointF origin = doc.documentLayout()->blockBoundingRect(b).topLeft();
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.isValid()) continue;
      const QTextCharFormat cf = f.charFormat();
      if (!cf.boolProperty(kObliqueProperty)) continue;
      const QColor ink =
          cf.hasProperty(kObliqueColorProperty) ? cf.colorProperty(kObliqueColorProperty) : color;
      const int from = f.position() - b.position();
      for (int l = 0; l < layout->lineCount(); ++l) {
        const QTextLine line = layout->lineAt(l);
        const int a = std::max(from, line.textStart());
        const int e = std::min(from + f.length(), line.textStart() + line.textLength());
        if (e <= a) continue;
        const double baseline = line.y() + line.ascent();
        for (const QGlyphRun& run : line.glyphRuns(a, e - a)) {
          p.save();
          p.translate(origin.x(), origin.y() + baseline);
          p.shear(-kObliqueShear, 0);
          p.setPen(ink);
          p.drawGlyphRun(QPointF(0, -baseline), run);
          p.restore();
          // The lines stay level, under and through the run as the document draws them.
          const QRawFont raw = run.rawFont();
          const QRectF box = run.boundingRect();
          const double y = origin.y() + baseline;
          const double w = std::max(1.0, raw.lineThickness());
          if (cf.boolProperty(kObliqueUnderlineProperty))
            p.fillRect(QRectF(origin.x() + box.left(), y + raw.underlinePosition() - w / 2,
                              box.width(), w),
                       ink);
          if (cf.boolProperty(kObliqueStrikeProperty))
            p.fillRect(
                QRectF(origin.x() + box.left(), y - raw.xHeight() / 2 - w / 2, box.width(), w),
                ink);
        }
      }
    }
  }
}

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
  if (containsNoCase(html, "<i") || containsNoCase(html, "<em") || containsNoCase(html, "italic") ||
      containsNoCase(html, "oblique"))
    prepareItalic(*doc);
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
  if (doc.property(kHasOblique).toBool()) drawOblique(p, doc, color);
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

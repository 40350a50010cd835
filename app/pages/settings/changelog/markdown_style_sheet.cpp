/*
 * Turns the theme's text styles into the look of release notes and lays it over a document that
 * Qt's markdown reader has filled. One step derives fonts and colours from the theme; the other
 * walks the document's frames, going down into tables, and rewrites block and character formats.
 * The view keeps its markdown source, so each restyle reads the text afresh and starts from the
 * reader's own formats. When it does not scroll by itself, its height comes from laying the text
 * out at the width on offer.
 */
#include "app/pages/settings/changelog/markdown_style_sheet.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <cmath>

#include "app/pages/settings/changelog/changelog_links.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

// The toolkit's smallest display style, which the theme does not carry.
constexpr double kDisplaySmallSize = 36;
constexpr double kParagraphLineHeight = 1.8;
constexpr int kParagraphWeight = 300;

// A style without a valid colour falls back to the theme's onSurface, and line height 0 keeps the
// font's own spacing.
MarkdownStyleSheet::Text textOf(const AppTheme& theme, const AppTheme::TextStyle& style) {
  return {style.font(theme.fontFamily),
          style.color.isValid() ? style.color : theme.colors.onSurface, 0};
}

// Takes the text by value, so the caller's style stays as it was; weight and colour carry over.
// Sizes are rounded because pixel sizes are whole numbers.
MarkdownStyleSheet::Text resized(MarkdownStyleSheet::Text text, double size, double lineHeight) {
  text.font.setPixelSize(int(std::lround(size)));
  text.lineHeight = lineHeight;
  return text;
}

// Proportional height is a percentage, so 1.8 becomes 180. Zero sets single height outright, which
// clears any line height the block already had.
void setLineHeight(QTextBlockFormat& format, double lineHeight) {
  if (lineHeight > 0)
    format.setLineHeight(lineHeight * 100, QTextBlockFormat::ProportionalHeight);
  else
    format.setLineHeight(0, QTextBlockFormat::SingleHeight);
}

// The character format of a fragment: the block's text style with the fragment's own marks.
QTextCharFormat fragmentFormat(const QTextCharFormat& marks, const MarkdownStyleSheet::Text& block,
                               const MarkdownStyleSheet& style, bool marked) {
  const bool isLink = marks.isAnchor() && !marks.anchorHref().isEmpty();
  // A link wins over marks, and marks win over the block's style. Emphasis inside a light
  // paragraph therefore takes the body style, not the paragraph's weight.
  const MarkdownStyleSheet::Text& text = isLink ? style.link : marked ? style.body : block;
  // Built from nothing, so only the marks copied below survive from the reader's format.
  QTextCharFormat format;
  format.setFont(text.font, QTextCharFormat::FontPropertiesAll);
  format.setForeground(text.color);
  if (marks.fontItalic()) format.setFontItalic(true);
  // Bold can only add weight: 700 over a style of 500 gives 700, while a style of 900 stays at
  // 900.
  if (marks.fontWeight() > QFont::Normal)
    format.setFontWeight(std::max<int>(marks.fontWeight(), text.font.weight()));
  if (marks.fontStrikeOut()) format.setFontStrikeOut(true);
  if (marks.isAnchor()) {
    format.setAnchor(true);
    format.setAnchorHref(marks.anchorHref());
  }
  if (isLink) {
    format.setFontUnderline(true);
    format.setUnderlineColor(style.link.color);
  }
  return format;
}

bool isMarked(const QTextCharFormat& marks) {
  return marks.fontItalic() || marks.fontWeight() > QFont::Normal || marks.fontStrikeOut() ||
         marks.fontFixedPitch();
}

void styleBlock(QTextBlock block, const MarkdownStyleSheet& style, bool inTable) {
  // Starts from the block's present format because setBlockFormat replaces it whole; the heading
  // and quote levels would be lost with a blank one.
  QTextBlockFormat format = block.blockFormat();
  const int heading = format.headingLevel();
  const bool quote = format.property(QTextFormat::BlockQuoteLevel).toInt() > 0;
  // The first match wins, so a heading inside a quote keeps its heading style and still gets the
  // quote's background and margins below. The range test guards the array of six: level 2 reads
  // headings[1].
  const MarkdownStyleSheet::Text& text = inTable ? style.body
                                         : heading >= 1 && heading <= 6
                                             ? style.headings[heading - 1]
                                         : quote ? style.body
                                                 : style.paragraph;
  setLineHeight(format, text.lineHeight);
  format.setTopMargin(0);
  if (!inTable) format.setBottomMargin(style.blockSpacing);
  if (quote) {
    format.setBackground(style.quoteBackground);
    format.setLeftMargin(style.quotePadding);
    format.setRightMargin(style.quotePadding);
  }
  if (QTextList* list = block.textList()) {
    // Items of one list sit close; the list as a whole keeps the block spacing.
    const bool last = list->itemNumber(block) == list->count() - 1;
    // In a list of three, the first two items get a margin of 4 and the third gets 16.
    format.setBottomMargin(last ? style.blockSpacing : style.listBulletPadding);
    QTextListFormat listFormat = list->format();
    listFormat.setIndent(1);
    list->setFormat(listFormat);
  }
  QTextCursor cursor(block);
  cursor.setBlockFormat(format);

  struct Piece {
    int start, length;
    QTextCharFormat format;
  };
  // The pieces are collected before any is changed, since setting a character format can split or
  // join the fragments being iterated.
  std::vector<Piece> pieces;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (!fragment.isValid()) continue;
    const QTextCharFormat marks = fragment.charFormat();
    // Headings come bold from the reader; their own style decides their weight.
    const bool marked = heading < 1 && isMarked(marks);
    QTextCharFormat own = marks;
    // Dropping the reader's bold here keeps fragmentFormat from raising the weight again.
    if (heading >= 1) own.setFontWeight(QFont::Normal);
    pieces.push_back(
        {fragment.position(), fragment.length(), fragmentFormat(own, text, style, marked)});
  }
  for (const Piece& piece : pieces) {
    cursor.setPosition(piece.start);
    cursor.setPosition(piece.start + piece.length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(piece.format);
  }
  // Bullets and empty blocks have no fragment of their own and draw on the block's character
  // format.
  QTextCharFormat blockChars;
  blockChars.setFont(text.font, QTextCharFormat::FontPropertiesAll);
  blockChars.setForeground(text.color);
  cursor.setPosition(block.position());
  cursor.setBlockCharFormat(blockChars);
}

// Recurses through nested frames. The flag is passed by value, so it holds for a table's cells and
// what they contain but not for the blocks after the table.
void styleFrame(QTextFrame* frame, const MarkdownStyleSheet& style, bool inTable) {
  if (auto* table = qobject_cast<QTextTable*>(frame)) {
    QTextTableFormat format = table->format();
    format.setBorder(style.tableBorderWidth);
    format.setBorderBrush(style.tableBorder);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(6);
    format.setBottomMargin(style.blockSpacing);
    table->setFormat(format);
    inTable = true;
  }
  for (auto it = frame->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* child = it.currentFrame())
      styleFrame(child, style, inTable);
    else if (it.currentBlock().isValid())
      styleBlock(it.currentBlock(), style, inTable);
  }
}

}  // namespace

MarkdownStyleSheet markdownStyleSheet(const QWidget* context) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  MarkdownStyleSheet style;
  style.body = textOf(theme, theme.bodyMedium);
  style.paragraph = style.body;
  style.paragraph.font.setWeight(fontWeightForAxis(kParagraphWeight));
  style.paragraph.lineHeight = kParagraphLineHeight;
  MarkdownStyleSheet::Text display = style.body;
  display.font.setWeight(QFont::Normal);
  display.font.setPixelSize(int(kDisplaySmallSize));
  // Levels 1 to 3 are one display style at 36, 30 and 24 pixels, the last two with looser lines;
  // levels 4 to 6 are theme styles.
  style.headings = {display,
                    resized(display, 30, 2.0),
                    resized(display, 24, 1.8),
                    textOf(theme, theme.titleMedium),
                    textOf(theme, theme.titleSmall),
                    textOf(theme, theme.bodySmall)};
  style.link = style.body;
  style.link.color = theme.colors.primary;
  style.quoteBackground = theme.colors.surface;
  style.tableBorder = theme.colors.onSurface;
  return style;
}

void applyMarkdownStyle(QTextDocument& document, const MarkdownStyleSheet& style) {
  document.setDefaultFont(style.body.font);
  // A list's indent holds its bullet and the bullet's padding.
  document.setIndentWidth(QFontMetricsF(style.body.font).height() + style.listBulletPadding);
  QTextCursor edit(&document);
  // Grouping the changes in one edit block spares the document a new layout after each of them.
  edit.beginEditBlock();
  styleFrame(document.rootFrame(), style, false);
  edit.endEditBlock();
}

ChangelogMarkdownView::ChangelogMarkdownView(const QString& markdown, Options options,
                                             QWidget* parent)
    : QTextBrowser(parent), m_markdown(markdown), m_options(options) {
  // With both kinds of automatic opening off, a click only emits anchorClicked, and the connection
  // below decides what happens.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextInteractionFlags(m_options.selectable
                              ? Qt::TextBrowserInteraction
                              : Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  if (!m_options.scrolls) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed height together with height-for-width makes a layout give the view exactly what
    // heightForWidth returns.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  document()->setDocumentMargin(0);
  connect(this, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { openChangelogLink(this, url); });
  restyle();
}

void ChangelogMarkdownView::restyle() {
  // Must come before the styling, as it replaces the whole content and its formats.
  document()->setMarkdown(m_markdown);
  applyMarkdownStyle(*document(), markdownStyleSheet(this));
  QPalette colours = palette();
  colours.setColor(QPalette::Text, markdownStyleSheet(this).body.color);
  colours.setColor(QPalette::Base, Qt::transparent);
  setPalette(colours);
  updateGeometry();
}

QUrl ChangelogMarkdownView::linkAt(const QPoint& point) const {
  const QString href = anchorAt(point);
  return href.isEmpty() ? QUrl() : QUrl(href);
}

// Lays the document out at the asked width, then puts the old width back so that a mere query
// leaves the shown text alone. Rounding up keeps the last line whole: 100.2 gives 101.
int ChangelogMarkdownView::heightForWidth(int width) const {
  QTextDocument* doc = document();
  const double oldWidth = doc->textWidth();
  doc->setTextWidth(width);
  const int height = int(std::ceil(doc->size().height()));
  doc->setTextWidth(oldWidth);
  return height;
}

QSize ChangelogMarkdownView::sizeHint() const {
  if (m_options.scrolls) return QTextBrowser::sizeHint();
  // Before the view has a width, 360 stands in for it.
  const int w = width() > 0 ? width() : 360;
  return {w, heightForWidth(w)};
}

void ChangelogMarkdownView::showEvent(QShowEvent* event) {
  QTextBrowser::showEvent(event);
  // The theme is the one of the tree the view now sits in.
  restyle();
}

void ChangelogMarkdownView::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  // A new width wraps the text differently, so the parent layout has to ask for the height again.
  if (!m_options.scrolls) updateGeometry();
}

void ChangelogMarkdownView::changeEvent(QEvent* event) {
  QTextBrowser::changeEvent(event);
  // The palette set by restyle raises a change event of another type, so this does not call itself
  // without end.
  if (event->type() == QEvent::LayoutDirectionChange) restyle();
}

}  // namespace meridale

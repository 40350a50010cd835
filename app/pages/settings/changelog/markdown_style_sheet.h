#pragma once

#include <QColor>
#include <QFont>
#include <QTextBrowser>
#include <array>

class QTextDocument;

namespace meridale {

/// How release notes look once their markdown is read, derived from the theme's text styles.
struct MarkdownStyleSheet {
  struct Text {
    QFont font;
    QColor color;
    /// A multiple of the font size; 0 keeps the font's own line spacing.
    double lineHeight = 0;
  };
  /// Emphasis, strong and struck-through text, inline code, quotes, bullets and table cells.
  Text body;
  Text paragraph;
  /// Levels 1 to 6.
  std::array<Text, 6> headings;
  Text link;
  QColor quoteBackground;
  double quoteRadius = 8;
  double quotePadding = 16;
  double blockSpacing = 16;
  double listBulletPadding = 4;
  QColor tableBorder;
  double tableBorderWidth = 1;
};

/// The style shared by the changelog detail view and the what's-new sheet, from the theme
/// above `context`.
MarkdownStyleSheet markdownStyleSheet(const QWidget* context);

/// Lays `style` over a document filled by QTextDocument::setMarkdown: block and character
/// formats for every paragraph, heading, quote, list, table and link.
void applyMarkdownStyle(QTextDocument& document, const MarkdownStyleSheet& style);

/// Release notes rendered from markdown. Links open through `openChangelogLink`; text is
/// selectable when asked. Without its own scrolling it takes the height its text needs.
class ChangelogMarkdownView : public QTextBrowser {
  Q_OBJECT
 public:
  struct Options {
    bool selectable = true;
    bool scrolls = true;
  };

  ChangelogMarkdownView(const QString& markdown, Options options, QWidget* parent = nullptr);

  /// Space around the text inside the scrolling area.
  void setPadding(const QMargins& padding) { setViewportMargins(padding); }
  /// The link under `point` of the viewport, empty where there is none.
  QUrl linkAt(const QPoint& point) const;

  bool hasHeightForWidth() const override { return !m_options.scrolls; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void restyle();

  QString m_markdown;
  Options m_options;
};

}  // namespace meridale

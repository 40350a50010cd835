#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

namespace meridale {

/// One run of a ChipFlowText: plain text (with "\n" for line breaks) or a chip.
struct ChipFlowPiece {
  QString text;
  bool chip = false;
  /// Weight 700 in place of the text's own.
  bool bold = false;
  /// Invalid: the text's colour (the chip colour for a chip).
  QColor color{};
};

/// A paragraph whose runs wrap like one text, with chips set in its flow: small rounded boxes
/// (radius 16, a 10 % tint with a 1-pixel border at 50 %, inset 4 by 2). A chip wider than the
/// paragraph takes a line of its own and wraps its text inside.
class ChipFlowText : public QWidget {
  Q_OBJECT
 public:
  ChipFlowText(QList<ChipFlowPiece> pieces, QFont font, QColor textColor, QColor chipColor,
               QWidget* parent = nullptr);

  /// The whole text, chips included, in order.
  QString plainText() const;
  const QList<ChipFlowPiece>& pieces() const { return m_pieces; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {80, heightForWidth(80)}; }

  /// A laid-out box: a word, or a chip with its frame.
  struct Box {
    QRectF rect;
    QString text;
    int piece = 0;
    bool chip = false;
  };
  /// Where everything goes in `width`, and the height it takes.
  QList<Box> layoutFor(int width, double* height = nullptr) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QFont fontOf(const ChipFlowPiece& piece) const;

  QList<ChipFlowPiece> m_pieces;
  QFont m_font;
  QColor m_textColor;
  QColor m_chipColor;
};

}  // namespace meridale

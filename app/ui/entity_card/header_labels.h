#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "app/ui/kit/kept_text.h"
#include "meridale_export.h"

namespace meridale::entity_card {

/// One line of text in one font and colour, cut with an ellipsis when narrower than the text.
class MERIDALE_EXPORT ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  void setStyle(const QFont& font, const QColor& color);
  const QString& text() const { return m_text; }
  const QFont& textFont() const { return m_font; }
  /// Discs, as their bounding squares in `frame`'s coordinates (an ancestor), that the text
  /// ends short of where they cross its line: a sun drawn there would otherwise wash it out.
  void setKeepClearOf(const QWidget* frame, std::vector<QRectF> discs);
  /// What is painted at the current width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // The width the text may take from its start.
  int room() const;
  // The text's ink and its line's metrics, measured once per text and font: the sun moves the
  // room at every step of a scrub, and each measure shapes the text again.
  struct Ink {
    QRectF rect;
    double height = 0, ascent = 0;
    // The whole text's advance: a room at least this wide shows it uncut.
    double advance = 0;
  };
  const Ink& ink() const;
  void forgetMeasures();

  QString m_text;
  QFont m_font;
  QColor m_color;
  QPointer<const QWidget> m_frame;
  std::vector<QRectF> m_clearOf;
  mutable std::optional<Ink> m_ink;
  // The text as last cut, and the room it was cut to.
  mutable std::optional<std::pair<int, QString>> m_shown;
  // The sky under the header repaints at every step of a scrub, mostly with the text unchanged.
  KeptText m_kept;
};

/// The time-difference badge: the difference in white at 0.7 on its sign's colour at 0.25. It
/// is not drawn while a disc it keeps clear of crosses it: under a sun it would not read.
class DifferenceBadge : public QWidget {
  Q_OBJECT
 public:
  explicit DifferenceBadge(QWidget* parent = nullptr);

  void setContent(const QString& text, const QColor& color, const QFont& font);
  /// As for `ElidedLabel::setKeepClearOf`.
  void setKeepClearOf(const QWidget* frame, std::vector<QRectF> discs);
  /// Whether a disc crosses the badge now.
  bool isCovered() const;
  const QString& text() const { return m_text; }
  const QColor& color() const { return m_color; }
  const QFont& textFont() const { return m_font; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString m_text;
  QColor m_color;
  QFont m_font;
  QPointer<const QWidget> m_frame;
  std::vector<QRectF> m_clearOf;
  KeptText m_kept;
};

}  // namespace meridale::entity_card

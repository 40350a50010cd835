#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include "app/ui/theme/app_theme.h"

class QLabel;
class QLineEdit;

namespace meridale {

/// A rounded box filled with one colour: the notices and the devices choice of the reminder
/// sheet sit on it.
class ReminderBox : public QWidget {
 public:
  ReminderBox(QColor fill, double radius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor m_fill;
  double m_radius;
};

/// A notice of the reminder sheet: an icon beside a heading and a text, on a rounded box.
struct ReminderNoticeLook {
  QColor fill;
  QColor foreground;
  QColor iconColor;
  QString icon;
  double headingSize = 14;
  int headingWeight = 600;
  double textSize = 13;
  int textWeight = 400;
};
ReminderBox* reminderNotice(const AppTheme& theme, const ReminderNoticeLook& look,
                            const QString& heading, const QString& text);

/// A label in the theme's font at `size` and `weight`, in `color`, wrapping.
QLabel* reminderText(const AppTheme& theme, const QString& text, double size, int weight,
                     QColor color);

/// A message field that grows from one to three lines and scrolls beyond them.
class ReminderMessageEdit : public QPlainTextEdit {
 public:
  static constexpr int kMaxLines = 3;
  explicit ReminderMessageEdit(QWidget* parent = nullptr);
  /// The lines shown now, one to three.
  int shownLines() const;

 private:
  void fitLines();
};

/// The rounded fill of the sheet's text fields around `field`.
QWidget* reminderFieldBox(const AppTheme& theme, QWidget* field);

/// A vertical scroll view whose content fades out under an edge while more of it lies beyond.
class EdgeFadeScrollArea : public QScrollArea {
 public:
  static constexpr int kFade = 16;
  explicit EdgeFadeScrollArea(QColor background, QWidget* parent = nullptr);

  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  class Fades;
  Fades* m_fades;
};

}  // namespace meridale

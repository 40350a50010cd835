#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

namespace meridale {

/// The three-slot row of an app bar: the leading view at the start (a quarter of the width),
/// the title centred in the middle half, the actions at the end. Without a title the start and
/// end share the width equally.
class DefaultBottomBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kTitleSize = 16;

  struct Options {
    QWidget* leading = nullptr;  // taken over; none leaves the start slot empty
    QString title;               // empty = no middle slot
    QList<QWidget*> actions;     // taken over, in order
  };

  explicit DefaultBottomBar(Options options, QWidget* parent = nullptr);

  /// Replaces the start view, taking over the new one (may be null); the old one is deleted.
  void setLeading(QWidget* leading);
  QWidget* leading() const { return m_leading; }

  QWidget* startSlot() const { return m_start; }
  QWidget* endSlot() const { return m_end; }
  /// The title's label; null without a title.
  QLabel* titleLabel() const { return m_title; }

 private:
  QWidget* m_start;
  QWidget* m_leading = nullptr;
  QLabel* m_title = nullptr;
  QWidget* m_end;
};

}  // namespace meridale

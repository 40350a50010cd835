#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

namespace meridale {

/// A titled group of settings rows in one rounded, bordered container, with a 1-pixel divider
/// between each two rows. The rows are clipped to the container's rounded inside.
class SettingsNavTileSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 16;
  static constexpr double kClipRadius = 12;
  static constexpr int kHeaderInset = 12;
  static constexpr int kHeaderGap = 8;
  static constexpr int kDescriptionOffset = 4;

  struct Options {
    QList<QWidget*> children;  // the rows, taken over, in order
    QString title;             // empty = none
    QString description;       // empty = none
  };

  explicit SettingsNavTileSection(Options options, QWidget* parent = nullptr);

  /// The header; null without title and description.
  QWidget* header() const { return m_header; }
  QLabel* titleLabel() const { return m_title; }
  QLabel* descriptionLabel() const { return m_description; }
  /// The bordered box around the rows.
  QWidget* container() const { return m_container; }
  /// The dividers between rows, top first.
  QList<QWidget*> dividers() const { return m_dividers; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void applyTheme();

  QWidget* m_header = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_description = nullptr;
  QWidget* m_container;
  QList<QWidget*> m_dividers;
};

}  // namespace meridale

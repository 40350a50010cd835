#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace meridale {

class VellWell;

/// The list row of the settings pages: a title over an optional subtitle, with optional views
/// at the start and the end, inset 16 at the sides. With an action the whole row is the
/// control and highlights in the theme's colours.
class SettingsListRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kInset = 16;
  static constexpr int kGap = 16;
  static constexpr int kMinHeight = 56;
  static constexpr int kTwoLineMinHeight = 64;

  struct Options {
    QString title;
    QString subtitle;             // empty = none
    QWidget* leading = nullptr;   // taken over
    QWidget* trailing = nullptr;  // taken over, such as a check box or a dropdown
    std::function<void()> onTap;
  };

  explicit SettingsListRow(Options options, QWidget* parent = nullptr);

  QLabel* titleLabel() const { return m_title; }
  /// Null without a subtitle.
  QLabel* subtitleLabel() const { return m_subtitle; }
  VellWell* well() const { return m_well; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void applyTheme();

  VellWell* m_well;
  QLabel* m_title;
  QLabel* m_subtitle = nullptr;
};

}  // namespace meridale

#pragma once

#include <QStringList>
#include <QWidget>

#include "app/settings_boxes/settings_box.h"

class QLabel;

namespace meridale {

class KitIcon;

/// Shown while content loads: an hourglass and a time-themed line, a new one at random on
/// every refresh.
class LoadingScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kIconSize = 48;

  /// The lines, in their fixed English texts.
  static const QStringList& lines();

  /// `settings` is the open "settings" box, for the scaffold that `showScaffold` adds.
  LoadingScreen(Box& settings, bool showScaffold, QWidget* parent = nullptr);

  KitIcon* icon() const { return m_icon; }
  QLabel* lineLabel() const { return m_line; }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  KitIcon* m_icon;
  QLabel* m_line;
};

}  // namespace meridale

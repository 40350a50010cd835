#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace meridale {

/// The face of an alert dialog: a title, a text and a row of text buttons at the end, on a
/// surface with corners of radius 16, at most 400 pixels wide. A lone button has the focus when
/// it shows, so Enter or Space answers it; of several none is chosen for the user.
class AlertPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 400;
  static constexpr double kRadius = 16;

  struct Action {
    QString label;
    std::function<void()> onPressed;
  };

  AlertPanel(const QString& title, const QString& text, std::vector<Action> actions,
             QWidget* parent = nullptr);
  /// The same with `content` (taken over) in place of the text.
  AlertPanel(const QString& title, QWidget* content, std::vector<Action> actions,
             QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace meridale

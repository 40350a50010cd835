#pragma once

#include "app/ui/elements/button_base.h"

namespace meridale {

// Text only: the label takes the primary colour while hovered or pressed. A link
// never dims while loading.
class LinkButton : public ButtonBase {
  Q_OBJECT
 public:
  struct Options : ButtonOptions {
    QString label;
    // Shown in place of `label` when given (mixed weights); the button takes ownership.
    QWidget* richLabel = nullptr;
    QString icon;
    bool iconAtEnd = false;
    std::optional<QMargins> insets;  // none = platform padding
    std::optional<QColor> color;     // when neither hovered nor pressed; none = on-surface
    std::optional<ButtonTextStyle> textStyle;
  };

  explicit LinkButton(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);

 protected:
  Content content() const override;
  QColor labelColor(const States& states) const override;
  QColor iconColor(const States& states) const override;
  bool dimsWhileLoading() const override { return false; }

 private:
  Options m_options;
};

}  // namespace meridale

#pragma once

#include <QWidget>

#include "app/ui/kit/decoration.h"

namespace meridale {

// A widget that paints a decoration over its whole rectangle, behind its children.
class DecoratedBox : public QWidget {
  Q_OBJECT
 public:
  explicit DecoratedBox(Decoration decoration, QWidget* parent = nullptr);

  const Decoration& decoration() const { return m_decoration; }
  // Repaints when the decoration differs.
  void setDecoration(const Decoration& decoration);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Decoration m_decoration;
};

}  // namespace meridale

/*
 * Builds one themed text label without a parent, so the caller has to place it in a layout or
 * delete it.
 */
#include "app/ui/auth/auth_page_label.h"

#include <QLabel>

namespace meridale {

QLabel* authPageLabel(const QString& text, const AppTheme::TextStyle& style, const AppTheme& theme,
                      const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setWordWrap(true);
  // Keeps tags in the text from being rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setFont(style.font(theme.fontFamily));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, theme.colors.onSurface);
  label->setPalette(palette);
  return label;
}

}  // namespace meridale

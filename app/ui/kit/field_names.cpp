#include "app/ui/kit/field_names.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QVariant>

namespace meridale {

namespace {
constexpr const char* kHintAsName = "meridaleHintAsName";
}  // namespace

void nameFieldByHint(QLineEdit* field) {
  const QString name = field->accessibleName();
  if (!name.isEmpty() && name != field->property(kHintAsName).toString()) return;
  const QString hint = field->placeholderText();
  field->setProperty(kHintAsName, hint);
  if (name != hint) field->setAccessibleName(hint);
}

void nameClearButton(QLineEdit* field, const QString& name) {
  for (QAbstractButton* button : field->findChildren<QAbstractButton*>()) {
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::TabFocus);
  }
}

}  // namespace meridale

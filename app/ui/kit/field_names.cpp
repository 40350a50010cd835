#include "app/ui/kit/field_names.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVariant>

namespace meridale {

namespace {
constexpr const char* kHintAsName = "meridaleHintAsName";
constexpr const char* kEnterClicks = "meridaleEnterClicks";

// Qt's own line-edit buttons answer Space only; every other button of the app answers Enter
// and Return too.
class EnterClicks : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat() || (key->key() != Qt::Key_Enter && key->key() != Qt::Key_Return))
      return false;
    static_cast<QAbstractButton*>(watched)->click();
    return true;
  }
};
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
    if (button->property(kEnterClicks).toBool()) continue;
    button->setProperty(kEnterClicks, true);
    button->installEventFilter(new EnterClicks(button));
  }
}

}  // namespace meridale

#include "app/settings_boxes/typed_box.h"

#include <QLoggingCategory>

namespace meridale {

namespace {

Q_LOGGING_CATEGORY(lcTypedBox, "TypedBox")

constexpr const char* kWrongType =
    "The box \"%1\" holds a %2 under \"%3\" where a %4 is expected; reading the default.";

}  // namespace

QMetaObject::Connection TypedBox::listen(const QStringList& keys, QObject* context,
                                         std::function<void()> onChange) const {
  QList<BoxKey> boxKeys;
  for (const QString& key : keys) boxKeys.append(key);
  return m_box->listen(boxKeys, context, std::move(onChange));
}

QVariant TypedBox::stored(const char* key, QMetaType expected) const {
  const QVariant value = m_box->get(QString(key));
  if (!value.isValid() || value.metaType() == expected) return value;
  qCCritical(lcTypedBox).noquote()
      << QString(kWrongType).arg(m_box->name(), value.metaType().name(), key, expected.name());
  return {};
}

}  // namespace meridale

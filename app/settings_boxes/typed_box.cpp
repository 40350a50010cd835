/*
 * Does the untyped work behind the header's templates: stored() hands back either a QVariant of
 * exactly the expected type or an invalid one, and get() turns the invalid one into the setting's
 * default.
 */
#include "app/settings_boxes/typed_box.h"

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr const char* kWrongType = "A stored value has the wrong type; reading the default.";

}  // namespace

QMetaObject::Connection TypedBox::listen(const QStringList& keys, QObject* context,
                                         std::function<void()> onChange) const {
  QList<BoxKey> boxKeys;
  for (const QString& key : keys) boxKeys.append(key);
  return m_box->listen(boxKeys, context, std::move(onChange));
}

QVariant TypedBox::stored(const char* key, QMetaType expected) const {
  const QVariant value = m_box->get(QString(key));
  // An absent key leaves here as an invalid value without a log entry. The types must match
  // exactly: an int under a bool setting is reported, not converted.
  if (!value.isValid() || value.metaType() == expected) return value;
  VellLogger::error<TypedBox>(kWrongType,
                              {.data = nlohmann::ordered_json{{"box", m_box->name().toStdString()},
                                                              {"key", key},
                                                              {"stored", value.metaType().name()},
                                                              {"expected", expected.name()}}});
  return {};
}

}  // namespace meridale

#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "app/pages/entity/share/share_environment.h"
#include "packages/core/entity.h"

class QAbstractButton;

namespace meridale {

class BulkEntityTagPassportCard;
class EntityPassportCard;
class TimeControlsStore;

/// The share sheet of one entity: its passport card with details, then "Copy as image",
/// "Copy as text", "Share as Image" and "Share as Text". No action closes it.
class ShareEntitySheet : public QWidget {
  Q_OBJECT
 public:
  /// `store` is the screen's, provided to the sheet's views.
  ShareEntitySheet(Entity entity, ShareEnvironment environment, TimeControlsStore* store,
                   QWidget* parent = nullptr);

  /// Shows the sheet over `context` with the store provided above it; completes when the sheet
  /// closes.
  static QCoro::Task<> show(QWidget* context, Entity entity, ShareEnvironment environment);

  EntityPassportCard* card() const { return m_card; }
  /// "copyImage", "copyText", "shareImage", "shareText" or "close".
  QAbstractButton* button(const char* name) const;

  /// The whole body: a scroll area alone would ask for a few lines only.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* m_body = nullptr;
  Entity m_entity;
  ShareEnvironment m_environment;
  QPointer<TimeControlsStore> m_store;
  EntityPassportCard* m_card;
};

/// The share sheet of a tag group: its card laid out 460 wide and scaled to fit, then the same
/// four actions for the group.
class ShareBulkEntityTagSheet : public QWidget {
  Q_OBJECT
 public:
  ShareBulkEntityTagSheet(std::vector<std::string> tags, std::vector<Entity> entities,
                          ShareEnvironment environment, TimeControlsStore* store,
                          QWidget* parent = nullptr);

  static QCoro::Task<> show(QWidget* context, std::vector<std::string> tags,
                            std::vector<Entity> entities, ShareEnvironment environment);

  BulkEntityTagPassportCard* card() const { return m_card; }
  QAbstractButton* button(const char* name) const;

 private:
  std::vector<std::string> m_tags;
  std::vector<Entity> m_entities;
  ShareEnvironment m_environment;
  BulkEntityTagPassportCard* m_card;
};

}  // namespace meridale

#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "app/pages/entity/add/add_entity_page.h"

namespace meridale {

class Box;
class EffectiveTimeControlsProvider;
class PageRegistry;
class ServiceLocator;
class TimeControlsStore;

/// The view of "/create": the add page under its own time controls for the signed-in user,
/// so the preview, the user's card and the reset button share one picked moment. The page is
/// made once the wrapper is first shown, under the window's theme and language.
class AddEntityPageWrapper : public QWidget {
  Q_OBJECT
 public:
  AddEntityPageWrapper(AddEntityPageServices services, std::optional<QString> query,
                       QWidget* parent = nullptr);

  TimeControlsStore& timeControls() const;
  /// Null until the wrapper is first shown.
  AddEntityPage* page() const { return m_page; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  AddEntityPageServices m_services;
  std::optional<QString> m_query;
  EffectiveTimeControlsProvider* m_provider;
  AddEntityPage* m_page = nullptr;
};

/// Registers "AddEntityPageWrapper" with the app's services from `locator`, read when the page
/// is built; the route's text extra becomes the page's query.
void registerAddEntityPage(PageRegistry& registry, ServiceLocator& locator, Box& settings);

}  // namespace meridale

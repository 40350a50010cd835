#pragma once

#include <QWidget>
#include <memory>

#include "app/pages/home/home_page.h"

namespace meridale {

class PageRegistry;
class ServiceLocator;
class SignPostOverlay;
class TimeControlsStore;

/// The view of "/home": makes the page's time controls (from the user's zone, else the
/// device's) and its home store, provides both to everything below, and shows the page inside
/// its sign-post overlay once it is first shown, when the theme and language above it can be
/// found. The store is disposed after the page.
class HomePageWrapper : public QWidget {
  Q_OBJECT
 public:
  explicit HomePageWrapper(HomePageServices services, QWidget* parent = nullptr);
  ~HomePageWrapper() override;

  HomeStore& store() const { return *m_store; }
  TimeControlsStore& timeControls() const { return *m_timeControls; }
  /// Null until the wrapper is first shown.
  HomePage* page() const { return m_page; }
  SignPostOverlay* signPosts() const { return m_signPosts; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  HomePageServices m_services;
  std::unique_ptr<TimeControlsStore> m_timeControls;
  std::unique_ptr<HomeStore> m_store;
  HomePage* m_page = nullptr;
  SignPostOverlay* m_signPosts = nullptr;
};

/// The home page's services as the app has them in `locator`, read when the page is built.
HomePageServices homePageServices(ServiceLocator& locator, Box& settings);

/// Registers "HomePageWrapper", built with the services `services` gives at that moment.
void registerHomePage(PageRegistry& registry, std::function<HomePageServices()> services);

}  // namespace meridale

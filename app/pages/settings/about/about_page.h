#pragma once

#include <QWidget>

#include "app/pages/settings/about/about_links.h"
#include "app/pages/settings/settings_page_services.h"

namespace meridale {

class AboutTile;
class Box;

/// The page at "/settings/about": the about card under the app bar "About".
class AboutPage : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open box "settings".
  AboutPage(Box& settings, SettingsPageServices services, AboutLinks links = AboutLinks::deployed(),
            QWidget* parent = nullptr);

  /// Null until the page is first shown.
  AboutTile* tile() const { return m_tile; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Box& m_settings;
  SettingsPageServices m_services;
  AboutLinks m_links;
  AboutTile* m_tile = nullptr;
  bool m_logged = false;
};

}  // namespace meridale

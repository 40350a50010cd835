#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/pages/settings/settings_page_services.h"
#include "app/ui/kit/settings_box_listener_mixin.h"

class QScrollArea;
class QVBoxLayout;

namespace meridale {

class AnimationController;
class AppNumberFormat;
class AsyncLoadingBuilder;
class Box;
class EntityCard;
class NotificationSettingsWatcher;
class SettingsNavTile;
class SliderSoundVolumeTile;

/// The application settings at "/settings/app": permissions, reminder sync, clock, window,
/// slider options, each written to the "settings" box the moment it changes, over the card of
/// the user's own entity pinned to the bottom, which follows every change. A box change updates
/// the rows in place; a language change builds them anew.
class AppSettingsPage : public QWidget, public SettingsBoxListenerMixin {
  Q_OBJECT
 public:
  static constexpr qint64 kPreviewDelayMs = 200;
  static constexpr qint64 kPreviewSlideMs = 400;

  /// `settings` is the open box "settings"; without `services.appManager` or a user the page
  /// shows no preview card.
  AppSettingsPage(Box& settings, SettingsPageServices services, QWidget* parent = nullptr);
  ~AppSettingsPage() override;

  /// The row of a box key ("show_seconds"), or of "notifications"; null when absent.
  SettingsNavTile* row(const QString& key) const;
  SliderSoundVolumeTile* volumeTile() const { return m_volume; }
  /// The pinned preview group; null without a user.
  QWidget* preview() const { return m_preview; }
  EntityCard* previewCard() const { return m_card; }
  /// Whether a tray switch is running.
  bool traySwitchRunning() const;
  /// Builds the rows anew at once, as a language change does.
  void rebuildNow() { rebuild(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void onSettingsChanged() override;

 private:
  void build();
  void rebuild();
  // The row that holds the focus, by its key, and which of its Tab stops has it.
  std::optional<std::pair<QString, int>> focusedRowControl() const;
  void focusRowControl(const std::pair<QString, int>& control);
  void refreshRows();
  // Scrolls the list until the focused control's row shows whole, above the pinned card.
  void showFocused(QWidget* focus);
  void placePreview();
  void onTrayChanged(bool enable);
  QCoro::Task<> switchTray(bool enable);
  QCoro::Task<> storeDensity(qint64 density);

  Box& m_settings;
  SettingsPageServices m_services;
  NotificationSettingsWatcher* m_watcher = nullptr;
  AsyncLoadingBuilder* m_trayBusy = nullptr;
  QWidget* m_body = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_column = nullptr;
  QVBoxLayout* m_columnLayout = nullptr;
  std::map<QString, SettingsNavTile*> m_rows;
  // Each shows the box's current value in one row.
  using RowRefresh = std::function<void(const SettingsBox&, const AppNumberFormat&)>;
  std::vector<RowRefresh> m_refreshes;
  SliderSoundVolumeTile* m_volume = nullptr;
  QWidget* m_preview = nullptr;
  EntityCard* m_card = nullptr;
  std::unique_ptr<AnimationController> m_slide;
  bool m_logged = false;
  // Which Tab stop of the row that holds the focus for one of its own it had.
  int m_heldStop = -1;
};

}  // namespace meridale

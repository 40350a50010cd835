#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace meridale {

class SettingsNavTile;
class SettingsSwitch;

/// The settings row of the device time-zone option: "Auto Detect" with a switch showing
/// `value`. The whole row is the control; it stores nothing, its owner does.
class AutoDetectTimezoneTile : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    bool value = false;
    /// Gets the negation of `value` on a tap; absent makes the row inert.
    std::function<QCoro::Task<>(bool)> onChanged;
    /// Replaces the standard description.
    std::optional<QString> description;
  };

  explicit AutoDetectTimezoneTile(Params params, QWidget* parent = nullptr);

  /// The owner's rebuild with new params.
  void setParams(Params params);
  const Params& params() const { return m_params; }
  /// What a tap on the row does: `onChanged` with the negation of `value`, if given.
  void tap();

  /// The row; null until the tile is first shown.
  SettingsNavTile* tile() const { return m_tile; }
  SettingsSwitch* toggle() const { return m_switch; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  Params m_params;
  SettingsNavTile* m_tile = nullptr;
  SettingsSwitch* m_switch = nullptr;
};

}  // namespace meridale

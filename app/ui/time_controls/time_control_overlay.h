#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/ui/time_controls/reminder_interfaces.h"
#include "packages/tamsel_ui/animated_value.h"

namespace meridale {

class TimeControlsStore;

/// Keeps its slot and shows its body only while the nearest store is custom: the body slides or
/// fades over 350 ms and lets clicks through while hidden.
class CustomMomentControl : public QWidget {
  Q_OBJECT
 public:
  /// The store found above this widget once shown; null before.
  TimeControlsStore* store() const { return m_store; }
  /// How far shown the body is now: 0 hidden, 1 at rest.
  double shownFraction() const { return m_shown ? m_shown->value() : 0.0; }

 protected:
  CustomMomentControl(QWidget* body, QWidget* parent);
  // Places the body for a shown fraction.
  virtual void applyShown(double fraction) = 0;
  QWidget* body() const { return m_body; }
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool isCustom() const;
  void follow();
  void showBodyFor(double fraction);

  QWidget* m_body;
  QPointer<TimeControlsStore> m_store;
  std::unique_ptr<AnimatedValue<double>> m_shown;
};

/// The bottom panel of a custom moment with "Set Reminder" and "Reset"; reminders are for
/// `entity`, else the store's focal entity.
class TimeControlOverlay : public CustomMomentControl {
  Q_OBJECT
 public:
  explicit TimeControlOverlay(ReminderServices services, std::optional<Entity> entity = {},
                              QWidget* parent = nullptr);
  QSize sizeHint() const override;
  /// The entity as stored now, after an edit on the page that holds the overlay.
  void setEntity(const std::optional<Entity>& entity) {
    // Entity is built, not assigned.
    m_entity.reset();
    if (entity) m_entity.emplace(*entity);
  }

 protected:
  void applyShown(double fraction) override;

 private:
  ReminderServices m_services;
  std::optional<Entity> m_entity;
};

/// A single "Reset" that fades (`fade`) or slides in from below while the moment is custom.
class TimeControlResetButton : public CustomMomentControl {
  Q_OBJECT
 public:
  explicit TimeControlResetButton(bool fade, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void applyShown(double fraction) override;

 private:
  bool m_fade;
};

}  // namespace meridale

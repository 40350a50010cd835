#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <chrono>

#include "app/utils/wall_clock_state_mixin.h"
#include "packages/core/entity.h"

class QLabel;

namespace meridale {

class Box;

/// Puts the share resources (the logo) into the application's resources, once.
void registerShareResources();

/// The value of one event row of a passport card: the event's time today, the time since its
/// last and until its next occurrence, and its icon. Always relative to the present moment, so
/// the durations move on with the wall clock's minutes while the tile is shown.
class EntityPassportEventTile : public QWidget, public WallClockStateMixin {
  Q_OBJECT
 public:
  /// `icon` names one of the project's vectors: "moon-01", "sunrise", "sun" or "sunset".
  EntityPassportEventTile(const Entity& entity, QString icon, std::chrono::seconds offset,
                          Box& settings, QWidget* parent = nullptr);

  QString timeText() const;
  QString lastText() const;
  QString nextText() const;

 protected:
  void wallClockChanged() override;

 private:
  void refreshTexts();

  Entity m_entity;
  std::chrono::seconds m_offset;
  Box& m_box;
  QLabel* m_time;
  QLabel* m_last;
  QLabel* m_next;
};

/// The branding row: the logo, "Meridale" and the product's web address.
class EntityPassportBrandingTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLogoDecodeSide = 128;

  explicit EntityPassportBrandingTile(QWidget* parent = nullptr);
  /// The logo as decoded, 128 by 128.
  const QImage& logo() const { return m_logo; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage m_logo;
};

/// A thin divider across the card.
QWidget* passportDivider(QWidget* parent = nullptr);

}  // namespace meridale

#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <chrono>

#include "packages/core/entity.h"

class QLabel;

namespace meridale {

class Box;

/// The share resources (logo and event vectors) are in the application's resources.
void registerShareResources();

/// A vector asset drawn `height` high in one colour; nothing when the asset is missing.
class TintedVector : public QWidget {
  Q_OBJECT
 public:
  TintedVector(QString assetPath, int height, QColor color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString m_assetPath;
  QColor m_color;
};

/// The value of one event row of a passport card: the event's time today, the time since its
/// last and until its next occurrence, and its icon. Always relative to the present moment.
class EntityPassportEventTile : public QWidget {
  Q_OBJECT
 public:
  EntityPassportEventTile(const Entity& entity, QString iconAsset, std::chrono::seconds offset,
                          Box& settings, QWidget* parent = nullptr);

  QString timeText() const;
  QString lastText() const;
  QString nextText() const;

 private:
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

/// One row of a passport card: the label at the start, the value at the end, inset 16.
QWidget* passportRow(QWidget* label, QWidget* value, QWidget* parent = nullptr,
                     Qt::Alignment alignment = Qt::AlignVCenter);
/// A thin divider across the card.
QWidget* passportDivider(QWidget* parent = nullptr);

}  // namespace meridale

#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/pages/not_found/lost_time_painter.h"

class QBoxLayout;
class QScrollArea;

namespace meridale {

class AnimationController;
class Box;
class LineHeightText;
class TransformEffect;
class VellTextButton;

/// The square behind the not-found number: `LostTimePainter` with the orbit's progress, then
/// "404" in the wordmark font with its shadow, centred and shrunk to fit. At most `maxSide`
/// square.
class NotFoundNumberScene : public QWidget {
  Q_OBJECT
 public:
  NotFoundNumberScene(int maxSide, QWidget* parent = nullptr);

  int maxSide() const { return m_maxSide; }
  void setMaxSide(int side);
  const LostTimePainter& painter() const { return m_painter; }
  void setProgress(double progress);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return std::min(width, m_maxSide); }
  QSize sizeHint() const override { return {m_maxSide, m_maxSide}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_maxSide;
  LostTimePainter m_painter;
};

/// The router's page for a location it cannot match: a night sky, the number scene with its
/// orbiting dot, and a message whose button runs `onAction`. Below 720 of body width the scene
/// sits above the message, from 720 beside it. The entrance takes 900 ms and the orbit 24 s,
/// repeating; with reduced motion asked on the animation clock both stay still at their end and
/// start.
class NotFoundPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 720;
  static constexpr qint64 kEntranceMs = 900;
  static constexpr qint64 kOrbitMs = 24000;
  static constexpr int kCompactSide = 300;
  static constexpr int kWideSide = 430;
  static constexpr int kMaxContentWidth = 1060;

  /// `settings` is the open "settings" box.
  NotFoundPage(Box& settings, std::function<void()> onAction, QWidget* parent = nullptr);
  ~NotFoundPage() override;

  bool isCompact() const { return m_compact; }
  double entranceValue() const;
  double orbitValue() const;
  bool isOrbiting() const;
  NotFoundNumberScene* numberScene() const { return m_scene; }
  QWidget* message() const { return m_message; }
  VellTextButton* homeButton() const { return m_button; }
  QScrollArea* scrollArea() const { return m_scroll; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMessage();
  void compactLayout();
  void wideLayout();
  void placeBody();
  void applyEntrance(double value);

  Box& m_settings;
  std::function<void()> m_onAction;
  QScrollArea* m_scroll;
  QWidget* m_body;
  QWidget* m_content;
  NotFoundNumberScene* m_scene;
  QWidget* m_message;
  QList<LineHeightText*> m_texts;
  VellTextButton* m_button = nullptr;
  TransformEffect* m_sceneEffect;
  TransformEffect* m_messageEffect;
  std::unique_ptr<AnimationController> m_entranceController;
  std::unique_ptr<AnimationController> m_orbitController;
  bool m_started = false;
  bool m_compact = true;
  bool m_laidOut = false;
};

}  // namespace meridale

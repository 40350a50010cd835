#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/utils/wall_clock_state_mixin.h"

namespace meridale {

/// A widget whose content is made from the current time of one shared wall clock and made
/// again at every change of that time.
class WallClockBuilder : public QWidget, public WallClockStateMixin {
 public:
  /// Makes the content for a time; the result is parented to the builder. Returning the
  /// previous content keeps it.
  using Builder = std::function<QWidget*(QWidget* context, const QDateTime& now)>;

  /// follow = false shows the time at creation and never ticks.
  WallClockBuilder(WallClockMode mode, Builder builder, bool follow = true,
                   QWidget* parent = nullptr);
  ~WallClockBuilder() override;

  /// The content made last.
  QWidget* content() const { return m_content; }

 protected:
  WallClockMode wallClockMode() const override { return m_mode; }
  bool wallClockEnabled() const override { return m_follow; }
  void wallClockChanged() override;

 private:
  void build();

  WallClockMode m_mode;
  Builder m_builder;
  bool m_follow;
  QPointer<QWidget> m_content;
};

}  // namespace meridale

#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "packages/vell_effects/effect.h"
#include "packages/vell_effects/effect_query.h"
#include "packages/vell_effects/single_child_view.h"

namespace meridale {

class TransformEffect;

// Shows its child under an effect interpolated from `start` to `end` by the
// progress of the nearest animated effect above it (0 without one).
class EffectWidget : public SingleChildView {
  Q_OBJECT
 public:
  // Takes ownership of `child`. Without `start`, the view starts at `end`.
  EffectWidget(EffectPtr end, EffectPtr start, QWidget* child, QWidget* parent = nullptr);

  // A new configuration: moves from the look last shown to `end` as the animated
  // effect replays. An equal end, or one of another kind, changes nothing.
  void setEnd(EffectPtr end);

  // The query last published to this view, if any animated effect drives it.
  const std::optional<EffectQuery>& query() const { return m_query; }
  // Called by the animated effect that drives this view; nullopt when none does.
  void setQuery(const std::optional<EffectQuery>& query);

  // The look shown now (for tests and painting).
  EffectLook currentLook() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // An aligned look places the child at its own size hint: no height for a width then.
  bool hasHeightForWidth() const override;

 signals:
  // The published query changed (rolling views below follow it).
  void queryChanged();

 protected:
  void placeChild() override;

 private:
  void rebuild();

  EffectPtr m_start;
  EffectPtr m_end;
  bool m_hasOwnStart;
  double m_lastValue = 0.0;
  std::optional<EffectQuery> m_query;
};

}  // namespace meridale

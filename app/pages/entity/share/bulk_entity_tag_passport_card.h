#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/pages/entity/share/share_environment.h"
#include "app/ui/tags/group_info.h"

class QLabel;

namespace meridale {

template <class T>
class AnimatedValue;
class EffectiveTimeControlsProvider;
class EntityPassportCard;
class Sky;
class SunlightSlider;

/// A tag group on the sky of its average time: a sunlight slider with every member's avatar at
/// its local time of day, the tag title, the average and median time, small passport cards of
/// the members when there are at most five, and the branding row. Always at the present moment.
class BulkEntityTagPassportCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 24;
  static constexpr int kSliderHeight = 72;
  static constexpr int kMaxMiniCards = 5;
  /// A change of the content's height is followed over this time, the content clipped.
  static constexpr qint64 kResizeMs = 300;

  BulkEntityTagPassportCard(std::vector<std::string> tags, std::vector<Entity> entities,
                            const ShareEnvironment& environment, QWidget* parent = nullptr);
  ~BulkEntityTagPassportCard() override;

  QSize sizeHint() const override;

  const GroupInfo& info() const { return m_info; }
  SunlightSlider* slider() const { return m_slider; }
  QString averageText() const;
  QString medianText() const;
  QList<EntityPassportCard*> miniCards() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void clip();
  void followContentHeight(bool animate);

 private:
  GroupInfo m_info;
  QWidget* m_content = nullptr;
  int m_contentHeight = -1;
  std::unique_ptr<AnimatedValue<double>> m_height;
  Sky* m_sky = nullptr;
  SunlightSlider* m_slider = nullptr;
  QLabel* m_average = nullptr;
  QLabel* m_median = nullptr;
};

}  // namespace meridale

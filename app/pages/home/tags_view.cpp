/*
 * Draws the home screen's tags as a scrolling row of chips that filter the entity list. The row
 * follows the store's live tags and builds an item for a tag through a factory; each item then
 * watches the filter and the number of carriers by itself. A tap writes to the store first, and
 * the chip and its count badge are then redrawn from what the store holds, so the widgets keep no
 * selection of their own to fall out of step.
 */
#include "app/pages/home/tags_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "app/pages/home/home_store.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/tags/tag_chip.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/animated_value.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

namespace {

// The count badge: a small rounded chip at a fifth of the on-surface colour. Its size moves to
// each new count's size (zero while hidden) over 300 ms; the number is clipped meanwhile.
class TagCountBadge : public QWidget {
 public:
  static constexpr qint64 kResizeMs = 300;

  TagCountBadge() {
    m_label = new QLabel(this);
    QFont small = m_label->font();
    small.setPointSizeF(10);
    m_label->setFont(small);
    m_label->setContentsMargins(4, 0, 4, 0);
    m_label->setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  void setCount(int count) {
    m_label->setText(QString::number(count));
    // A count of 1 gives an empty target, so the badge closes; other counts, 0 included, take the
    // label's own size. The label gets its full size at once, and only the badge around it
    // animates and clips it.
    m_target = count == 1 ? QSizeF(0, 0) : QSizeF(m_label->sizeHint());
    m_label->resize(m_label->sizeHint());
    // Before the first show there is no animation yet, and shownSize answers with the target
    // directly.
    if (m_size) m_size->animateTo(m_target);
    updateGeometry();
    update();
  }
  QString text() const { return m_label->text(); }
  bool shown() const { return !m_target.isEmpty(); }

  QSize sizeHint() const override { return shownSize().toSize(); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // Show events come again whenever the badge reappears, and the animation made at the first one
    // is kept. It starts at the current target, so that show plays nothing. A later move from 0 to
    // 20 pixels wide passes through 0 + (20 - 0) * 0.5 = 10 when the eased t is 0.5.
    if (m_size) return;
    // Made when first shown, so it runs on the clock of the tree the badge sits in.
    m_size = std::make_unique<AnimatedValue<QSizeF>>(
        AnimationClock::of(this), m_target,
        [](const QSizeF& a, const QSizeF& b, double t) { return a + (b - a) * t; }, kResizeMs,
        Curves::easeOutQuart());
    // A repaint alone would not do: updateGeometry makes the surrounding layout ask for sizeHint
    // again at each step, so the space given follows the animated size.
    m_size->onChanged([this](const QSizeF&) {
      updateGeometry();
      update();
    });
  }

  void paintEvent(QPaintEvent*) override {
    const QColor on = ThemeProvider::colorSchemeOf(this).onSurface;
    QPalette palette = m_label->palette();
    // The palette is set only when the theme's colour differs, because a palette change makes the
    // label repaint. This comes before the empty-size return, so a closed badge also has the right
    // colour when it opens.
    if (palette.color(QPalette::WindowText) != on) {
      palette.setColor(QPalette::WindowText, on);
      m_label->setPalette(palette);
    }
    const QSizeF size = shownSize();
    if (size.isEmpty()) return;
    QColor fill = on;
    fill.setAlphaF(0.2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(QPointF(), size), 4, 4);
  }

 private:
  QSizeF shownSize() const { return m_size ? m_size->value() : m_target; }

  QLabel* m_label;
  QSizeF m_target{0, 0};
  std::unique_ptr<AnimatedValue<QSizeF>> m_size;
};

}  // namespace

TagItemView::TagItemView(HomeStore& store, std::string tag, std::function<void(bool)> onToggle,
                         QWidget* parent)
    : QWidget(parent), m_store(store), m_tag(std::move(tag)), m_onToggle(std::move(onToggle)) {
  auto* badge = new TagCountBadge;
  m_badge = badge;
  // Built in its current state: nothing plays at the first build.
  const auto selected = m_store.selectedTags();
  m_chip = new TagChip({.label = QString::fromStdString(m_tag),
                        .selected = std::ranges::find(selected, m_tag) != selected.end(),
                        .onTap = [this] { toggle(); },
                        .compact = true,
                        .trailing = badge});
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_chip);

  // The expression reads the filter, the account and the entity list, so a change in one of them
  // that alters the selection or the count leads to a refresh.
  m_reaction = std::make_unique<Reaction<std::pair<bool, int>>>(
      [this] {
        const auto selected = m_store.selectedTags();
        return std::pair{std::ranges::find(selected, m_tag) != selected.end(), carriers()};
      },
      [this](const std::pair<bool, int>&) { refresh(); });
  // Gives the badge its first count; as it has not been shown yet, the size is taken without
  // animation.
  refresh();
}

TagItemView::~TagItemView() = default;

// Counts over the whole list, whatever filter is set. With "work" on a and b and "gym" on c,
// "work" gives 2 and "gym" gives 1, which closes its badge. An entity without a tag slot is
// skipped, a tag repeated within one slot counts once, and without an account the result is 0.
int TagItemView::carriers() const {
  const SharedValue<Account> account = m_store.sharedAccount();
  if (!account) return 0;
  int count = 0;
  for (const Entity& entity : m_store.entities()) {
    const std::vector<std::string>* slot = account->tagsOf(entity.id());
    if (slot && std::ranges::find(*slot, m_tag) != slot->end()) ++count;
  }
  return count;
}

// The cast holds because the constructor alone sets m_badge, and to a TagCountBadge; that type is
// local to this source, so the header can only name a QWidget.
bool TagItemView::badgeShown() const { return static_cast<TagCountBadge*>(m_badge)->shown(); }

QString TagItemView::badgeText() const {
  return badgeShown() ? static_cast<TagCountBadge*>(m_badge)->text() : QString();
}

void TagItemView::refresh() {
  const auto selected = m_store.selectedTags();
  m_chip->setSelected(std::ranges::find(selected, m_tag) != selected.end());
  const int count = carriers();
  static_cast<TagCountBadge*>(m_badge)->setCount(count);
}

void TagItemView::toggle() {
  const auto selected = m_store.selectedTags();
  // The new state comes from the store's filter, not from how the chip looks: a tag absent from it
  // is about to be selected.
  const bool nowSelected = std::ranges::find(selected, m_tag) == selected.end();
  if (nowSelected)
    m_store.addSelectedTag(m_tag);
  else
    m_store.removeSelectedTag(m_tag);
  m_store.setIsReorderable(false);
  if (m_onToggle) m_onToggle(nowSelected);
  // Brings chip and badge up to date before the tap handler returns, whenever the reaction itself
  // runs.
  refresh();
}

TagsView::TagsView(HomeStore& store, QWidget* parent) : QScrollArea(parent), m_store(store) {
  setFixedHeight(kHeight);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);

  m_row = new QWidget;
  m_row->setAutoFillBackground(false);
  auto* layout = new QHBoxLayout(m_row);
  // The stretch after the chips takes the spacing as the 8 pixels after the last one.
  layout->setContentsMargins(8, 0, 0, 0);
  layout->setSpacing(8);
  // Takes the spare width when the chips are narrower than the view, so they stay together at the
  // start of the row.
  layout->addStretch();
  setWidget(m_row);
  m_children = std::make_unique<KeyedChildren<std::string>>(layout);

  m_reaction = std::make_unique<Reaction<std::vector<std::string>>>(
      [this] { return m_store.liveTags(); }, [this](const auto&) { sync(); });
  sync();
}

TagsView::~TagsView() = default;

void TagsView::sync() {
  m_children->sync(m_store.liveTags(), [this](const std::string& tag) -> QWidget* {
    auto* item = new TagItemView(m_store, tag, [](bool selected) {
      if (!selected) return;
      startDetached(StatService::logTagsFiltered());
      startDetached(EventsRecorder::instance().recordEvent(usage_events::kTagsFiltered));
    });
    // Chips keep their width; the row scrolls instead.
    item->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return item;
  });
}

std::vector<TagItemView*> TagsView::items() const {
  std::vector<TagItemView*> out;
  const auto* layout = m_row->layout();
  // The layout also holds the stretch, whose widget() is null; qobject_cast passes null through,
  // so only chips are collected.
  for (int i = 0; i < layout->count(); ++i)
    if (auto* item = qobject_cast<TagItemView*>(layout->itemAt(i)->widget())) out.push_back(item);
  return out;
}

}  // namespace meridale

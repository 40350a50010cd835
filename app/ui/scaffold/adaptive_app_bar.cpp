#include "app/ui/scaffold/adaptive_app_bar.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include "app/l10n/localization_scope.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/scaffold/default_bottom_bar.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/title_bar_strip.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

AdaptiveAppBar::AdaptiveAppBar(Box& settings, Options options, QWidget* parent)
    : QWidget(parent), SettingsBoxListenerMixin(this, settings), m_options(std::move(options)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  m_content = new DefaultBottomBar({m_options.leading, m_options.title, m_options.actions}, this);
  rebuild();
  initSettingsListener();
}

QSize AdaptiveAppBar::sizeHint() const {
  return {m_content ? m_content->sizeHint().width() : 0, rowHeight() + titleBarStripHeight()};
}

void AdaptiveAppBar::onSettingsChanged() {
  // A hidden bar (a page under another) rebuilds when it shows again, when it knows again
  // whether a page lies below it.
  if (isVisible()) rebuild();
}

void AdaptiveAppBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The back button's name is the toolkit's text of the language now shown.
  if (event->type() == QEvent::LanguageChange && isVisible()) rebuild();
}

void AdaptiveAppBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  rebuild();
}

bool AdaptiveAppBar::canDismiss() const {
  const auto* navigator = AncestorLookup::nearest<BackNavigator>(this);
  return navigator && navigator->canPop();
}

QWidget* AdaptiveAppBar::makeBackButton() {
  const LocalizationScope* scope = LocalizationScope::find(this);
  AppBarButton::Options back;
  back.icon = VellBackButton::kIcon;
  back.tooltip = scope ? scope->toolkit().backButtonTooltip() : QString();
  WellDecoration shape;
  shape.kind = WellDecoration::Kind::shape;
  shape.shape = Decoration::Shape::roundedSuperellipse;
  shape.radii = allCorners(kBackButtonRadius);
  back.decoration = shape;
  back.onPressed = [this] { goBack(); };
  return new AppBarButton(back);
}

void AdaptiveAppBar::goBack() {
  auto* navigator = AncestorLookup::nearest<BackNavigator>(this);
  if (!navigator) return;
  if (navigator->canPop()) {
    navigator->pop();
  } else if (m_options.popTarget) {
    navigator->setSystemTitle(m_options.popTarget->title);
    navigator->go(m_options.popTarget->name);
  }
}

void AdaptiveAppBar::setTitle(const QString& title) {
  m_options.title = title;
  if (QLabel* label = m_content->titleLabel()) {
    label->setText(title);
    label->setAccessibleName(title);
  }
}

void AdaptiveAppBar::rebuild() {
  applyTextColor(this, ThemeProvider::colorSchemeOf(this).onSurface);

  // The caller's own start view stays; the implied back button is made anew, so it follows
  // the router and the language.
  if (!m_options.leading) {
    const bool wayBack = canDismiss() || m_options.popTarget;
    m_backButton = m_options.automaticallyImplyLeading && wayBack ? makeBackButton() : nullptr;
    m_content->setLeading(m_backButton);
  }
  m_content->setGeometry(0, height() - rowHeight(), width(), rowHeight());
  m_content->setVisible(rowHeight() > 0);
  updateGeometry();
  update();
}

void AdaptiveAppBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The row sits at the bottom; above it lies the title strip's space, when the bar has it.
  m_content->setGeometry(0, height() - rowHeight(), width(), rowHeight());
}

void AdaptiveAppBar::paintEvent(QPaintEvent*) {
  if (!m_options.backgroundColor) return;
  QPainter(this).fillRect(rect(), *m_options.backgroundColor);
}

}  // namespace meridale

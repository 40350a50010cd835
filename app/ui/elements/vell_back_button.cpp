#include "app/ui/elements/vell_back_button.h"

#include <QEvent>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

VellBackButton::VellBackButton(Options options, QWidget* parent)
    : AppBarButton(AppBarButton::Options{}, parent) {
  setOptions(std::move(options));
}

void VellBackButton::setOptions(Options options) {
  m_options = std::move(options);
  AppBarButton::setOptions(barOptions());
}

AppBarButton::Options VellBackButton::barOptions() {
  const LocalizationScope* scope = LocalizationScope::find(this);
  AppBarButton::Options o;
  o.icon = kIcon;
  o.tooltip = scope ? scope->toolkit().backButtonTooltip() : QString();
  o.onPressed = m_options.onPressed ? m_options.onPressed : [this] { goBack(); };
  // Square on the left, where the button meets the window's edge.
  WellDecoration shape;
  shape.kind = WellDecoration::Kind::shape;
  shape.shape = Decoration::Shape::roundedSuperellipse;
  shape.radii = CornerRadii{0, 12, 12, 0};
  o.decoration = shape;
  return o;
}

void VellBackButton::goBack() {
  auto* navigator = AncestorLookup::nearest<BackNavigator>(this);
  if (!navigator) return;
  if (navigator->canPop()) {
    // The page that pushed this one restores its own title.
    navigator->pop();
  } else if (m_options.popTarget) {
    navigator->setSystemTitle(m_options.popTarget->title);
    navigator->go(m_options.popTarget->name);
  } else {
    navigator->setSystemTitle(AppLocalizations::of(this).commonHome());
    navigator->go(kHomeRoute);
  }
}

// The tooltip is the toolkit's text: read again once the button sits in its tree, and
// when the language changes.
void VellBackButton::changeEvent(QEvent* event) {
  AppBarButton::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) AppBarButton::setOptions(barOptions());
}

void VellBackButton::showEvent(QShowEvent* event) {
  AppBarButton::showEvent(event);
  AppBarButton::setOptions(barOptions());
}

}  // namespace meridale

/*
 * Wraps the content of a settings page in a padded column, puts that in a see-through scroll area
 * and sets it under an app bar in a scaffold. Each widget is handed on to the next, so the caller
 * gives up the content and receives a single root widget.
 */
#include "app/pages/settings/settings_page_frame.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/routing/app_routes.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/kit/scroll_area_focus.h"
#include "app/ui/kit/thumb_reach_spacer.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {
constexpr int kSettingsPageInset = 16;
}  // namespace

void makeClearScrollArea(QScrollArea* scroll, const QWidget* context) {
  scroll->setFrameShape(QFrame::NoFrame);
  followHoverWhileScrolling(scroll);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setAutoFillBackground(false);
  // The viewport is a widget of its own and would still paint a background over what lies behind.
  scroll->viewport()->setAutoFillBackground(false);
  // The scroll area fills its content by default.
  if (scroll->widget()) scroll->widget()->setAutoFillBackground(false);
  makeClearScrollBar(scroll->verticalScrollBar(), context);
  focusOnlyWhenScrollable(scroll);
  revealFocusedChild(scroll);
}

PopTarget settingsHubTarget(const AppLocalizations& texts) {
  return {QString::fromLatin1(kSettingsLocation), texts.settingsSystemTitle()};
}

QWidget* settingsPageFrame(Box& settings, std::optional<QString> systemTitle,
                           const QString& barTitle, QWidget* content, PopTarget popTarget) {
  auto* column = new QWidget;
  column->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(column);
  // No bottom margin, because the spacer after the content provides the room there.
  layout->setContentsMargins(kSettingsPageInset, kSettingsPageInset, kSettingsPageInset, 0);
  layout->setSpacing(0);
  layout->addWidget(content);
  layout->addWidget(new ThumbReachSpacer);
  // The column grows to the height of the viewport; the stretch takes up the surplus, so short
  // content stays at the top.
  layout->addStretch();

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(column);
  // Must follow setWidget, which turns the column's background fill back on.
  makeClearScrollArea(scroll, content);
  // A Tab stop of its own while it scrolls (for the arrow keys): readers hear it as the page.
  scroll->setAccessibleName(barTitle);

  auto* bar = new AdaptiveAppBar(settings, {.title = barTitle, .popTarget = std::move(popTarget)});
  return new CustomScaffold(settings,
                            {.body = scroll, .appBar = bar, .systemTitle = std::move(systemTitle)});
}

}  // namespace meridale

#include "app/pages/settings/settings_page_frame.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/kit/thumb_reach_spacer.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/custom_scaffold.h"

namespace meridale {

namespace {
constexpr int kSettingsPageInset = 16;
}  // namespace

QWidget* settingsPageFrame(Box& settings, std::optional<QString> systemTitle,
                           const QString& barTitle, QWidget* content) {
  auto* column = new QWidget;
  column->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(kSettingsPageInset, kSettingsPageInset, kSettingsPageInset, 0);
  layout->setSpacing(0);
  layout->addWidget(content);
  layout->addWidget(new ThumbReachSpacer);
  layout->addStretch();

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(column);

  return new CustomScaffold(settings, {.body = scroll,
                                       .appBar = new AdaptiveAppBar(settings, {.title = barTitle}),
                                       .systemTitle = std::move(systemTitle)});
}

}  // namespace meridale

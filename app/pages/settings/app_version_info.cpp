/*
 * Turns one asynchronous request for the package information into a pending, answered or failed
 * state and words that state for the reader. The request runs as a detached coroutine and reports
 * through a callback. The footer widget stores the answer and then sets its texts, and sets them
 * again on each show and language change, so it does not matter whether the answer or the first
 * show comes first.
 */
#include "app/pages/settings/app_version_info.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

namespace {

constexpr double kVersionSize = 12;
constexpr double kVersionSpacing = 2;
constexpr double kCopyrightSize = 11;
constexpr double kCopyrightOpacity = 0.5;

// The parameters are taken by value because the task is detached: the caller's own copies may be
// gone when it resumes.
QCoro::Task<> answerPackageInfo(QPointer<QObject> owner,
                                std::function<QCoro::Task<PackageInfo>()> packageInfo,
                                std::function<void(PackageInfoState)> apply) {
  // Starts as failed, so an exception leaves the right status behind; it turns to answered only
  // once the information has arrived.
  PackageInfoState answer{.status = PackageInfoState::Status::failed};
  try {
    auto request = packageInfo();
    answer.info = co_await std::move(request);
    answer.status = PackageInfoState::Status::answered;
  } catch (const std::exception&) {
    // Shown as unavailable; asked again only when the owner is made again.
  }
  // The callback may use the owner, as the footer's does through `this`, so it must not run after
  // the owner is destroyed.
  if (owner) apply(std::move(answer));
}

}  // namespace

// Failed and pending return before `state.info` is read, since it holds nothing but defaults until
// an answer comes.
QString packageVersionText(const QWidget* context, const PackageInfoState& state,
                           bool includeBuildNumber) {
  const AppLocalizations& texts = AppLocalizations::of(context);
  switch (state.status) {
    case PackageInfoState::Status::failed:
      return texts.settingsVersionUnavailable();
    case PackageInfoState::Status::pending:
      return texts.settingsVersionChecking();
    case PackageInfoState::Status::answered:
      break;
  }
  const QString version = QString::fromStdString(state.info.version);
  const QString build = QString::fromStdString(state.info.buildNumber);
  if (includeBuildNumber && !build.isEmpty())
    return texts.settingsAboutVersionWithBuild(build, version);
  return texts.settingsVersionLabel(version);
}

// With an empty `packageInfo` the callback runs inside this call, so the caller must have
// everything it touches ready beforehand.
void askPackageInfo(QObject* owner, std::function<QCoro::Task<PackageInfo>()> packageInfo,
                    std::function<void(PackageInfoState)> apply) {
  if (packageInfo)
    startDetached(answerPackageInfo(owner, std::move(packageInfo), std::move(apply)));
  else
    apply({.status = PackageInfoState::Status::failed});
}

AppVersionInfo::AppVersionInfo(std::function<QCoro::Task<PackageInfo>()> packageInfo,
                               QWidget* parent)
    : QWidget(parent), m_version(new QLabel(this)), m_copyright(new QLabel(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  m_version->setObjectName("versionFooter");
  m_version->setAlignment(Qt::AlignCenter);
  m_copyright->setAlignment(Qt::AlignCenter);
  m_copyright->setWordWrap(true);
  column->addWidget(m_version);
  column->addWidget(m_copyright);
  // Comes last in the constructor: the callback may run at once, and it uses both labels.
  askPackageInfo(this, std::move(packageInfo), [this](PackageInfoState answer) {
    m_state = std::move(answer);
    applyTexts();
  });
}

void AppVersionInfo::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyTexts();
}

void AppVersionInfo::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) applyTexts();
}

// Leaves early while no localization scope lies above the widget. An answer that arrives then is
// not lost, as m_state keeps it until showEvent calls this again.
void AppVersionInfo::applyTexts() {
  if (!LocalizationScope::find(this)) return;
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  QFont version(theme.fontFamily);
  version.setPixelSize(int(kVersionSize));
  version.setLetterSpacing(QFont::AbsoluteSpacing, kVersionSpacing);
  m_version->setFont(version);
  applyTextColor(m_version, theme.badge);
  // Two texts are nested: the version text for the current state is put into the footer's own
  // text.
  m_version->setText(texts.settingsVersionFooter(packageVersionText(this, m_state)));
  QFont copyright(theme.fontFamily);
  copyright.setPixelSize(int(kCopyrightSize));
  m_copyright->setFont(copyright);
  applyTextColor(m_copyright, withOpacity(theme.colors.onSurface, kCopyrightOpacity));
  m_copyright->setText(texts.settingsCopyrightFooter());
}

}  // namespace meridale

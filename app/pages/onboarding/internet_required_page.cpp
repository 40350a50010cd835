/*
 * Holds a first run on a splash until the backend configurations are known, then sends the router
 * on. A source object tells whether they are known and signals changes; that signal, a successful
 * retry and a source that is ready at construction all end in proceed(), which navigates once. If
 * the timer runs out first, the splash gives way to a notice with a retry button. retranslate()
 * fills in the texts and the button's state, so it has to follow each change of the notice or of
 * m_retrying.
 */
#include "app/pages/onboarding/internet_required_page.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/onboarding/wordmark_font.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/services/place_search/location_manager.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/kit/animated_switcher.h"
#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/timer_source.h"

namespace meridale {

namespace {

constexpr int kGateSideInset = 32;
constexpr int kGateBottomInset = 32;
constexpr double kSplashWordmarkSize = 48;
constexpr double kNoticeTitleSize = 34;
constexpr double kOfflineIconSize = 56;
constexpr int kGateGap = 16;
constexpr int kSplashSpinnerSize = 24;

QLabel* gateLabel(QWidget* parent, Qt::Alignment alignment = Qt::AlignCenter) {
  auto* label = new QLabel(parent);
  label->setAlignment(alignment);
  label->setWordWrap(true);
  return label;
}

// The place-search service as the gate sees it.
class LocationManagerSource : public BackendConfigsSource {
 public:
  // Passes the manager's signal on as the interface's own, so the page need not know which source
  // it has. The page is the parent and deletes this object; the manager is only referenced and
  // must outlive it.
  LocationManagerSource(LocationManager& manager, QObject* parent)
      : BackendConfigsSource(parent), m_manager(manager) {
    connect(&manager, &LocationManager::configsChanged, this, &BackendConfigsSource::changed);
  }
  bool hasConfigs() const override { return m_manager.configs().has_value(); }
  QCoro::Task<bool> fetchConfigsOnce() override { return m_manager.fetchConfigsOnce(); }
  std::optional<UntrustedCertificate> untrustedServer() const override {
    return m_manager.untrustedServer();
  }

 private:
  LocationManager& m_manager;
};

}  // namespace

// A given source wins over locationManager, which may then be null; without one the manager is
// dereferenced here and must be set. settings is needed in both cases.
InternetRequiredPage::InternetRequiredPage(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(options),
      m_source(options.source ? options.source
                              : new LocationManagerSource(*options.locationManager, this)) {
  if (!m_options.timers) m_options.timers = &TimerSource::qt();
  m_switcher = new AnimatedSwitcher(AnimatedSwitcher::Transition::crossFade, kCrossFadeMs);
  m_switcher->setCurrent(buildSplash(), false);
  auto* scaffold = new CustomScaffold(
      *m_options.settings, {.body = m_switcher, .backgroundColor = QColor(Qt::transparent)});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
  retranslate();

  startDetached(StatService::logScreenView("InternetRequiredPage", "Internet Required"));
  // The signal carries no value, so the source is asked whether the configurations are known now.
  connect(m_source, &BackendConfigsSource::changed, this, [this] {
    if (m_source->hasConfigs()) proceed();
  });
  if (!m_source->hasConfigs()) {
    m_timer = m_options.timers->start(std::chrono::milliseconds(kOfflineNoticeDelayMs),
                                      [this] { showNotice(); });
  } else {
    // proceed() needs a router above the page, which cannot be counted on inside the constructor,
    // so it waits for the first frame.
    afterFirstFrame(this, [this] { proceed(); });
  }
}

// The timer's callback holds a bare this, so it must not fire once the page is gone.
InternetRequiredPage::~InternetRequiredPage() {
  if (m_timer) m_timer->cancel();
}

QWidget* InternetRequiredPage::buildSplash() {
  auto* splash = new QWidget;
  auto* column = new QVBoxLayout(splash);
  column->setContentsMargins(kGateSideInset, 0, kGateSideInset, 0);
  column->setSpacing(0);
  // One part of the free space above the content, three below it.
  column->addStretch(1);
  m_wordmark = gateLabel(splash);
  m_wordmark->setFont(wordmarkFont(kSplashWordmarkSize));
  column->addWidget(m_wordmark);
  column->addSpacing(kGateGap);
  m_connecting = gateLabel(splash);
  column->addWidget(m_connecting);
  column->addSpacing(kGateGap);
  auto* spinner = new Spinner(ThemeProvider::colorSchemeOf(this).onSurface, splash);
  spinner->setFixedSize(kSplashSpinnerSize, kSplashSpinnerSize);
  column->addWidget(spinner, 0, Qt::AlignHCenter);
  column->addStretch(3);
  return splash;
}

// Called from showNotice() alone, so the icon, the notice's labels and the retry button are null
// while the splash shows; this is why retranslate() tests each pointer.
QWidget* InternetRequiredPage::buildNotice() {
  auto* notice = new QWidget;
  auto* column = new QVBoxLayout(notice);
  column->setContentsMargins(kGateSideInset, 0, kGateSideInset, kGateBottomInset);
  column->setSpacing(0);
  column->addStretch(1);
  m_icon = new KitIcon("wifi_off", kOfflineIconSize, {}, notice);
  column->addWidget(m_icon, 0, Qt::AlignHCenter);
  column->addSpacing(kGateGap);
  m_needed = gateLabel(notice);
  m_needed->setFont(wordmarkFont(kNoticeTitleSize));
  column->addWidget(m_needed);
  column->addSpacing(kGateGap);
  m_description = gateLabel(notice);
  column->addWidget(m_description);
  column->addStretch(1);
  m_retryButton = new PrimaryButton(retryOptions(), notice);
  column->addWidget(m_retryButton);
  return notice;
}

// proceed() does not cancel the timer, so a late call must find m_proceeded and do nothing.
// retranslate() comes after the notice is built, or its new labels would stay empty.
void InternetRequiredPage::showNotice() {
  m_timer.reset();
  if (m_showOffline || m_proceeded) return;
  m_showOffline = true;
  m_switcher->setCurrent(buildNotice());
  retranslate();
}

// m_proceeded is set only once a router is found, so a call that comes too early can be repeated,
// and before go(), so a signal during the navigation does not start a second one.
void InternetRequiredPage::proceed() {
  if (m_proceeded) return;
  Router* router = Router::of(this);
  if (!router) return;
  m_proceeded = true;
  router->go(kWelcomeLocation);
}

// The minimum timer starts before the fetch and runs beside it, so only the remainder is waited
// for: a refusal after 100 ms keeps the progress for about 500 ms more, one after 2 s ends at
// once, and a success does not wait. The page may be gone after either co_await, hence the two
// tests of self.
QCoro::Task<> InternetRequiredPage::retry() {
  if (m_retrying) co_return;
  QPointer<InternetRequiredPage> self(this);
  m_retrying = true;
  retranslate();
  Completer<void> shownLongEnough;
  const auto minimum =
      m_options.timers->start(std::chrono::milliseconds(kRetryMinimumMs),
                              [shownLongEnough]() mutable { shownLongEnough.complete(); });
  const bool found = co_await m_source->fetchConfigsOnce();
  if (!self) co_return;
  if (!found) co_await shownLongEnough.future();
  if (!self) co_return;
  // Cleared first, as retryOptions() reads it. The refresh also picks up a certificate problem
  // that the attempt has just met or got rid of.
  m_retrying = false;
  retranslate();
  if (found) proceed();
}

void InternetRequiredPage::retranslate() {
  // Built before it joins the window: the texts come once the page is shown.
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  if (m_wordmark) m_wordmark->setText(twoLineWordmark(l10n.appName()));
  if (m_connecting) m_connecting->setText(l10n.onboardingInternetConnecting());
  // A refused certificate is no matter of the network: the notice names the server and why.
  const auto untrusted = m_source->untrustedServer();
  if (m_icon) m_icon->setGlyph(untrusted ? "lock" : "wifi_off");
  if (m_needed)
    m_needed->setText(untrusted ? l10n.onboardingCertificateUntrustedTitle()
                                : l10n.onboardingInternetNeeded());
  if (m_description)
    m_description->setText(untrusted ? untrustedDescription(*untrusted)
                                     : l10n.onboardingInternetDescription());
  if (m_retryButton) m_retryButton->setOptions(retryOptions());
}

// Needs a localization scope, which retranslate() has checked. A self-signed certificate has a
// full text of its own and returns early; the other problems supply a reason that goes into one
// shared text.
QString InternetRequiredPage::untrustedDescription(const UntrustedCertificate& untrusted) const {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  QString reason;
  switch (untrusted.problem) {
    case CertificateProblem::selfSigned:
      // No authority signed it: the certificate itself is what to trust.
      return l10n.onboardingCertificateSelfSignedDescription(untrusted.host, "SSL_CERT_FILE");
    case CertificateProblem::unknownIssuer:
      reason = l10n.onboardingCertificateUnknownIssuer();
      break;
    case CertificateProblem::expired:
      reason = l10n.onboardingCertificateExpired();
      break;
    case CertificateProblem::notYetValid:
      reason = l10n.onboardingCertificateNotYetValid();
      break;
    case CertificateProblem::wrongHost:
      reason = l10n.onboardingCertificateWrongHost();
      break;
    case CertificateProblem::other:
      reason = l10n.onboardingCertificateOther();
      break;
  }
  return l10n.onboardingCertificateUntrustedDescription(untrusted.host, reason, "SSL_CERT_FILE");
}

// The const_cast lets this const method hand out a press handler that calls the non-const retry().
// Without a localization scope the label stays empty until a later retranslate().
PrimaryButton::Options InternetRequiredPage::retryOptions() const {
  PrimaryButton::Options options;
  auto* self = const_cast<InternetRequiredPage*>(this);
  options.onPressed = [self]() -> QCoro::Task<> { return self->retry(); };
  options.isLoading = m_retrying;
  options.fillWidth = true;
  if (LocalizationScope::find(this))
    options.label = AppLocalizations::of(this).onboardingInternetRetryAction();
  return options;
}

void InternetRequiredPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  retranslate();
}

void InternetRequiredPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
}

}  // namespace meridale

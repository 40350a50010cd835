/*
 * Shows the tray question, moves the window into the tray or back on request, and leads on to the
 * next route. Two flags, in tray mode and answered, decide the message and what the two buttons
 * do; the constructor builds the widgets without texts and rebuild() fills them from those flags.
 * Showing the page, a language change and the end of a mode switch lead back to rebuild(). A third
 * flag, busy, spans the awaited switch and holds off a second switch and the buttons' way out.
 */
#include "app/pages/onboarding/system_tray_page.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/onboarding/onboarding_page_parts.h"
#include "app/pages/onboarding/sky_shell_background.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_effects/effect_extensions.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr int kTrayBlockGap = 12;
// Below the sun, which hangs 100 down from the top edge.
constexpr int kTrayTopInset = 96;
constexpr const char* kAltFailed = "Could not set accessibility alt for system tray mode.";
constexpr const char* kAskedNotKept = "Could not keep that the tray question was asked.";

// The shot of the tray window, covering its rectangle and kept to the top right.
class TrayModePicture : public QWidget {
 public:
  TrayModePicture() : m_image(QString(":/") + SystemTrayPage::kPictureAsset) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

  // Asks for no room of its own, so the pixel size of the picture does not drive the layout; the
  // expanding policy and the stretch given below take what is left.
  QSize sizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_image.isNull() || width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scales by the larger ratio: a 1600 x 1000 image in a 400 x 400 widget becomes 640 x 400, x
    // starts at -240 and the left 240 are cut off. A taller image loses its bottom instead.
    const QSizeF covered = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(width() - covered.width(), 0, covered.width(), covered.height());
    painter.drawImage(target, m_image);
  }

 private:
  QImage m_image;
};

// Answered once, the question is not asked again on this device.
QCoro::Task<> markAsked(SettingsBox settings) {
  // Both callers start this detached, so a failed write ends here in the log. The box is a
  // by-value parameter kept in the coroutine frame, so the write does not go through the page's
  // member.
  try {
    co_await settings.set(SettingsBox::kSystemTrayAsked, true);
  } catch (const std::exception& error) {
    VellLogger::error<SystemTrayPage>(kAskedNotKept, {.error = LogError(error.what())});
  }
}

}  // namespace

// Reading m_options.settings here relies on m_options being declared before m_settings, which
// makes it initialised first. The pointer must not be null.
SystemTrayPage::SystemTrayPage(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_settings(*m_options.settings) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, kTrayTopInset, 0, 0);
  column->setSpacing(kTrayBlockGap);
  m_eyebrow = onboarding::eyebrow(this);
  column->addWidget(m_eyebrow);
  m_title = onboarding::title(this);
  column->addWidget(m_title);
  m_message = onboarding::paragraph(this);
  column->addWidget(onboarding::partWidth(m_message, 80));
  m_note = onboarding::note(this);
  column->addWidget(m_note);
  m_primary = new PrimaryButton({});
  column->addWidget(m_primary);
  m_secondary = new SecondaryButton({});
  column->addWidget(m_secondary);

  auto* page = new QWidget;
  auto* pageColumn = new QVBoxLayout(page);
  pageColumn->setContentsMargins(0, 0, 0, 0);
  pageColumn->setSpacing(kTrayBlockGap);
  pageColumn->addWidget(onboarding::centredColumn(body));
  OneShotOptions entrance;
  entrance.curve = Curves::easeOut();
  entrance.delayMs = kPictureDelayMs;
  pageColumn->addWidget(
      oneShot(fadeIn(slideInFromBottom(new TrayModePicture)), kPictureMs, entrance), 1);

  // The sun lies behind the title strip in both of the page's skies.
  auto* scaffold =
      new CustomScaffold(*m_options.settings, {.body = page,
                                               .backgroundColor = QColor(Qt::transparent),
                                               .titleColor = onboarding::kTextOnSun});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
}

void SystemTrayPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event on each show, so the screen view, the stored mode and the backdrop are
  // handled the first time alone.
  if (!m_opened) {
    m_opened = true;
    startDetached(StatService::logScreenView("SystemTrayPage", "System Tray"));
    m_inTrayMode = m_settings.get(SettingsBox::kShowInSystemTray, false);
    // A stored tray mode counts as an answer, so the page then opens with the way on instead of
    // the question.
    m_hasAnswered = m_inTrayMode;
    if (m_inTrayMode) afterFirstFrame(this, [this] { setBackdropAlt(true); });
  }
  rebuild();
}

// Without a backdrop above the page this logs and returns, so the switch in setTrayMode still goes
// ahead.
void SystemTrayPage::setBackdropAlt(bool alt) {
  SkyShellBackground* backdrop = SkyShellBackground::maybeOf(this);
  if (!backdrop) {
    VellLogger::error<SystemTrayPage>(kAltFailed, {.error = LogError("no sky backdrop")});
    return;
  }
  backdrop->setAccessibilityAlt(alt);
}

// Runs the switch and updates the flags after it succeeds. When toggleSystemTrayMode throws, both
// flags keep their values, so rebuild() offers the same choice as before.
QCoro::Task<> SystemTrayPage::setTrayMode(bool enable) {
  if (m_busy) co_return;
  // The page can be destroyed while the switch is awaited, so after the await its members are
  // touched only if this pointer is still set.
  QPointer<SystemTrayPage> self(this);
  m_busy = true;
  std::optional<std::string> failure;
  try {
    startDetached(StatService::logSystemTrayToggle(true, enable));
    setBackdropAlt(enable);
    co_await m_options.toggleSystemTrayMode(enable);
    if (self) {
      m_inTrayMode = enable;
      m_hasAnswered = true;
      startDetached(markAsked(m_settings));
    }
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Uses locals alone, so a failure is logged even when the page is gone.
  if (failure) {
    VellLogger::error<SystemTrayPage>(
        std::string("Could not move the window ") + (enable ? "to the tray" : "back") + ".",
        {.error = LogError(*failure)});
  }
  if (!self) co_return;
  m_busy = false;
  rebuild();
}

// Skipping counts as asked too. A missing hasUserAndAccount is treated as no account and leads to
// setup. The busy check sits in the button's handler, not here.
void SystemTrayPage::next() {
  startDetached(markAsked(m_settings));
  if (m_options.hasUserAndAccount && m_options.hasUserAndAccount()) {
    onboarding::goTo(this, "/home");
    return;
  }
  VellLogger::warning<SystemTrayPage>(
      "User or account is not set up after the system tray page; redirecting to setup.");
  onboarding::goTo(this, "/setup");
}

void SystemTrayPage::rebuild() {
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const QString mode = l10n.onboardingSystemTrayMode();
  onboarding::setEyebrowText(m_eyebrow, l10n.onboardingQuickAccess());
  m_title->setText(mode);
  m_note->setText(l10n.onboardingSystemTraySettings());
  if (!m_hasAnswered)
    m_message->setText(l10n.onboardingSystemTrayPrompt(mode));
  else if (m_inTrayMode)
    m_message->setText(l10n.onboardingSystemTrayMoved(mode));
  else
    m_message->setText(l10n.onboardingSystemTrayReturned(mode));

  const auto toTray = [this]() -> QCoro::Task<> { return setTrayMode(true); };
  const auto back = [this]() -> QCoro::Task<> { return setTrayMode(false); };
  const auto leave = [this] {
    if (!m_busy) next();
  };
  PrimaryButton::Options primary;
  primary.fillWidth = true;
  SecondaryButton::Options secondary;
  secondary.fillWidth = true;
  // Unanswered, the buttons read move and skip; once answered, next and the opposite of the
  // current mode. Fresh options replace label and action together.
  if (!m_hasAnswered) {
    primary.label = l10n.onboardingMoveToTrayAction();
    primary.onPressed = toTray;
    secondary.label = l10n.onboardingSkipAction();
    secondary.onPressed = leave;
  } else {
    primary.label = l10n.onboardingNextAction();
    primary.onPressed = leave;
    secondary.label =
        m_inTrayMode ? l10n.onboardingMoveBackDock() : l10n.onboardingMoveToTrayAction();
    if (m_inTrayMode)
      secondary.onPressed = back;
    else
      secondary.onPressed = toTray;
  }
  m_primary->setOptions(std::move(primary));
  m_secondary->setOptions(std::move(secondary));
}

void SystemTrayPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) rebuild();
}

}  // namespace meridale

/*
 * Runs the time-zone settings page, from its first layout to the report mail. The first successful
 * show builds the widgets and a reaction that compares snapshots of the store; a changed snapshot
 * leads to redraw, which sets the field, the tile and the error card from current state. User
 * actions go the other way: they start store updates, whose results come back through the same
 * snapshot. The busy flag belongs to the page rather than the store, so the code that changes it
 * calls redraw itself.
 */
#include "app/pages/settings/timezone/timezone_settings_page.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/pages/settings/timezone/timezone_detection_error.h"
#include "app/pages/settings/timezone/timezone_issue_report.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/kit/url_opener.h"
#include "app/ui/location_selector/location_selector_field.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/settings_tiles/auto_detect_timezone_tile.h"
#include "app/ui/settings_tiles/settings_nav_tile_section.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/observable.h"
#include "packages/vell_logger/stack_trace.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr int kZoneBlockInsetX = 12;
constexpr int kZoneBlockInsetY = 12;
constexpr int kZoneHeadingGap = 4;
constexpr int kZoneFieldGap = 10;
constexpr int kZoneNoteGap = 12;
constexpr int kZoneErrorGap = 16;
constexpr double kZoneSmallSize = 12;
constexpr double kZoneDimmedOpacity = 0.6;
// The note's blue, the same in both themes.
const QColor kNoteBlue(0x21, 0x96, 0xF3);

constexpr const char* kNoDeviceInformation = "This build has no device information service.";

// Two absent failures are equal, and an absent one never equals a present one. Both the snapshot
// comparison and the decision to keep the current error card rest on this.
bool sameFailure(const std::optional<DeviceTimezoneFailure>& a,
                 const std::optional<DeviceTimezoneFailure>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->systemValue == b->systemValue && a->error == b->error && a->errorText == b->errorText &&
         a->stackTrace == b->stackTrace;
}

// Compares by content, so a new object holding the same location does not count as a change. If
// either pointer is null, they match only when both are.
bool sameLocation(const LocationModelPtr& a, const LocationModelPtr& b) {
  if (!a || !b) return a == b;
  return a == b || *a == *b;
}

}  // namespace

// The detected zone is compared by pointer, unlike the location: a new object with the same
// content still counts as a change and causes a redraw.
bool TimezonePageView::operator==(const TimezonePageView& other) const {
  return sameLocation(location, other.location) && useSystemTimezone == other.useSystemTimezone &&
         detected == other.detected && sameFailure(failure, other.failure);
}

TimezoneSettingsPage::TimezoneSettingsPage(Box& settings, SettingsPageServices services,
                                           LocationSearchOptions search, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_services(std::move(services)),
      m_search(std::move(search)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
}

// Defined here because the header only declares Reaction, and destroying the unique_ptr needs the
// complete type.
TimezoneSettingsPage::~TimezoneSettingsPage() = default;

void TimezoneSettingsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The screen view is logged once per page object, however often the page is hidden and shown
  // again.
  if (!m_logged) {
    m_logged = true;
    startDetached(StatService::logScreenView("TimezoneSettingsPage", "Timezone Settings"));
  }
  // A build that found no localization scope leaves m_frame null, so the next show tries again.
  if (!m_frame) build();
}

void TimezoneSettingsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Before the frame exists there are no labels to fill, and build sets the texts itself.
  if (event->type() == QEvent::LanguageChange && m_frame) applyTexts();
}

void TimezoneSettingsPage::build() {
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& texts = AppLocalizations::of(this);

  auto* block = new QWidget;
  auto* blockColumn = new QVBoxLayout(block);
  blockColumn->setContentsMargins(kZoneBlockInsetX, kZoneBlockInsetY, kZoneBlockInsetX,
                                  kZoneBlockInsetY);
  blockColumn->setSpacing(0);
  m_heading = new QLabel;
  m_description = new QLabel;
  m_description->setWordWrap(true);
  blockColumn->addWidget(m_heading);
  blockColumn->addSpacing(kZoneHeadingGap);
  blockColumn->addWidget(m_description);
  blockColumn->addSpacing(kZoneFieldGap);
  m_field = new LocationSelectorField(
      m_settings,
      {.onChanged = [this](LocationModelPtr location) { onLocationPicked(std::move(location)); }},
      m_search, this);
  blockColumn->addWidget(m_field);

  m_tile = new AutoDetectTimezoneTile({});

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new SettingsNavTileSection({.children = {block, m_tile}}));
  column->addSpacing(kZoneNoteGap);
  m_note = new QLabel;
  m_note->setObjectName("timezoneLocalNote");
  m_note->setWordWrap(true);
  m_note->setTextFormat(Qt::RichText);
  column->addWidget(m_note);
  // The holder carries the gap above the card as its top margin, so hiding the holder removes the
  // gap as well.
  auto* errorHolder = new QWidget;
  m_errorSlot = new QVBoxLayout(errorHolder);
  m_errorSlot->setContentsMargins(0, kZoneErrorGap, 0, 0);
  column->addWidget(errorHolder);

  m_frame = settingsPageFrame(m_settings, texts.settingsTimezoneSettingsTitle(),
                              texts.settingsTimezoneTitle(), body, settingsHubTarget(texts));
  layout()->addWidget(m_frame);
  // Must come after the labels, the field, the tile and the error slot are created, since it fills
  // the labels and ends in a redraw that uses the rest.
  applyTexts();
  m_reaction = std::make_unique<Reaction<TimezonePageView>>(
      [this] { return currentView(); }, [this](const TimezonePageView&) { redraw(); });
  redraw();
}

void TimezoneSettingsPage::applyTexts() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const QColor onSurface = theme.colors.onSurface;

  AppTheme::TextStyle heading = theme.bodyMedium;
  heading.color = onSurface;
  applyTextStyle(m_heading, heading, theme.fontFamily);
  m_heading->setText(texts.settingsMyTimezoneTitle());
  applyTextStyle(m_description,
                 {kZoneSmallSize, 400, 0, 1.2, withOpacity(onSurface, kZoneDimmedOpacity)},
                 theme.fontFamily);
  m_description->setText(texts.settingsMyTimezoneDescription());

  applyTextStyle(m_note, {kZoneSmallSize, 400, 0, 1.3, kNoteBlue}, theme.fontFamily);
  // The label shows rich text, so the translations are escaped first: a "<" in one appears as a
  // character instead of opening a tag. Passing both to a single arg call also keeps a "%2" inside
  // the title from being replaced.
  m_note->setText(QStringLiteral("<b>%1</b>%2")
                      .arg(texts.settingsTimezoneLocalNoteTitle().toHtmlEscaped(),
                           texts.settingsTimezoneLocalNoteDescription().toHtmlEscaped()));
  // The tile's "unavailable" description is translated too, and it is set in redraw.
  if (m_tile) redraw();
}

// Takes one snapshot of all that the page draws from the store. Without a store the view is empty,
// with the device-zone option off; without a user only the location is null.
TimezonePageView TimezoneSettingsPage::currentView() const {
  AppManager* store = m_services.appManager;
  if (!store) return {};
  const std::optional<Entity> user = store->user();
  return {.location = user ? user->userLocation() : nullptr,
          .useSystemTimezone = store->useSystemTimezone(),
          .detected = store->autoDetectedTimezone(),
          .failure = store->autoDetectedTimezoneFailure()};
}

// Brings the field, tile and error card in line with the store and the busy flag. It can be called
// at any time: before build it does nothing, and with an unchanged failure it leaves the card
// alone.
void TimezoneSettingsPage::redraw() {
  if (!m_tile) return;
  const TimezonePageView view = currentView();

  // Starts from the field's present parameters so that those not set here keep their values.
  LocationSelectorField::Params field = m_field->params();
  field.location = view.location;
  field.enabled = !view.useSystemTimezone;
  m_field->setParams(std::move(field));

  AutoDetectTimezoneTile::Params tile{.value = view.useSystemTimezone};
  // While a change is running, or without a store, the tile gets no handler and so cannot start
  // another change.
  if (!m_busy && m_services.appManager)
    tile.onChanged = [this](bool value) { return setAutoDetect(value); };
  if (view.useSystemTimezone && !view.detected)
    tile.description = AppLocalizations::of(this).settingsTimezoneAutoDetectUnavailable();
  m_tile->setParams(std::move(tile));

  // A failure matters only while the device zone is followed. Switching the option off removes the
  // card even if the store still holds the failure, and switching it on again creates a new one.
  const std::optional<DeviceTimezoneFailure> shown =
      view.useSystemTimezone ? view.failure : std::nullopt;
  const std::optional<DeviceTimezoneFailure> current =
      m_errorCard ? std::optional(m_errorCard->failure()) : std::nullopt;
  m_errorSlot->parentWidget()->setVisible(shown.has_value());
  // Keeping the card for an equal failure avoids replacing it on unrelated changes, such as a new
  // location, which would drop the user's text selection in it.
  if (sameFailure(shown, current)) return;
  if (m_errorCard) {
    m_errorCard->hide();
    // Deletion is deferred to the event loop, so the card may still be handling an event when it
    // is replaced; hiding it first takes it off the screen at once.
    m_errorCard->deleteLater();
    m_errorCard = nullptr;
  }
  if (!shown) return;
  std::function<void()> report;
  // An empty report function makes the card leave out its button. Otherwise the lambda holds its
  // own copy of the failure.
  if (!m_services.supportEmail.isEmpty())
    report = [this, failure = *shown] { startDetached(reportTimezoneIssue(failure)); };
  m_errorCard = new TimezoneDetectionError(*shown, std::move(report));
  m_errorSlot->addWidget(m_errorCard);
}

// Sets the busy flag around the store's change and redraws on both sides of it. A call made while
// another is running returns without doing anything. An error is held until the tile is usable
// again, then rethrown to whoever awaits the task.
QCoro::Task<> TimezoneSettingsPage::setAutoDetect(bool value) {
  if (m_busy || !m_services.appManager) co_return;
  const QPointer<TimezoneSettingsPage> self(this);
  m_busy = true;
  redraw();
  std::exception_ptr failure;
  try {
    auto change = m_services.appManager->setUseSystemTimezone(value);
    co_await std::move(change);
  } catch (...) {
    failure = std::current_exception();
  }
  // The page may be destroyed during the wait, so its members are touched only if it still exists.
  // The redraw reads the store again, so after a failed change the tile shows the value the store
  // really holds.
  if (self) {
    m_busy = false;
    redraw();
  }
  if (failure) std::rethrow_exception(failure);
}

// Starts the store update and the statistics entry without waiting for either; an empty pick is
// ignored.
void TimezoneSettingsPage::onLocationPicked(LocationModelPtr location) {
  if (!location || !m_services.appManager) return;
  startDetached(m_services.appManager->updateManualUserLocation(std::move(location)));
  startDetached(StatService::logTimezoneChanged());
}

// Gives the device record as text. A missing service, a failed request or a record that cannot be
// written as JSON ends up as an explanatory text instead of an error, so the report can still be
// sent.
QCoro::Task<QString> TimezoneSettingsPage::deviceText() {
  try {
    if (!m_services.deviceInfo) throw std::runtime_error(kNoDeviceInformation);
    auto asking = m_services.deviceInfo();
    const nlohmann::ordered_json record = co_await std::move(asking);
    co_return deviceInfoText(record);
  } catch (const std::exception& error) {
    co_return QStringLiteral("Unable to retrieve device info: ") + QString::fromUtf8(error.what()) +
        "\n" + QString::fromStdString(StackTrace::current().toString());
  }
}

QCoro::Task<QString> TimezoneSettingsPage::versionText() {
  try {
    if (!m_services.packageInfo) throw std::runtime_error("No package information.");
    auto asking = m_services.packageInfo();
    const PackageInfo info = co_await std::move(asking);
    // Version 1.4.0 with build 27 gives "1.4.0+27".
    co_return QString::fromStdString(info.version + "+" + info.buildNumber);
  } catch (const std::exception& error) {
    co_return QStringLiteral("Unavailable: ") + QString::fromUtf8(error.what());
  }
}

// The stored account's e-mail comes first; the signed-in one is asked for only when the store, the
// account or its e-mail is missing. The result may still be empty, which the mail body shows as
// unavailable.
std::optional<std::string> TimezoneSettingsPage::reportEmail() const {
  if (m_services.appManager) {
    const std::optional<Account> account = m_services.appManager->account();
    if (account && account->email()) return account->email();
  }
  return m_services.signedInEmail ? m_services.signedInEmail() : std::nullopt;
}

// Collects the device text, then the version text, and opens the finished mail. The failure is
// taken by value because the card whose button started the report can be replaced during the
// waits.
QCoro::Task<> TimezoneSettingsPage::reportTimezoneIssue(DeviceTimezoneFailure failure) {
  const QPointer<TimezoneSettingsPage> self(this);
  auto device = deviceText();
  const QString deviceInfo = co_await std::move(device);
  auto version = versionText();
  const QString appVersion = co_await std::move(version);
  // The remaining facts and the opener are reached through the page, so no mail is opened once it
  // is gone.
  if (!self) co_return;
  const TimezoneIssueFacts facts{
      .email = reportEmail(),
      .uid = m_services.appManager ? m_services.appManager->uid() : std::nullopt,
      .appVersion = appVersion,
      .deviceInfo = deviceInfo};
  const QString body = composeTimezoneIssueBody(failure, facts);
  UrlOpener::of(this)->open(buildTimezoneIssueMailtoUri(body, m_services.supportEmail));
}

}  // namespace meridale

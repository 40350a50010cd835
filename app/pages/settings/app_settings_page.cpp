/*
 * Lays out the application settings as sections of rows in a scroll area, with a preview card of
 * the user's entity sliding in over the lower edge. The first show event runs build() for the
 * fixed frame and rebuild() for the rows; rebuild() also records refresh functions for the rows it
 * makes. A box change or watcher signal runs those functions through refreshRows() and keeps the
 * rows, while a language change or a change of the tray's busy state calls rebuild(), which
 * carries scroll position and focus over.
 */
#include "app/pages/settings/app_settings_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/app_settings_tiles.h"
#include "app/pages/settings/notification_settings_watcher.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/pages/settings/settings_rows.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/app_manager/user_zone_source.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/kit/thumb_reach_spacer.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_nav_tile_section.h"
#include "app/ui/tags/tag_clock_mode.h"
#include "app/ui/theme/theme_mode_controller.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"
#include "app/ui/time_controls/time_control_overlay.h"
#include "app/utils/feedback.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/animation_controller.h"
#include "packages/tamsel_ui/async_loading_builder.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

namespace {

constexpr int kPageInset = 16;
constexpr int kGroupGap = 24;
constexpr int kEndSpace = 180;
// Room kept round a focused row scrolled into view.
constexpr int kFocusMargin = 8;
constexpr double kPreviewRadius = 16;
// Keys for the two rows whose state is not in the settings box. The other rows in m_rows go by
// their setting's key, so these must differ from those keys.
const QString kNotificationsRow = QStringLiteral("notifications");
const QString kStartAtLoginRow = QStringLiteral("start_at_login");

}  // namespace

AppSettingsPage::AppSettingsPage(Box& settings, SettingsPageServices services, QWidget* parent)
    : QWidget(parent),
      SettingsBoxListenerMixin(this, settings),
      m_settings(settings),
      m_services(std::move(services)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  m_watcher = new NotificationSettingsWatcher(m_services, this);
  connect(m_watcher, &NotificationSettingsWatcher::changed, this, [this] { refreshRows(); });
  // The tray switch's busy guard outlives the rebuilds its own writes cause.
  m_trayBusy = new AsyncLoadingBuilder([this](bool) { rebuild(); }, this);
  m_trayBusy->hide();
  initSettingsListener();
}

// Ends the listening while the members still exist: they are destroyed after this body, and a late
// onSettingsChanged() would run over m_refreshes.
AppSettingsPage::~AppSettingsPage() { disposeSettingsListener(); }

void AppSettingsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_logged) {
    m_logged = true;
    startDetached(StatService::logScreenView("AppSettingsPage", "App Settings"));
  }
  if (!m_body) build();
}

void AppSettingsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The refresh functions hold texts in the old language, so a language change needs new rows and
  // not a refresh.
  if (event->type() == QEvent::LanguageChange && m_body) rebuild();
}

void AppSettingsPage::onSettingsChanged() { refreshRows(); }

// Null before the first build and for a row not offered now, such as native digits in a locale
// without them. rebuild() replaces the rows, so a pointer from here must not be kept across one.
SettingsNavTile* AppSettingsPage::row(const QString& key) const {
  const auto found = m_rows.find(key);
  return found == m_rows.end() ? nullptr : found->second;
}

bool AppSettingsPage::traySwitchRunning() const { return m_trayBusy->loading(); }

void AppSettingsPage::build() {
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& texts = AppLocalizations::of(this);

  // Holds two layers: the scroll area in its layout, and the preview as a child outside the
  // layout. With no layout to move it, the preview depends on the resize events the filter passes
  // to placePreview().
  m_body = new QWidget;
  m_body->installEventFilter(this);
  auto* bodyLayout = new QVBoxLayout(m_body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  m_column = new QWidget;
  m_columnLayout = new QVBoxLayout(m_column);
  m_columnLayout->setContentsMargins(kPageInset, kPageInset, kPageInset, 0);
  m_columnLayout->setSpacing(0);
  m_scroll = new QScrollArea;
  m_scroll->setWidgetResizable(true);
  m_scroll->setWidget(m_column);
  makeClearScrollArea(m_scroll, this);
  // A Tab stop of its own while it scrolls (for the arrow keys): readers hear it as the page.
  m_scroll->setAccessibleName(texts.settingsAppTitle());
  bodyLayout->addWidget(m_scroll);

  auto* scaffold = new CustomScaffold(
      m_settings,
      {.body = m_body,
       .appBar = new AdaptiveAppBar(
           m_settings, {.title = texts.settingsAppTitle(), .popTarget = settingsHubTarget(texts)}),
       .systemTitle = texts.settingsAppTitle()});
  layout()->addWidget(scaffold);
  // The card needs the user's entity: after a sign-out elsewhere there is none.
  const std::optional<Entity> user =
      m_services.appManager ? m_services.appManager->user() : std::nullopt;
  // Without a user m_preview, m_card and m_slide stay null, no strip is placed and the list gets
  // no extra room at its end.
  if (user) {
    // Made inside the page's tree, where the card finds its theme and texts.
    auto* provider =
        new EffectiveTimeControlsProvider(nullptr, userZoneSource(*m_services.appManager), m_body);
    provider->setObjectName("preview");
    auto* group = new QWidget(provider);
    provider->layout()->addWidget(group);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(0);
    auto* reset = new TimeControlResetButton(false, group);
    groupLayout->addWidget(reset, 0, Qt::AlignHCenter);
    EntityCardParams params;
    params.borderRadius = CornerRadii{kPreviewRadius, kPreviewRadius, 0, 0};
    params.margin = QMargins(0, 0, 0, 0);
    // Only a preview: a tap anywhere on it, the clock too, does nothing.
    params.clockOpensPicker = false;
    m_card = new EntityCard(*user, params, m_settings, group);
    m_card->setObjectName("previewCard");
    groupLayout->addWidget(m_card);
    // Where they stand decides which part of the strip takes the pointer.
    for (QWidget* part : {static_cast<QWidget*>(reset), static_cast<QWidget*>(m_card)})
      part->installEventFilter(this);
    m_preview = provider;
    m_preview->show();
    m_slide = std::make_unique<AnimationController>(AnimationClock::of(this),
                                                    kPreviewDelayMs + kPreviewSlideMs);
    connect(m_slide.get(), &AnimationController::valueChanged, this, [this] { placePreview(); });
    m_slide->forward();
  }
  // The preview must be settled before this: rebuild() sizes the space after the last section by
  // whether m_preview is set.
  rebuild();
  placePreview();
  // The scroll area brings the focus into its viewport, and knows nothing of the card.
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget* now) { showFocused(now); });
}

// Runs for focus changes anywhere in the application and drops those outside the list. A control
// in none of the rows of m_rows, such as one in the volume tile, is scrolled by its own rectangle.
void AppSettingsPage::showFocused(QWidget* focus) {
  if (!focus || !m_column || !m_column->isAncestorOf(focus)) return;
  // The whole row of a focused control, clear of the pinned card over the list's lower edge.
  QWidget* shown = focus;
  for (const auto& [key, row] : m_rows)
    if (row == focus || row->isAncestorOf(focus)) shown = row;
  QWidget* viewport = m_scroll->viewport();
  // The viewport height left above the card: with a viewport 600 high at the top of m_body and the
  // card at y 450, it becomes 450.
  int visible = viewport->height();
  if (m_preview && m_preview->isVisible())
    visible = std::min(visible, m_preview->y() - viewport->mapTo(m_body, QPoint(0, 0)).y());
  QScrollBar* bar = m_scroll->verticalScrollBar();
  const int top = shown->mapTo(m_column, QPoint(0, 0)).y();
  const int bottom = top + shown->height();
  // Moves the bar only when the row is cut off. With visible 450 and the bar at 0, a row from 500
  // to 560 gives min(492, 118) = 118 and ends 8 above the card. A row from 500 to 1100 gives
  // min(492, 658) = 492, so one too tall to fit shows its top.
  if (top < bar->value())
    bar->setValue(top - kFocusMargin);
  else if (bottom > bar->value() + visible)
    bar->setValue(std::min(top - kFocusMargin, bottom - visible + kFocusMargin));
}

// Follows m_body and the two watched widgets of the strip. placePreview() can itself move or
// resize those widgets and so come back here; that ends once the geometry stays the same, since Qt
// sends no move or resize event for an unchanged one.
bool AppSettingsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_body && event->type() == QEvent::Resize) placePreview();
  const bool part =
      m_preview && watched != m_body && m_preview->isAncestorOf(qobject_cast<QWidget*>(watched));
  if (part && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
               event->type() == QEvent::Show || event->type() == QEvent::Hide))
    placePreview();
  return QWidget::eventFilter(watched, event);
}

void AppSettingsPage::placePreview() {
  if (!m_preview || !m_body) return;
  const int height = m_preview->sizeHint().height();
  const double total = double(kPreviewDelayMs + kPreviewSlideMs);
  // The value spans wait and slide, so the wait is taken off and the rest scaled to 0..1. Were the
  // wait 300 ms and the slide 700 ms, a value of 0.65 would give 650 - 300 = 350 and t = 0.5; up
  // to 0.3 the clamp holds t at 0 and the strip stays below the edge.
  const double elapsed = m_slide->value() * total - kPreviewDelayMs;
  const double t = std::clamp(elapsed / kPreviewSlideMs, 0.0, 1.0);
  const double shown = Curves::easeOutQuart().valueForProgress(t);
  const int top = m_body->height() - int(std::round(height * shown));
  m_preview->setGeometry(0, top, m_body->width(), height);
  m_preview->raise();
  // The strip beside the reset button is empty: clicks there belong to the rows under it.
  QRegion reach;
  // The preview's direct child is the group, whose direct children are the reset button and the
  // card: their rectangles make up the mask. isVisibleTo() counts an item that is not hidden
  // itself even while the page is off screen. With neither to count, the whole strip is used.
  for (QWidget* part : m_preview->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    for (QWidget* item : part->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (item->isVisibleTo(m_preview))
        reach += QRect(item->mapTo(m_preview, QPoint(0, 0)), item->size());
  }
  m_preview->setMask(reach.isEmpty() ? QRegion(m_preview->rect()) : reach);
}

// Replaces the rows from the current texts, services and box. Scroll position and focus are read
// before the old rows are hidden, since hiding a focused widget takes its focus away, and are
// restored once the new rows are laid out.
void AppSettingsPage::rebuild() {
  if (!m_columnLayout || !LocalizationScope::find(this)) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const SettingsBox box(m_settings);
  const AppLocale locale = LocalizationScope::find(this)->locale();
  const AppNumberFormat numbers = AppNumberFormat::forLocale(locale, &box);
  const auto mapped = [&numbers](const QString& text) { return numbers.digits(text); };

  const int scrolled = m_scroll->verticalScrollBar()->value();
  // The rows are built anew: the focus goes to the same control of the new row.
  const std::optional<std::pair<QString, int>> focused = focusedRowControl();
  m_column->setUpdatesEnabled(false);
  // takeAt() hands over the layout item, which is deleted here; the widget is a separate object.
  // deleteLater() lets it live until control is back in the event loop, as the tray row's own
  // handler leads to a rebuild.
  while (QLayoutItem* item = m_columnLayout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // The refresh functions hold bare pointers to the old rows, so both collections are emptied
  // together.
  m_rows.clear();
  m_refreshes.clear();

  // The returned handler keeps a reference to the setting, which must outlive the row; the callers
  // pass static members of SettingsBox.
  const auto write = [this](const BoxSetting<bool>& setting) {
    return [this, &setting](bool on) { startDetached(SettingsBox(m_settings).set(setting, on)); };
  };
  const auto stored = [](const SettingsBox& from, const BoxSetting<bool>& setting) {
    return from.get(setting, setting.defaultValue.value_or(false));
  };
  // Enters the new row twice: in m_rows under the setting's key, for row() and the return of
  // focus, and in m_refreshes, so a box change made elsewhere shows in the switch.
  const auto check = [&](const BoxSetting<bool>& setting, const QString& title,
                         const QString& description, std::function<void(bool)> onChanged) {
    SettingsNavTile* row =
        settingsCheckRow(title, description, stored(box, setting), std::move(onChanged));
    m_rows[QString(setting.key)] = row;
    m_refreshes.push_back([row, &setting, stored](const SettingsBox& now, const AppNumberFormat&) {
      checkBoxOf(row)->setChecked(stored(now, setting));
    });
    return row;
  };
  // The 24-hour and zero-difference texts carry digits that follow "use_native_digits".
  const auto mappedTexts = [&](SettingsNavTile* row, QString title, QString description) {
    // Title and description are captured with their original digits and converted afresh at each
    // refresh, so turning native digits off brings the originals back.
    m_refreshes.push_back(
        [row, title, description](const SettingsBox&, const AppNumberFormat& now) {
          row->titleLabel()->setText(now.digits(title));
          descriptionOf(row)->setText(now.digits(description));
        });
    return row;
  };
  const auto section = [&](const QString& title, QList<QWidget*> rows) {
    if (m_columnLayout->count() > 0) m_columnLayout->addSpacing(kGroupGap);
    m_columnLayout->addWidget(new SettingsNavTileSection({.children = rows, .title = title}));
  };

  SettingsNavTile* notifications = notificationsTile(this, *m_watcher, m_services);
  m_rows[kNotificationsRow] = notifications;
  m_refreshes.push_back([this, notifications](const SettingsBox&, const AppNumberFormat&) {
    showNotificationStatus(notifications, *m_watcher);
  });
  section(texts.settingsPermissionsHeading(), {notifications});

  SettingsNavTile* cloud = cloudNotificationsTile(this, m_settings);
  m_rows[QString(SettingsBox::kCloudNotifications.key)] = cloud;
  m_refreshes.push_back([cloud](const SettingsBox& now, const AppNumberFormat&) {
    checkBoxOf(cloud)->setChecked(now.get(SettingsBox::kCloudNotifications, true));
  });
  QList<QWidget*> notificationRows{cloud};
  // Offered only when the state can be both read and written. The state lives with the services,
  // so the refresh asks them and not the box.
  if (m_services.startsAtLogin && m_services.setStartsAtLogin) {
    SettingsNavTile* login =
        settingsCheckRow(texts.settingsStartAtLoginTitle(), texts.settingsStartAtLoginDescription(),
                         m_services.startsAtLogin(), [this](bool on) {
                           // A refused write leaves the switch where the entry is.
                           if (!m_services.setStartsAtLogin(on)) refreshRows();
                         });
    m_rows[kStartAtLoginRow] = login;
    m_refreshes.push_back([this, login](const SettingsBox&, const AppNumberFormat&) {
      SettingsCheckBox* box = checkBoxOf(login);
      // Blocked signals keep a correction of the switch, as after a refused write, from counting
      // as a new change and calling setStartsAtLogin again.
      const QSignalBlocker quiet(box);
      box->setChecked(m_services.startsAtLogin());
    });
    notificationRows.append(login);
  }
  section(texts.settingsNotificationsHeading(), notificationRows);

  QList<QWidget*> clock{
      check(SettingsBox::kShowSeconds, texts.settingsShowSecondsTitle(),
            texts.settingsShowSecondsDescription(), write(SettingsBox::kShowSeconds)),
      mappedTexts(
          check(SettingsBox::kUse24HourFormat, mapped(texts.settingsUse24HourTitle()),
                mapped(texts.settingsUse24HourDescription()), write(SettingsBox::kUse24HourFormat)),
          texts.settingsUse24HourTitle(), texts.settingsUse24HourDescription())};
  // The row exists only for locales with digits of their own, so its key can vanish from m_rows
  // after a language change; focusRowControl() allows for that.
  if (AppNumberFormat::hasNativeDigitsFor(locale))
    clock.append(check(SettingsBox::kUseNativeDigits, texts.settingsNativeDigitsTitle(),
                       texts.settingsNativeDigitsDescription(),
                       write(SettingsBox::kUseNativeDigits)));
  clock.append(mappedTexts(
      check(SettingsBox::kShowZeroForNoDiff, mapped(texts.settingsZeroDifferenceTitle()),
            mapped(texts.settingsZeroDifferenceDescription()),
            write(SettingsBox::kShowZeroForNoDiff)),
      texts.settingsZeroDifferenceTitle(), texts.settingsZeroDifferenceDescription()));
  // Falls back twice: a missing value reads as average, and so does a stored name that matches no
  // mode.
  const auto storedMode = [](const SettingsBox& from) {
    return tagClockModeFromName(from.get(SettingsBox::kTagClockMode, QStringLiteral("average")))
        .value_or(TagClockMode::average);
  };
  SettingsNavTile* tagMode = settingsDropdownRow(
      this, texts.settingsTagClockModeTitle(), texts.settingsTagClockModeDescription(),
      {{tagClockModeName(TagClockMode::average), texts.entityUiAverage()},
       {tagClockModeName(TagClockMode::median), texts.entityUiMedian()}},
      tagClockModeName(storedMode(box)), [this](const QVariant& value) {
        const std::optional<TagClockMode> mode = tagClockModeFromName(value.toString());
        if (!mode) return;
        SettingsBox box(m_settings);
        inMemoryTagMode(&box).setMode(*mode);
        startDetached(box.set(SettingsBox::kTagClockMode, tagClockModeName(*mode)));
      });
  m_rows[QString(SettingsBox::kTagClockMode.key)] = tagMode;
  m_refreshes.push_back([tagMode, storedMode](const SettingsBox& now, const AppNumberFormat&) {
    setDropdownValue(tagMode, tagClockModeName(storedMode(now)));
  });
  clock.append(tagMode);
  section(texts.settingsClockHeading(), clock);

  // Its busy state is not in the box: a change of it builds the rows anew.
  SettingsNavTile* tray = settingsCheckRow(
      texts.settingsSystemTrayTitle(), texts.settingsSystemTrayDescription(),
      box.get(SettingsBox::kShowInSystemTray, false), [this](bool on) { onTrayChanged(on); },
      !m_trayBusy->loading() && bool(m_services.toggleSystemTrayMode));
  m_rows[QString(SettingsBox::kShowInSystemTray.key)] = tray;
  m_refreshes.push_back([tray](const SettingsBox& now, const AppNumberFormat&) {
    checkBoxOf(tray)->setChecked(now.get(SettingsBox::kShowInSystemTray, false));
  });
  QList<QWidget*> accessibility{
      tray, check(SettingsBox::kAlwaysOnTop, texts.settingsAlwaysOnTopTitle(),
                  texts.settingsAlwaysOnTopDescription(), [this](bool on) {
                    // Stored even if the services offer no way to apply it to the window.
                    startDetached(SettingsBox(m_settings).set(SettingsBox::kAlwaysOnTop, on));
                    if (m_services.setAlwaysOnTop) m_services.setAlwaysOnTop(on);
                  })};
  const QList<DropdownChoice> densities{{qint64(-4), texts.settingsDensityUltraCompact()},
                                        {qint64(-3), texts.settingsDensityExtraCompact()},
                                        {qint64(-2), texts.settingsDensityCompact()},
                                        {qint64(-1), texts.settingsDensitySlightlyCompact()},
                                        {qint64(0), texts.settingsDensityStandard()},
                                        {qint64(1), texts.settingsDensitySlightlyComfortable()},
                                        {qint64(2), texts.settingsDensityComfortable()},
                                        {qint64(3), texts.settingsDensityExtraComfortable()},
                                        {qint64(4), texts.settingsDensityUltraComfortable()}};
  SettingsNavTile* density = settingsDropdownRow(
      this, texts.settingsVisualDensityTitle(), texts.settingsVisualDensityDescription(), densities,
      box.get(SettingsBox::kVisualDensity, 0),
      [this](const QVariant& value) { startDetached(storeDensity(value.toLongLong())); });
  m_rows[QString(SettingsBox::kVisualDensity.key)] = density;
  m_refreshes.push_back([density](const SettingsBox& now, const AppNumberFormat&) {
    setDropdownValue(density, now.get(SettingsBox::kVisualDensity, 0));
  });
  accessibility.append(density);
  accessibility.append(check(
      SettingsBox::kAlwaysShowScrollbars, texts.settingsAlwaysShowScrollbarsTitle(),
      texts.settingsAlwaysShowScrollbarsDescription(), write(SettingsBox::kAlwaysShowScrollbars)));
  section(texts.settingsAccessibilityHeading(), accessibility);

  // The volume row follows its own two keys.
  m_volume = new SliderSoundVolumeTile(m_settings, m_services.playTick);
  // The value is the number of steps in a day: 1440 minutes / 96 = 15 minutes, and 1440 / 288 = 5
  // minutes.
  const QList<DropdownChoice> steps{{qint64(24), texts.settingsTimeStepsHours()},
                                    {qint64(48), texts.settingsTimeStepsThirtyMinutes()},
                                    {qint64(96), texts.settingsTimeStepsFifteenMinutes()},
                                    {qint64(288), texts.settingsTimeStepsFiveMinutes()}};
  QList<DropdownChoice> mappedSteps = steps;
  for (qsizetype i = 1; i < mappedSteps.size(); ++i)
    mappedSteps[i].label = mapped(mappedSteps[i].label);
  SettingsNavTile* stepRow = settingsDropdownRow(
      this, texts.settingsTimeStepsTitle(), texts.settingsTimeStepsDescription(), mappedSteps,
      box.get(SettingsBox::kSliderSteps, 96), [this](const QVariant& value) {
        startDetached(SettingsBox(m_settings).set(SettingsBox::kSliderSteps, value.toLongLong()));
      });
  m_rows[QString(SettingsBox::kSliderSteps.key)] = stepRow;
  // Changes the labels in place from the unconverted texts in steps. This relies on the combo box
  // holding its items in the order of steps.
  m_refreshes.push_back([stepRow, steps](const SettingsBox& now, const AppNumberFormat& numbers) {
    QComboBox* combo = dropdownOf(stepRow);
    // The hours label has no digits.
    for (qsizetype i = 1; i < steps.size(); ++i)
      combo->setItemText(int(i), numbers.digits(steps[i].label));
    setDropdownValue(stepRow, now.get(SettingsBox::kSliderSteps, 96));
  });
  QList<QWidget*> slider;
  // The setting stays; its switch shows only where a haptic device would feel it.
  if (hapticsAvailable())
    slider.append(check(SettingsBox::kSliderHapticFeedback, texts.settingsHapticFeedbackTitle(),
                        texts.settingsHapticFeedbackDescription(),
                        write(SettingsBox::kSliderHapticFeedback)));
  slider.append(check(SettingsBox::kSliderSoundEffects, texts.settingsSoundEffectsTitle(),
                      texts.settingsSoundEffectsDescription(),
                      write(SettingsBox::kSliderSoundEffects)));
  slider.append(m_volume);
  slider.append(check(SettingsBox::kShowSolarEvents, texts.settingsSolarEventsTitle(),
                      texts.settingsSolarEventsDescription(),
                      write(SettingsBox::kShowSolarEvents)));
  slider.append(stepRow);
  section(texts.settingsSliderHeading(), slider);

  // Room for the last rows to scroll clear of the pinned card.
  m_columnLayout->addWidget(new ThumbReachSpacer(m_preview ? kEndSpace : 0));
  m_columnLayout->addStretch();
  // A layout shows new rows only later; until then they count as empty, the list's height
  // shrinks to nothing and the scroll position is lost. Shown now, they keep it.
  for (int i = 0; i < m_columnLayout->count(); ++i)
    if (QWidget* widget = m_columnLayout->itemAt(i)->widget()) widget->show();
  m_column->setUpdatesEnabled(true);
  // Lays the rows out at once, so the scroll bar's range fits them; with a shorter range the saved
  // position would be cut down.
  m_columnLayout->activate();
  m_scroll->verticalScrollBar()->setValue(scrolled);
  // Comes after the scroll position, because a focus change can move the bar again through
  // showFocused().
  if (focused) focusRowControl(*focused);
}

namespace {

// The controls of a row that Tab stops at, in the order they were made: the same for a row
// built again.
QList<QWidget*> tabStopsOf(QWidget* row) {
  QList<QWidget*> stops;
  // TabFocus is one bit of the policy, so StrongFocus and WheelFocus match too and ClickFocus does
  // not. Disabled controls are counted, which keeps a control's index the same while it is
  // switched off.
  for (QWidget* w : row->findChildren<QWidget*>())
    if (w->focusPolicy() & Qt::TabFocus) stops << w;
  return stops;
}

}  // namespace

// Gives the row's key and the control's index among its Tab stops, so the place outlives the
// widget. The index is -1 for a focused child that is no Tab stop. A row holding the focus itself
// answers with m_heldStop, the index it is held for.
std::optional<std::pair<QString, int>> AppSettingsPage::focusedRowControl() const {
  // The window's, active or not: a tray switch rebuilds while the window is made anew.
  QWidget* focus = window()->focusWidget();
  if (!focus) return std::nullopt;
  for (const auto& [key, row] : m_rows) {
    if (row == focus) return std::pair{key, m_heldStop};
    if (row->isAncestorOf(focus)) return std::pair{key, int(tabStopsOf(row).indexOf(focus))};
  }
  return std::nullopt;
}

// For the tray switch at index 0, the busy rebuild finds it disabled, stores 0 in m_heldStop and
// focuses the row; the next rebuild gets 0 back from focusedRowControl(), finds the switch enabled
// and focuses it. An index of -1 or past the end also puts the focus on the row, and a key with no
// row now changes nothing.
void AppSettingsPage::focusRowControl(const std::pair<QString, int>& control) {
  const auto row = m_rows.find(control.first);
  if (row == m_rows.end()) return;
  const QList<QWidget*> stops = tabStopsOf(row->second);
  if (control.second >= 0 && control.second < stops.size() && stops[control.second]->isEnabled())
    return stops[control.second]->setFocus(Qt::OtherFocusReason);
  // Disabled for now (the tray switch while it switches): the row holds the focus until a
  // rebuild gives the control back.
  m_heldStop = control.second;
  row->second->setFocus(Qt::OtherFocusReason);
}

// Updates the existing rows from the box and one digit format, without replacing the widgets.
// Before the first build there are no functions to run, so an early signal from the box or the
// watcher ends here.
void AppSettingsPage::refreshRows() {
  if (m_refreshes.empty() || !LocalizationScope::find(this)) return;
  const SettingsBox box(m_settings);
  const AppNumberFormat numbers =
      AppNumberFormat::forLocale(LocalizationScope::find(this)->locale(), &box);
  for (const RowRefresh& refresh : m_refreshes) refresh(box, numbers);
}

void AppSettingsPage::onTrayChanged(bool enable) {
  // A second switch while one is running is dropped.
  if (m_trayBusy->loading() || !m_services.toggleSystemTrayMode) return;
  startDetached(switchTray(enable));
}

// Runs the service's toggle under m_trayBusy, whose callback rebuilds the rows so that the switch
// is disabled meanwhile. Nothing here writes kShowInSystemTray: the row shows what the box holds.
// The log entry follows when the toggle has ended.
QCoro::Task<> AppSettingsPage::switchTray(bool enable) {
  auto toggling = m_services.toggleSystemTrayMode(enable);
  auto followed = m_trayBusy->setFuture(std::move(toggling));
  co_await std::move(followed);
  co_await StatService::logSystemTrayToggle(false, enable);
}

// Waits for the write before making themes, as these are computed from the box and could otherwise
// get the old density. The page can be destroyed during the write or before the posted frame runs,
// hence the QPointer and its test after both waits. If no ThemeModeController is found, the
// density is stored and the themes stay as they are.
QCoro::Task<> AppSettingsPage::storeDensity(qint64 density) {
  const QPointer<AppSettingsPage> self(this);
  SettingsBox box(m_settings);
  auto write = box.set(SettingsBox::kVisualDensity, density);
  co_await std::move(write);
  if (!self) co_return;
  postFrame(this, [self] {
    if (!self) return;
    // New themes for the new density; the user's brightness choice stays as it is.
    if (auto* themes = AncestorLookup::find<ThemeModeController>(self)) {
      const SettingsBox settings(self->m_settings);
      themes->setThemes(getLightTheme(settings), getDarkTheme(settings));
    }
  });
}

}  // namespace meridale

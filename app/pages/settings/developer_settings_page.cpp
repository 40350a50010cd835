/*
 * Builds the developer options the first time the page is shown, then keeps the check rows in step
 * with the settings. The constructor makes an empty column and starts the settings listener;
 * showEvent() calls build(), which lays out the checks area, the copy row and the clear button and
 * lets rebuildChecks() fill the first. A settings change runs rebuildChecks() again, while a
 * language change replaces the whole content through build(). Copying the id and wiping the
 * storage are coroutines that taps start detached.
 */
#include "app/pages/settings/developer_settings_page.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/pages/settings/settings_rows.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/demo_mode/demo_mode.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/well_decoration.h"
#include "app/ui/scaffold/location_navigator.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_nav_tile_section.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/update/alert_panel.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/vell_storage/vell_storage.h"

namespace meridale {

namespace {

constexpr int kDeveloperGap = 16;
constexpr double kClearButtonRadius = 16;

// The dialog's answer when "Clear" finished its work.
const QVariant kCleared = QStringLiteral("cleared");

}  // namespace

DeveloperSettingsPage::DeveloperSettingsPage(Box& settings, SettingsPageServices services,
                                             QWidget* parent)
    : QWidget(parent),
      SettingsBoxListenerMixin(this, settings),
      m_settings(settings),
      m_services(std::move(services)) {
  // This layout holds a single widget, m_content, so a language change can swap the page's content
  // as one piece.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // A settings change that arrives before the first show does nothing, because rebuildChecks()
  // returns while m_checksLayout is null.
  initSettingsListener();
}

// Stops the listener while m_settings and the row members still exist, since onSettingsChanged()
// uses them.
DeveloperSettingsPage::~DeveloperSettingsPage() { disposeSettingsListener(); }

void DeveloperSettingsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // m_content stays null when build() finds no localization scope, so the next show tries again.
  if (!m_content) build();
}

void DeveloperSettingsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange && m_content) {
    // The old content leaves the layout first: deleteLater() acts once control is back in the
    // event loop, and until then both contents would share the column.
    layout()->removeWidget(m_content);
    m_content->deleteLater();
    m_content = nullptr;
    build();
  }
}

void DeveloperSettingsPage::onSettingsChanged() { rebuildChecks(); }

void DeveloperSettingsPage::build() {
  // The texts come from the scope above the page, so there is nothing to build before the page
  // sits under one.
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kDeveloperGap);

  // The checks get a widget and layout of their own, so rebuildChecks() can empty them without
  // touching the rows below.
  auto* checks = new QWidget;
  m_checksLayout = new QVBoxLayout(checks);
  m_checksLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(checks);

  // No app manager and no account both end as nullopt, which leaves the subtitle empty.
  const std::optional<Account> account =
      m_services.appManager ? m_services.appManager->account() : std::nullopt;
  auto* id = new QLabel(account ? QString::fromStdString(account->id()) : QString());
  id->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_copyRow = new SettingsNavTile({.title = texts.settingsAccountCopyUserIdAction(),
                                   .leading = new KitIcon("person", 18),
                                   .onTap = [this] { startDetached(copyUserId()); },
                                   .roundTop = true,
                                   .roundBottom = true,
                                   .subtitle = id});
  column->addWidget(new SettingsNavTileSection({.children = {m_copyRow}}));

  PrimaryButton::Options clear;
  clear.onPressed = [this] { startDetached(confirmClearStorage()); };
  clear.label = texts.devOptionsClearStorageAction();
  clear.icon = "delete";
  clear.fillWidth = true;
  clear.foregroundColor = destructiveLabel(this);
  clear.gradientColors = destructiveGradient(this);
  clear.shape = allCorners(kClearButtonRadius);
  m_clearButton = new PrimaryButton(std::move(clear));
  m_clearButton->setObjectName("clearStorage");
  column->addWidget(m_clearButton);

  m_content = settingsPageFrame(m_settings, texts.devOptionsSystemTitle(), texts.devOptionsTitle(),
                                body, settingsHubTarget(texts));
  layout()->addWidget(m_content);
  rebuildChecks();
}

// Throws the rows away and makes them again from the current values instead of updating them in
// place, so every caller gets the same result whatever changed.
void DeveloperSettingsPage::rebuildChecks() {
  if (!m_checksLayout) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const SettingsBox box(m_settings);
  // takeAt() returns null once the layout is empty, which ends the loop, and it hands over the
  // item, hence the delete below.
  while (QLayoutItem* item = m_checksLayout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // Deletion is deferred because the theme bubble row calls this method from its own handler
      // and must outlive that call.
      widget->deleteLater();
    }
    delete item;
  }
  m_checkRows.clear();
  // The bubble's state comes from a hook and not from the settings box; without the hook it counts
  // as hidden.
  const bool bubble = m_services.themeBubbleShown && m_services.themeBubbleShown();
  m_checkRows = {
      settingsCheckRow(
          texts.devOptionsResizableWindowTitle(), texts.devOptionsResizableWindowDescription(),
          box.get(SettingsBox::kResizableWindow, false),
          [this](bool on) {
            // The write runs detached, so the window hook below is called without waiting for it
            // to finish.
            startDetached(SettingsBox(m_settings).set(SettingsBox::kResizableWindow, on));
            if (m_services.setResizable) m_services.setResizable(on);
          }),
      // Without the theme store's hooks the row only shows that it is off.
      settingsCheckRow(
          texts.devOptionsThemeBubbleTitle(), texts.devOptionsThemeBubbleDescription(), bubble,
          [this](bool on) {
            if (m_services.setThemeBubbleShown) m_services.setThemeBubbleShown(on);
            // This row's value is read through the hook, so the rows are rebuilt here rather than
            // left to a settings change.
            rebuildChecks();
          },
          bool(m_services.setThemeBubbleShown)),
      settingsCheckRow(texts.devOptionsShowUrlBarTitle(), texts.devOptionsShowUrlBarDescription(),
                       box.get(SettingsBox::kShowUrlBar, false),
                       [this](bool on) {
                         startDetached(SettingsBox(m_settings).set(SettingsBox::kShowUrlBar, on));
                       }),
      // The demo cast keeps its key as it was: the row shows the stored value again.
      settingsCheckRow(texts.devOptionsUseFakePeopleTitle(),
                       texts.devOptionsUseFakePeopleDescription(),
                       box.get(SettingsBox::kUseFakePeople, false), [this](bool on) {
                         startDetached(DemoMode::instance().setEnabled(on));
                         // Queued so that the rebuild runs after this handler has returned; with
                         // the page as context, the call is dropped if the page is destroyed
                         // first.
                         QMetaObject::invokeMethod(
                             this, [this] { rebuildChecks(); }, Qt::QueuedConnection);
                       })};
  QList<QWidget*> rows(m_checkRows.begin(), m_checkRows.end());
  m_checksLayout->addWidget(new SettingsNavTileSection({.children = rows}));
}

QCoro::Task<> DeveloperSettingsPage::copyUserId() {
  // Read again at the tap rather than taken from the label, so the copied id is that of the
  // current account.
  const std::optional<Account> account =
      m_services.appManager ? m_services.appManager->account() : std::nullopt;
  if (!account) co_return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(account->id()));
  SnackBar::show(this, AppLocalizations::of(this).settingsAccountUserIdCopied());
}

QCoro::Task<> DeveloperSettingsPage::confirmClearStorage() {
  // The page can be destroyed while the dialog is open, so this guard is tested before any member
  // is used after the wait.
  const QPointer<DeveloperSettingsPage> self(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  // The actions must exist before the panel that takes them, yet they need the panel to close it.
  // They share this pointer, which is filled in once the panel is made and turns null if the panel
  // is deleted.
  auto panel = std::make_shared<QPointer<QWidget>>();
  // The wipe captures the box and not the page, so it can finish after the page is gone; the box
  // itself must live until then.
  Box* settings = &m_settings;
  std::vector<AlertPanel::Action> actions;
  actions.push_back({texts.commonCancelAction(), [panel] {
                       if (*panel) ModalEntry::closeFrom(*panel, {});
                     }});
  actions.push_back({texts.devOptionsClearStorageConfirmAction(), [panel, settings] {
                       // The panel and box are passed as parameters because a coroutine copies
                       // those into its frame. Captures would stay in the temporary lambda, which
                       // is gone by the time the coroutine resumes.
                       startDetached([](std::shared_ptr<QPointer<QWidget>> panel,
                                        Box* settings) -> QCoro::Task<> {
                         auto clearing = settings->clear();
                         co_await std::move(clearing);
                         auto wiping = VellStorage::instance().clear();
                         co_await std::move(wiping);
                         // Reached after both stores are cleared, so the answer kCleared means
                         // that the whole wipe has ended.
                         if (*panel) ModalEntry::closeFrom(*panel, kCleared);
                       }(panel, settings));
                     }});
  auto* alert = new AlertPanel(texts.devOptionsClearStorageAction(),
                               texts.devOptionsClearStorageConfirmMessage(), std::move(actions));
  *panel = alert;
  ModalEntry::Options options;
  options.panel.radii = allCorners(AlertPanel::kRadius);
  auto dialog = ModalDialog::show(this, alert, std::move(options));
  const QVariant answer = co_await std::move(dialog);
  // Cancel closes with an empty answer, which differs from kCleared, so the page stays open; after
  // a wipe it is popped.
  if (!self || answer != kCleared) co_return;
  if (auto* navigator = AncestorLookup::find<LocationNavigator>(this)) navigator->pop();
}

}  // namespace meridale

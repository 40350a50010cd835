/*
 * Builds the home toolbar: a sort menu, a reorder toggle, an add button with its tutorial sign
 * post, and a settings button. The widgets keep no copy of the store's state; observers and
 * language changes call refresh, which builds a button's options anew from the store and the
 * current translations. Presses write to the store or push a route, and the store's change then
 * comes back through refresh. Reordering belongs to the custom sort order, so the menu and the
 * toggle have to agree on when it is on.
 */
#include "app/pages/home/home_button_tools.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/pages/home/home_sign_posts.h"
#include "app/pages/home/home_store.h"
#include "app/routing/router_helper.h"
#include "app/ui/anchored_overlay/anchored_overlay.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/sign_post/sign_post_manager.h"
#include "app/ui/sign_post/sign_post_overlay.h"
#include "app/ui/sign_post/tutorial_sign_post.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {

// The inner button starts with empty options; refresh gives it its icon, texts and action before
// the constructor ends.
AddEntityButton::AddEntityButton(HomeStore& store, std::optional<QString> prefillText,
                                 bool showLabel, QWidget* parent)
    : QWidget(parent),
      m_store(store),
      m_prefillText(std::move(prefillText)),
      m_showLabel(showLabel),
      m_button(new SecondaryButton({}, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_button);
  refresh();
  // The first callback reads just what refresh takes from the store, here the syncing state behind
  // the loading indicator. A further store value used in refresh needs to be read here too.
  m_observer = new WidgetObserver(
      this, [this] { (void)m_store.syncing(); }, [this] { refresh(); });
}

void AddEntityButton::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) refresh();
}

void AddEntityButton::refresh() {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  SecondaryButton::Options options;
  options.icon = QStringLiteral("add");
  // Without a label the button shows its icon alone, and the tooltip still carries the text.
  options.label = m_showLabel ? l10n.homeAddNewTooltip() : QString();
  options.tooltip = l10n.homeAddNewTooltip();
  options.hapticFeedback = false;
  options.isLoading = m_store.syncing();
  options.onPressed = [this] {
    // Stays an empty std::any when there is no prefill, so the create page can tell that case from
    // a prefilled text, even an empty one.
    std::any extra;
    if (m_prefillText) extra = *m_prefillText;
    startDetached(RouterHelper::pushTitleNamed(this, QStringLiteral("/create"),
                                               AppLocalizations::of(this).commonHome(), {},
                                               std::move(extra)));
  };
  m_button->setOptions(std::move(options));
}

namespace {

// Built-in haptics are off because the sort and settings actions passed in call feedback
// themselves.
SecondaryButton* toolbarButton(const QString& icon, const QString& tooltip,
                               std::function<void()> onPressed, QWidget* parent) {
  SecondaryButton::Options options;
  options.icon = icon;
  options.tooltip = tooltip;
  options.hapticFeedback = false;
  options.onPressed = std::move(onPressed);
  return new SecondaryButton(std::move(options), parent);
}

Decoration toolbarStadium() {
  Decoration shape;
  shape.radii = {999, 999, 999, 999};
  return shape;
}

}  // namespace

HomeButtonTools::HomeButtonTools(HomeStore& store, QLineEdit& search, QWidget* parent)
    : QWidget(parent), m_store(store), m_search(search) {
  const AppLocalizations& l10n = AppLocalizations::of(parent ? parent : this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kSpacing);

  AnchoredOverlay::Settings menu;
  menu.side = AnchoredSide::bottom;
  menu.markChildAsSpawnBox = true;
  menu.inlineMode = false;
  menu.entry.borderRadius = 8;
  menu.entry.dismissOnTapOutside = true;
  menu.entry.scrollable = true;
  // Runs when the menu's content is needed, so its labels come from the translations current at
  // that time. The close callback is handed on for the menu's entries to call.
  menu.entry.overlayBuilder = [this](QWidget*, std::function<void()> close) {
    return buildSortMenu(std::move(close));
  };
  menu.childBuilder = [this](QWidget* context, std::function<bool()> show) {
    // Remembered so that a language change can update the tooltip in place. The button is made by
    // this builder, not by the constructor itself, hence the null check in changeEvent.
    m_sortButton = toolbarButton(
        QStringLiteral("sort"), AppLocalizations::of(context).homeSortTooltip(),
        [show] {
          feedback(HapticFeedbackType::click);
          show();
        },
        context);
    return m_sortButton;
  };
  m_sortMenu = new AnchoredOverlay(std::move(menu), this);
  row->addWidget(m_sortMenu);

  // Its action comes with the entities, in refresh.
  m_reorderButton = toolbarButton(QStringLiteral("swap_vert"), l10n.homeReorderTooltip(), {}, this);
  row->addWidget(m_reorderButton);

  m_addButton = new AddEntityButton(store, std::nullopt, false, this);
  // The sign post wraps the add button, and it is the post that goes into the row. Its texts are
  // given as pointers to AppLocalizations members rather than as strings, which leaves the choice
  // of language to the moment they are read.
  auto* addPost = new TutorialSignPost(
      m_addButton, &AppLocalizations::homeAddPersonPlaceDescription, QString(home_signs::kAddNew),
      &AppLocalizations::homeAddPersonPlaceTitle, home_signs::bobbing(1),
      {.anchorShape = toolbarStadium(),
       .nextSignIfExecutedHighlight = false,
       .onDismiss =
           [this] {
             // The queue is dismissed before the slider's sign is asked for, so that the dismissal
             // cannot take the new sign with it. With no entities there is no slider to point at,
             // and no sign is shown.
             SignPostManager& signs = SignPostOverlay::of(this);
             signs.dismissQueue();
             if (!m_store.sortedEntities().isEmpty()) signs.showSign(home_signs::kSlider);
           }},
      this);
  row->addWidget(addPost);

  m_settingsButton = toolbarButton(
      QStringLiteral("settings"), l10n.settingsSystemTitle(),
      [this] {
        feedback(HapticFeedbackType::click);
        // Read when the settings close: the language may have changed there.
        const QPointer<HomeButtonTools> self(this);
        // The title callback may run after this toolbar is gone, so it holds a QPointer rather
        // than this and returns an empty title in that case.
        startDetached(RouterHelper::pushTitle(this, QStringLiteral("/settings"), [self] {
          return self ? AppLocalizations::of(self).commonHome() : QString();
        }));
      },
      this);
  row->addWidget(m_settingsButton);

  // Gives the reorder button its action and visibility, which it lacks until now.
  refresh();
  // Covers the two store values refresh depends on. The reordering state is left out because the
  // button looks the same either way and reads it only when pressed.
  m_observer = new WidgetObserver(
      this,
      [this] {
        (void)m_store.sortBy();
        (void)m_store.entities();
      },
      [this] { refresh(); });
}

void HomeButtonTools::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange) return;
  // Retranslated in place: a new toolbar would bring its first-run sign post up again.
  const AppLocalizations& l10n = AppLocalizations::of(this);
  // The reorder tooltip is renewed by refresh, and the add button handles the language change on
  // its own.
  if (m_sortButton) m_sortButton->setToolTip(l10n.homeSortTooltip());
  m_settingsButton->setToolTip(l10n.settingsSystemTitle());
  refresh();
}

void HomeButtonTools::refresh() {
  // A hand-made order means something only under the custom sort; under the others the toggle is
  // hidden.
  m_reorderButton->setVisible(m_store.sortBy() == SortBy::custom);
  // Only its action tells the button whether it is enabled.
  SecondaryButton::Options options;
  options.icon = QStringLiteral("swap_vert");
  options.tooltip = AppLocalizations::of(this).homeReorderTooltip();
  options.hapticFeedback = false;
  // With no entities onPressed stays empty, which is what disables the button.
  if (!m_store.entities().isEmpty())
    options.onPressed = [this] {
      feedback(HapticFeedbackType::click);
      m_store.setIsReorderable(!m_store.isReorderable());
      // Toggling in either direction clears an active search. A field holding only spaces is left
      // alone, since it trims to nothing.
      if (!m_search.text().trimmed().isEmpty()) m_search.clear();
    };
  m_reorderButton->setOptions(std::move(options));
}

QWidget* HomeButtonTools::buildSortMenu(std::function<void()> close) {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const std::pair<SortBy, QString> choices[] = {
      {SortBy::custom, l10n.homeSortCustom()},
      {SortBy::name, l10n.servicesUiName()},
      {SortBy::locationName, l10n.homeSortLocationName()},
      {SortBy::timeFromMe, l10n.homeSortTimeFromMe()},
  };
  // Created without a parent and returned to the overlay that asked for it. A new column is built
  // on each call, so nothing here may keep a pointer to an earlier one.
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("homeSortMenu"));
  // What readers hear the pop-over called while it holds the keys.
  column->setAccessibleName(l10n.homeSortTooltip());
  column->setFixedWidth(kMenuWidth);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The pop-over sits in the window's overlay layer: the text takes the theme's ink itself.
  const AppTheme& theme = ThemeProvider::themeOf(this);
  QPalette ink = column->palette();
  ink.setColor(QPalette::WindowText, theme.colors.onSurface);
  // No structured binding: clang 14 cannot capture one in the lambda below.
  for (const auto& choice : choices) {
    // Copied for the lambda, which runs after the loop variable and the choices array are gone.
    const SortBy value = choice.first;
    auto* text = new QLabel(choice.second);
    text->setContentsMargins(16, 12, 16, 12);
    text->setFont(theme.bodyMedium.font(theme.fontFamily));
    text->setPalette(ink);
    WellOptions options;
    options.color = Qt::transparent;
    options.borderRadius = allCorners(0);
    options.onTap = [this, value, close] {
      feedback(HapticFeedbackType::click);
      m_store.setSortBy(value);
      // Any other order hides the reorder toggle, so reordering left on would have no button to
      // end it. Choosing custom leaves the state as it is.
      if (value != SortBy::custom) m_store.setIsReorderable(false);
      close();
    };
    auto* well = new VellWell(text, std::move(options));
    // Named by the enum's number, so reordering the SortBy values changes these object names.
    well->setObjectName(QStringLiteral("sort_%1").arg(int(value)));
    layout->addWidget(well);
  }
  return column;
}

}  // namespace meridale

/*
 * Runs the two-step form that adds an entity: first a place, then picture, name, icon, colour and
 * tags. Next turns the chosen place into a draft, m_entity, and builds the second page on its
 * first press; later presses only change the draft's place. Edits to the draft end in
 * refreshDetailsPage(), which writes the state held here back into the controls. Save stores a
 * copy of the draft with its tags and then goes home. Work that waits checks afterwards whether
 * the page still exists, and pictures uploaded for a draft that was not stored are discarded on
 * destruction.
 */
#include "app/pages/entity/add/add_entity_page.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/add/location_preview_section.h"
#include "app/pages/entity/add/new_entity_keys.h"
#include "app/pages/entity/add/two_page_view.h"
#include "app/pages/entity/editors/entity_picture_control.h"
#include "app/pages/entity/editors/entity_picture_input.h"
#include "app/pages/entity/editors/flavour_selectors.h"
#include "app/pages/entity/editors/name_options_bottom_sheet.h"
#include "app/pages/entity/editors/tags_section.h"
#include "app/pages/entity/editors/text_field_box.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/kit/focus_chain.h"
#include "app/ui/kit/start_edge.h"
#include "app/ui/location_selector/location_field_style.h"
#include "app/ui/location_selector/location_selector_field.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/theme/entity_flavours.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_control_overlay.h"
#include "packages/core/role.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/observable.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

// Declared only to serve as the logger's type argument below; no definition is needed for that.
class HomeWidgetService;

namespace {

constexpr const char* kAddFailed = "Failed to add entity";
constexpr const char* kHomeWidgetLabel = "Entity Added";
constexpr int kAddPageInset = 16;
// Used between a label and its content and also as the space above a page's bottom button.
constexpr int kAddLabelGap = 8;
constexpr int kNameFieldHeight = 48;
constexpr double kNameFieldRadius = 4;
constexpr int kButtonMs = 100;

// This desktop has no home-screen widgets: the refresh only leaves its trace in the log.
QCoro::Task<> logHomeWidgetRefresh(std::string label) {
  VellLogger::debug<HomeWidgetService>(
      "HomeWidgetService.updateHomeWidget called with debugLabel: " + label);
  co_return;
}

// Keeps "no value" apart from an empty text: nullopt stays nullopt on the way to Qt strings, and
// stdText() does the same on the way back.
std::optional<QString> qText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

std::optional<std::string> stdText(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return text->toStdString();
}

// A key that matches no known flavour gives nullopt, just as a missing key does, so callers need
// not tell the two apart.
std::optional<QColor> flavourColor(const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  const EntityFlavours::ColorFlavour* flavour =
      EntityFlavours::colorForKey(QString::fromStdString(*key));
  return flavour ? std::optional<QColor>(flavour->primary()) : std::nullopt;
}

// The section labels of the second page.
QLabel* addPageLabel(const QString& text, const AppTheme& theme) {
  auto* label = new QLabel(text);
  label->setFont(theme.titleSmall.font(theme.fontFamily));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, theme.colors.onSurface);
  label->setPalette(palette);
  return label;
}

// `label` above `content`; screen readers name the field or the one button under it by the
// label, a group of choices as a whole.
QWidget* labelled(const QString& label, QWidget* content, const AppTheme& theme) {
  // findChildren() leaves out `content` itself, which is why a content that is a button is tested
  // for separately below.
  const QList<QAbstractButton*> buttons = content->findChildren<QAbstractButton*>();
  // The text field is looked for first: the name box holds both a field and the name options
  // button, and the label belongs to the field. The content must therefore be filled before it is
  // passed in.
  if (auto* field = content->findChild<QLineEdit*>()) {
    field->setAccessibleName(label);
  } else if (auto* button = qobject_cast<QAbstractButton*>(content)) {
    button->setAccessibleName(label);
  } else if (buttons.size() == 1) {
    buttons.front()->setAccessibleName(label);
  } else {
    content->setAccessibleName(label);
  }
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kAddLabelGap);
  column->addWidget(addPageLabel(label, theme));
  column->addWidget(content);
  return box;
}

// A see-through scrolling column padded 16 on every side.
QScrollArea* scrollingColumn(QWidget* column, const QWidget* context) {
  column->setAutoFillBackground(false);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(column);
  makeClearScrollArea(scroll, context);
  return scroll;
}

// A button across the page under the scrolling part.
QWidget* buttonRow(PrimaryButton* button) {
  auto* row = new QWidget;
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(kAddPageInset, kAddLabelGap, kAddPageInset, kAddPageInset);
  layout->addWidget(button);
  return row;
}

// The user's own card resting under the Next button.
class UserCardSlot : public QWidget {
 public:
  using QWidget::QWidget;
  // The card is not in a layout, so the slot passes on its size hint by hand. Without a card the
  // hint is 0 by 0 and the slot asks for no room on the page.
  QSize sizeHint() const override {
    const QWidget* card = findChild<EntityCard*>(QString(), Qt::FindDirectChildrenOnly);
    return card ? card->sizeHint() : QSize(0, 0);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // Stands in for a layout: the card fills the slot after each resize. Only direct children are
    // searched, so an EntityCard nested deeper is not picked up.
    if (QWidget* card = findChild<EntityCard*>(QString(), Qt::FindDirectChildrenOnly))
      card->setGeometry(rect());
  }
};

EntityCardParams userCardParams() {
  EntityCardParams params;
  params.height = 110;
  params.sliderHeight = 60;
  params.topWavePadding = 0;
  params.bottomWavePadding = 8;
  params.horizontalPadding = 14;
  params.visualDensity = VisualDensity{0, 0};
  params.hideTimeDifference = true;
  params.showSky = true;
  // Rounded at the top only, resting on the page's bottom edge.
  params.framed = true;
  params.margin = QMargins();
  params.borderRadius = {16, 16, 0, 0};
  params.safeAreaBottom = true;
  params.showContextMenu = true;
  params.showSolarEvents = true;
  // The handler captures nothing of the page, so the card may call it without regard to the page's
  // state.
  params.onTimeChanged = [] {
    startDetached(StatService::logMySliderSlid());
    startDetached(EventsRecorder::instance().recordEvent(usage_events::kSliderSlid));
  };
  return params;
}

// Deletes the pictures uploaded for an entity that was never stored; the input lives until
// the deletions have run.
QCoro::Task<> discardUnsavedPictures(std::shared_ptr<EntityPictureInput> input) {
  // The shared pointer is a by-value parameter and so part of the coroutine frame, which is what
  // keeps the input alive across the wait.
  auto discarding = input->discardUploads();
  co_await std::move(discarding);
}

}  // namespace

AddEntityPage::AddEntityPage(AddEntityPageServices services, std::optional<QString> query,
                             QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_query(std::move(query)) {
  // Services the caller left empty get their defaults here, before a child is built from them. The
  // lambda captures the manager and not the page, because onSave() calls a copy of it that may
  // outlast the page.
  if (!m_services.saveEntityThenTags) {
    AppManager* central = m_services.appManager;
    m_services.saveEntityThenTags = [central](Entity entity,
                                              std::optional<std::vector<std::string>> tags) {
      return central->saveEntityThenTags(std::move(entity), std::move(tags));
    };
  }
  if (!m_services.refreshHomeWidgets) m_services.refreshHomeWidgets = logHomeWidgetRefresh;
  // The picture services may bring their own manager; only a missing one is replaced by the
  // page's.
  if (!m_services.pictures.appManager) m_services.pictures.appManager = m_services.appManager;

  const AppLocalizations& texts = AppLocalizations::of(this);
  const QString title = texts.entityAddSystemTitle();
  m_back = new VellBackButton({.onPressed = [this] { onBack(); },
                               .popTarget = PopTarget{QString(kHomeLocation), texts.commonHome()}},
                              this);
  // The location page is built while this argument is evaluated, so the service defaults above
  // must already be set. The second page is an empty widget that fillDetailsPage() fills at the
  // first Next.
  m_pages = new TwoPageView(buildLocationPage(), new QWidget(this), this);
  m_detailsPage = m_pages->page(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new CustomScaffold(
      *m_services.settings,
      {.body = m_pages,
       .appBar = new AdaptiveAppBar(*m_services.settings, {.leading = m_back, .title = title}),
       .systemTitle = title}));

  AppManager* central = m_services.appManager;
  // Watches the manager's user and redraws the card when it changes. The card's slot must exist by
  // now; buildLocationPage() has made it.
  m_userReaction = std::make_unique<Reaction<SharedValue<Entity>>>(
      [central] { return SharedValue<Entity>(central->user()); },
      [this](const SharedValue<Entity>&) { refreshUserCard(); });
  // Puts the first card in place without waiting for a change of the user.
  refreshUserCard();

  startDetached(StatService::logScreenView("AddEntityPage", "Add Entity"));
  startDetached(StatService::logLocationPreviewed());
  startDetached(EventsRecorder::instance().recordEvent(usage_events::kLocationPreviewed));
}

AddEntityPage::~AddEntityPage() {
  // The reaction goes first, so that a change of the user can no longer call refreshUserCard() on
  // a page being taken down.
  m_userReaction.reset();
  // There is an input only after the first Next, and m_entityStored tells whether its pictures now
  // belong to a stored entity. If not, the input moves out of the page into the detached task,
  // since the deletions may take longer than this destructor.
  if (m_pictureInput && !m_entityStored)
    startDetached(
        discardUnsavedPictures(std::shared_ptr<EntityPictureInput>(std::move(m_pictureInput))));
}

// Stricter than the page merely existing: it is false as well while the page or a parent is
// hidden. Messages and the way home after a save depend on it.
bool AddEntityPage::isShown() const { return isVisible(); }

// ---------------------------------------------------------------------------------------------
// First page: the place.

QWidget* AddEntityPage::buildLocationPage() {
  // Made inside the page so the controls find the theme and language when they are made.
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_locationColumn = new QWidget(page);
  auto* column = new QVBoxLayout(m_locationColumn);
  column->setContentsMargins(kAddPageInset, kAddPageInset, kAddPageInset, kAddPageInset);
  column->setSpacing(kAddPageInset);
  // The handler leads to refreshLocationPage(), which uses the Next button made further down, so
  // it must not run before this method is through.
  m_locationField = new LocationSelectorField(
      *m_services.settings,
      {.query = m_query,
       .autoOpen = m_autoOpenSearch,
       .onChanged = [this](LocationModelPtr location) { onLocationChanged(std::move(location)); },
       .closedColor = QColor(Qt::transparent)},
      m_services.search, m_locationColumn);
  column->addWidget(m_locationField);
  m_reset = new TimeControlResetButton(true, m_locationColumn);
  column->addWidget(m_reset, 0, Qt::AlignHCenter);
  column->addStretch();
  // Only the scrolling part has a stretch factor, so it takes the spare height while Next and the
  // user's card stay at the bottom.
  layout->addWidget(scrollingColumn(m_locationColumn, this), 1);

  // Starts without label or handler; refreshLocationPage() sets both.
  m_next = new PrimaryButton({}, page);
  layout->addWidget(buttonRow(m_next));
  m_userCardSlot = new UserCardSlot;
  layout->addWidget(m_userCardSlot);
  refreshLocationPage();
  return page;
}

void AddEntityPage::refreshLocationPage() {
  // Starts from the field's current parameters and changes two of them, so that the query, the
  // change handler and the closed colour set at creation are kept.
  LocationSelectorField::Params field = m_locationField->params();
  field.location = m_selectedLocation;
  field.autoOpen = m_autoOpenSearch;
  m_locationField->setParams(std::move(field));

  if (m_selectedLocation) {
    // The preview is made for the first place and reused for later ones. Index 1 puts it right
    // after the field, moving the reset button from 1 to 2.
    if (m_preview) {
      m_preview->setLocation(m_selectedLocation);
    } else {
      m_preview = new LocationPreviewSection(m_selectedLocation, *m_services.appManager,
                                             *m_services.settings);
      static_cast<QVBoxLayout*>(m_locationColumn->layout())->insertWidget(1, m_preview);
      // Made after Next: in the Tab order where it is read, between the field and Next.
      placeInFocusChain(lastFocusableIn(m_locationField), m_preview);
    }
  }

  PrimaryButton::Options next;
  next.label = AppLocalizations::of(this).entityNextButton();
  next.fillWidth = true;
  next.animationDurationMs = kButtonMs;
  // Next gets a handler only while a place is chosen; onNext() checks again for itself.
  if (m_selectedLocation) next.onPressed = [this] { return onNext(); };
  m_next->setOptions(std::move(next));
}

void AddEntityPage::refreshUserCard() {
  // Three cases: no user removes the card, a known card gets new parameters, and a first user gets
  // a new card.
  const std::optional<Entity> user = m_services.appManager->user();
  if (!user) {
    delete m_userCard;
    // Must be cleared with the delete, since the next call decides by this pointer whether there
    // is a card to update.
    m_userCard = nullptr;
  } else if (m_userCard) {
    m_userCard->setParams(*user, userCardParams());
  } else {
    m_userCard = new EntityCard(*user, userCardParams(), *m_services.settings, m_userCardSlot);
    // A new child gets neither a place nor a resize event from the slot by itself, so it is sized
    // here; show() is needed because the parent may already be visible.
    m_userCard->setGeometry(m_userCardSlot->rect());
    m_userCard->show();
  }
  // The slot's size hint follows the card, so the page's layout has to be told to ask for it
  // again.
  m_userCardSlot->updateGeometry();
}

void AddEntityPage::onLocationChanged(LocationModelPtr location) {
  // Cleared before the refresh, which passes it to the field: once the place has changed, the
  // field is no longer told to open its search by itself.
  m_autoOpenSearch = false;
  m_selectedLocation = std::move(location);
  refreshLocationPage();
}

Entity AddEntityPage::newEntity() const {
  // An injected generator makes the drawn keys repeatable. Otherwise one is seeded from the global
  // generator, and the optional keeps it alive for the draw; it is dereferenced only when no
  // generator was injected.
  std::optional<QRandomGenerator> fresh;
  if (!m_services.random) fresh.emplace(QRandomGenerator::global()->generate());
  const NewEntityKeys keys = drawNewEntityKeys(m_services.random ? *m_services.random : *fresh);
  const std::optional<Account> account = m_services.appManager->account();
  // The account's id comes first, then the manager's uid, then an empty text if there is neither.
  // The same value is entered below as the one admin.
  const std::string owner = account ? account->id() : m_services.appManager->uid().value_or("");
  return Entity::createId(keys.colorKey, keys.iconKey, owner, {{owner, Role::admin}}, {owner}, {},
                          {}, m_selectedLocation);
}

QCoro::Task<> AddEntityPage::onNext() {
  if (!m_selectedLocation) co_return;
  // The first press makes the draft and builds the details page. After going back and choosing
  // another place, a press changes only the place, so the keys drawn or picked before stay and the
  // page is not built twice.
  if (m_entity) {
    setEntity(m_entity->copyWith({.userLocation = m_selectedLocation}));
  } else {
    // The draft has to exist before the page is filled: the picture input and the tags section are
    // both made from it.
    m_entity.emplace(newEntity());
    fillDetailsPage();
  }
  // The details come in ready for the name; taken now, the keys do not fall to a control of
  // the page going off (its place field opens the search when it gets them).
  if (m_nameField) m_nameField->setFocus(Qt::OtherFocusReason);
  auto sliding = m_pages->animateTo(1);
  co_await std::move(sliding);
}

void AddEntityPage::onBack() {
  // The position is cut to a whole number, so anything from 0 to just under 1 counts as the first
  // page and leaves the form. From 1 on, back only slides to the first page and the draft is kept.
  if (int(m_pages->position()) != 0) {
    startDetached(m_pages->animateTo(0));
    return;
  }
  m_back->goBack();
}

// ---------------------------------------------------------------------------------------------
// Second page: picture, name, icon, colour and tags.

void AddEntityPage::fillDetailsPage() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  // Runs once, from the first Next: the page can take only one layout, and the widgets made here
  // are kept in members for later refreshes.
  auto* layout = new QVBoxLayout(m_detailsPage);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* columnWidget = new QWidget(m_detailsPage);
  auto* column = new QVBoxLayout(columnWidget);
  column->setContentsMargins(kAddPageInset, kAddPageInset, kAddPageInset, kAddPageInset);
  column->setSpacing(kAddPageInset);

  m_pictureControl = new EntityPictureControl(columnWidget);
  m_pictureInput = std::make_unique<EntityPictureInput>(
      EntityPictureInput::Options{.mode = PictureInputMode::add,
                                  .entity = *m_entity,
                                  .selectedPhotoSource = m_selectedPhotoSource,
                                  .page = this,
                                  .services = m_services.pictures});
  m_pictureInput->attach(m_pictureControl);
  // Takes the change over directly instead of through setEntity(), which would hand the entity
  // straight back to the input that reported it.
  connect(m_pictureInput.get(), &EntityPictureInput::entityChanged, this,
          [this](const Entity& changed) {
            m_entity.emplace(changed);
            refreshDetailsPage();
          });
  // Repaints as well, because the icon and colour selectors mark a choice only while the source is
  // the icon.
  connect(m_pictureInput.get(), &EntityPictureInput::selectedPhotoSourceChanged, this,
          [this](PhotoSource source) {
            m_selectedPhotoSource = source;
            refreshDetailsPage();
          });

  auto* nameBox = new TextFieldBox(kNameFieldRadius);
  nameBox->setParent(columnWidget);
  nameBox->setFixedHeight(kNameFieldHeight);
  auto* nameRow = new QHBoxLayout(nameBox);
  nameRow->setContentsMargins(4, 0, 4, 0);
  nameRow->setSpacing(0);
  m_nameField = new QLineEdit(nameBox);
  m_nameField->setObjectName("EntityNameField");
  alignAtStartEdge(m_nameField);
  applyLocationFieldStyle(m_nameField, theme, kNameFieldRadius, QColor(Qt::transparent));
  // Read after the style has been applied, so that only the placeholder colour is replaced and the
  // rest of the style stays.
  QPalette hint = m_nameField->palette();
  hint.setColor(QPalette::PlaceholderText, theme.colors.onSurface);
  m_nameField->setPalette(hint);
  nameRow->addWidget(m_nameField, 1);
  m_nameOptions = new VellIconButton({.icon = QStringLiteral("arrow_drop_down"),
                                      .onPressed = [this] { startDetached(onShowNameOptions()); },
                                      .tooltip = texts.entityUiNameOptions()},
                                     nameBox);
  nameRow->addWidget(m_nameOptions);

  auto* top = new QHBoxLayout;
  top->setSpacing(kAddPageInset);
  top->addWidget(labelled(texts.entityPictureLabel(), m_pictureControl, theme), 0, Qt::AlignTop);
  // The name takes the width that the picture leaves. Both are aligned to the top, so their labels
  // stay level although the contents differ in height.
  top->addWidget(labelled(texts.servicesUiName(), nameBox, theme), 1, Qt::AlignTop);
  column->addLayout(top);

  m_iconSelector = new EntityIconSelector(
      {.onChanged = [this](const std::optional<QString>& key) { chooseIcon(key); }}, columnWidget);
  column->addWidget(labelled(texts.entityIconLabel(), m_iconSelector, theme));
  m_colorSelector = new EntityColorSelector(
      {.onChanged = [this](const std::optional<QString>& key) { chooseColor(key); }}, columnWidget);
  column->addWidget(labelled(texts.entityColorLabel(), m_colorSelector, theme));

  // The tags section reads the theme from its parent when it is made.
  auto* tagsBox = new QWidget(columnWidget);
  auto* tagsColumn = new QVBoxLayout(tagsBox);
  tagsColumn->setContentsMargins(0, 0, 0, 0);
  tagsColumn->setSpacing(kAddLabelGap);
  tagsColumn->addWidget(addPageLabel(texts.entityTagsLabel(), theme));
  // The list is owned by the page: a change is stored in m_tags and then sent back to the section.
  // The handler uses m_tagsSection, which is set only after the constructor returns, so it must
  // not be called from there.
  m_tagsSection = new TagsSection({.tags = m_tags,
                                   .onChanged =
                                       [this](const std::vector<std::string>& tags) {
                                         m_tags = tags;
                                         m_tagsSection->setTags(m_tags);
                                       },
                                   .entityId = m_entity->id(),
                                   .appManager = m_services.appManager},
                                  tagsBox);
  tagsColumn->addWidget(m_tagsSection);
  column->addWidget(tagsBox);
  column->addStretch();
  layout->addWidget(scrollingColumn(columnWidget, this), 1);

  PrimaryButton::Options save;
  save.label = texts.entitySaveButton();
  save.fillWidth = true;
  save.animationDurationMs = kButtonMs;
  save.onPressed = [this] { return onSave(); };
  m_save = new PrimaryButton(std::move(save), m_detailsPage);
  layout->addWidget(buttonRow(m_save));
  // Fills in what was left open above: the picture's look, the placeholder, the options button's
  // visibility and the marked icon and colour.
  refreshDetailsPage();
}

void AddEntityPage::refreshDetailsPage() {
  // Nothing to do before the first Next. Past this check the name field and both selectors are
  // used unchecked, so this must not be called while fillDetailsPage() is still making them.
  if (!m_entity || !m_pictureControl) return;
  const Entity& entity = *m_entity;
  // While another picture source is selected, both selectors show no choice, although the draft
  // keeps its keys and the picture control's look still receives them.
  const bool iconShown = m_selectedPhotoSource == PhotoSource::icon;

  // Changes the two keys in a copy of the current look, leaving its other settings as they are.
  EntityPictureControl::Look look = m_pictureControl->look();
  look.colorKey = qText(entity.colorKey());
  look.iconKey = qText(entity.iconKey());
  m_pictureControl->setLook(std::move(look));

  const std::optional<std::string> sourceName = entity.getNameForSource(m_selectedNameSource);
  // The selected source's name goes before the draft's own name, and the general hint shows only
  // if both are missing.
  const std::optional<std::string> shownName = sourceName ? sourceName : entity.name();
  m_nameField->setPlaceholderText(shownName ? QString::fromStdString(*shownName)
                                            : AppLocalizations::of(this).entityNameHint());
  // Without associations the options button is hidden, so the name field has the whole row.
  m_nameOptions->setVisible(!entity.associations().empty());

  // The options are passed as a whole, so the handler goes along with each refresh and not just
  // the values that changed.
  m_iconSelector->setOptions(
      {.selectedIconKey = iconShown ? qText(entity.iconKey()) : std::nullopt,
       .color = flavourColor(entity.colorKey()),
       .onChanged = [this](const std::optional<QString>& key) { chooseIcon(key); }});
  m_colorSelector->setOptions(
      {.selectedColorKey = iconShown ? qText(entity.colorKey()) : std::nullopt,
       .onChanged = [this](const std::optional<QString>& key) { chooseColor(key); }});
}

void AddEntityPage::setEntity(Entity entity) {
  // The parameter is taken by value because callers build it from *m_entity, the very object
  // replaced here. The picture input gets the new draft as well, so that both work on the same
  // one.
  m_entity.emplace(std::move(entity));
  if (m_pictureInput) m_pictureInput->setEntity(*m_entity);
  refreshDetailsPage();
}

void AddEntityPage::chooseIcon(const std::optional<QString>& key) {
  // Picking an icon also makes the icon the picture source. The source is set before setEntity(),
  // whose refresh decides by it whether the choice is marked.
  m_selectedPhotoSource = PhotoSource::icon;
  if (m_pictureInput) m_pictureInput->setSelectedPhotoSource(PhotoSource::icon);
  // The key may be nullopt, when no icon is chosen; it is passed on in the same way, with
  // forceIconKey set in both cases.
  setEntity(m_entity->copyWith({.iconKey = stdText(key), .forceIconKey = true}));
}

void AddEntityPage::chooseColor(const std::optional<QString>& key) {
  // A colour belongs to the icon picture, so picking one switches the source to the icon too, just
  // as in chooseIcon().
  m_selectedPhotoSource = PhotoSource::icon;
  if (m_pictureInput) m_pictureInput->setSelectedPhotoSource(PhotoSource::icon);
  setEntity(m_entity->copyWith({.colorKey = stdText(key), .forceColorKey = true}));
}

QCoro::Task<> AddEntityPage::onShowNameOptions() {
  if (!m_entity) co_return;
  QPointer<AddEntityPage> self(this);
  NameOptionsBottomSheet::Options options{.selectedSource = m_selectedNameSource,
                                          .entity = *m_entity,
                                          .appManager = m_services.appManager};
  auto showing = NameOptionsBottomSheet::show(this, std::move(options));
  const std::optional<NameSource> chosen = co_await std::move(showing);
  // The page can be destroyed while the sheet is open, so `self` is checked before a member is
  // touched. Closing the sheet without a choice keeps the source as it was.
  if (!self || !chosen) co_return;
  m_selectedNameSource = *chosen;
  refreshDetailsPage();
}

void AddEntityPage::showError(const QString& message) {
  // On a hidden page the message is dropped, not kept for later.
  if (isShown()) SnackBar::show(this, message);
}

QCoro::Task<> AddEntityPage::onSave() {
  if (!m_entity) co_return;
  QPointer<AddEntityPage> self(this);
  // Kept apart: the page may be gone when the work below finishes.
  const AddEntityPageServices services = m_services;
  try {
    std::optional<std::string> name;
    // Spaces alone count as nothing typed: "  " is trimmed to an empty text and leaves `name`
    // unset.
    if (const QString typed = m_nameField->text().trimmed(); !typed.isEmpty())
      name = typed.toStdString();
    if (m_selectedNameSource != NameSource::custom) {
      // The linked identity's own name is not stored: the card keeps following the link.
      if (name == m_entity->getNameForSource(m_selectedNameSource))
        name.reset();
      else
        m_selectedNameSource = NameSource::custom;
    }
    // A tag typed but not added counts, stored as the tags section would store it.
    if (const auto pending = normalizeTagName(m_tagsSection->field()->text());
        pending && std::ranges::find(m_tags, *pending) == m_tags.end()) {
      // The tag goes into the page's own list, not just into this save. If saving fails and the
      // user tries again, the search above finds it and it is not added twice.
      m_tags.push_back(*pending);
      m_tagsSection->setTags(m_tags);
    }
    // A changed copy is saved and the draft itself stays as it is, so after a failure the user can
    // go on editing and save again.
    const Entity saved = m_entity->copyWith({.name = name,
                                             .forceName = true,
                                             .photoSource = m_selectedPhotoSource,
                                             .nameSource = m_selectedNameSource});
    std::optional<std::vector<std::string>> tags;
    // An empty list is passed as no list at all.
    if (!m_tags.empty()) tags = m_tags;
    // Read before the first wait, because the page and its members may be gone after it.
    const std::string locationType = m_selectedLocation->type();

    auto saving = services.saveEntityThenTags(saved, std::move(tags));
    const EntitySaveResult result = co_await std::move(saving);
    // A failure of the tags alone still leaves a stored entity, so its pictures must be kept. This
    // is set ahead of the visibility check below, since the destructor relies on it for a hidden
    // page too.
    if (result != EntitySaveResult::entityFailed && self) m_entityStored = true;
    // If the page is gone or hidden by now, the steps below are skipped: no message, no statistics
    // and no change of route.
    if (!self || !isShown()) co_return;
    // Both failures keep the user on the page with a message of their own; only a full success
    // goes on below.
    switch (result) {
      case EntitySaveResult::tagsFailed:
        showError(AppLocalizations::of(this).entityAddTagsSaveError());
        co_return;
      case EntitySaveResult::entityFailed:
        showError(AppLocalizations::of(this).entityAddSaveError());
        co_return;
      case EntitySaveResult::saved:
        break;
    }
    // Besides the type of place, only yes-or-no facts are reported: whether there is an icon, a
    // colour and a name, not what they are.
    startDetached(StatService::logEntityAdded(locationType, saved.iconKey().has_value(),
                                              saved.colorKey().has_value(),
                                              name && !name->empty()));
    startDetached(EventsRecorder::instance().recordEvent(usage_events::kEntityAdded));
    auto refreshing = services.refreshHomeWidgets(kHomeWidgetLabel);
    // This wait comes before leaving, so the page is checked a second time afterwards; the first
    // check no longer counts.
    co_await std::move(refreshing);
    if (!self || !isShown()) co_return;
    // Without a router above the page there is nowhere to go, and the page stays open.
    if (Router* router = Router::of(this)) router->go(kHomeLocation);
  } catch (const std::exception& error) {
    // Logged even if the page is gone; the message needs a living page, and showError() also wants
    // it visible.
    VellLogger::error<AddEntityPage>(
        kAddFailed, {.error = LogError(error), .stackTrace = StackTrace::current()});
    if (self) showError(AppLocalizations::of(this).entityAddSaveError());
  }
}

}  // namespace meridale

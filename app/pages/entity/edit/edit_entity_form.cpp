/*
 * Builds the edit form's widgets once and afterwards pushes the page's selected values into them.
 * The page members are the source: an editor's callback goes to a page handler, which changes
 * members and calls refreshForm, and that writes them back to the widgets. The name text is the
 * exception, since typing goes straight into the member and a refresh touches only the
 * placeholder. The icon and colour selectors get their callbacks only in refreshSelectors, so a
 * refresh has to follow the build.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/edit/edit_entity_page.h"
#include "app/pages/entity/editors/associations_view.h"
#include "app/pages/entity/editors/entity_picture_control.h"
#include "app/pages/entity/editors/entity_picture_input.h"
#include "app/pages/entity/editors/flavour_selectors.h"
#include "app/pages/entity/editors/tags_section.h"
#include "app/pages/entity/editors/text_field_box.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/kit/start_edge.h"
#include "app/ui/location_selector/location_selector_field.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/theme/entity_flavours.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"

// The form of the edit page: how it is laid out and how it follows the page's state.
namespace meridale {

namespace {

constexpr int kPictureNameGap = 16;
constexpr int kEditNameFieldHeight = 40;
constexpr int kEditNameFieldRadius = 12;

// Having no key and having a key that EntityFlavours doesn't list both give nullopt, so callers
// handle a single "no colour" case.
std::optional<QColor> colorOfKey(const std::optional<QString>& key) {
  if (!key) return std::nullopt;
  const auto* flavour = EntityFlavours::colorForKey(*key);
  if (!flavour) return std::nullopt;
  return flavour->primary();
}

}  // namespace

// The theme is looked up from the page because the label has no parent yet; the layout it is added
// to gives it one.
QWidget* EditEntityPage::sectionLabel(const QString& text) const {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  auto* label = new QLabel(text);
  label->setFont(theme.titleSmall.font(theme.fontFamily));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, withOpacity(theme.colors.onSurface, 0.7));
  label->setPalette(palette);
  return label;
}

// Fills the widget pointers that the refresh methods use. They test only m_form, which showState
// sets from the returned scaffold, so a refreshForm triggered while the parts are still being
// built returns at once.
QWidget* EditEntityPage::buildForm() {
  Box& settings = *m_services.settings;
  const AppLocalizations& texts = AppLocalizations::of(this);
  // Made under the page, so the parts find the window's theme and language while they are
  // built; the scaffold takes the body over.
  auto* body = new QWidget(this);
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->setSpacing(0);

  auto* scroll = new QScrollArea(body);
  // Lets the content follow the viewport's width; otherwise it would stay at its own size and the
  // fields would not stretch with the window.
  scroll->setWidgetResizable(true);
  auto* content = new QWidget(scroll);
  content->setObjectName("EditEntityForm");
  content->setAutoFillBackground(false);
  auto* form = new QVBoxLayout(content);
  form->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  form->setSpacing(0);

  form->addWidget(sectionLabel(texts.entityLocationLabel()));
  form->addSpacing(kLabelGap);
  m_location = new LocationSelectorField(
      settings,
      {.location = m_selectedLocation,
       .autoOpen = m_args.openLocationSearch,
       .onChanged = [this](LocationModelPtr location) { onCityChanged(std::move(location)); },
       .closedColor = QColor(Qt::transparent)},
      m_services.search, content);
  form->addWidget(m_location);
  form->addSpacing(kSectionGap);

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(buildPictureBlock(), 0, Qt::AlignTop);
  row->addSpacing(kPictureNameGap);
  // The stretch of 1 gives the name block all the width that the picture leaves.
  row->addWidget(buildNameBlock(), 1, Qt::AlignTop);
  form->addLayout(row);

  // The wrapper carries the gap above the associations as its own top margin, so hiding it removes
  // the gap too: 24 pixels then separate the name row from the icon label, instead of 24 on both
  // sides of the card.
  m_associationsSection = new QWidget(content);
  auto* associations = new QVBoxLayout(m_associationsSection);
  associations->setContentsMargins(0, kSectionGap, 0, 0);
  // The callback hands back the task of onContactChanged, so the view can wait for the answer
  // whether the link was stored.
  m_associations = new AssociationsView(
      m_selectedContactLink, [this](ContactLinkPtr link) { return onContactChanged(link); },
      {.contacts = m_services.contacts.get(), .pictures = m_services.pictures},
      m_associationsSection);
  associations->addWidget(m_associations);
  form->addWidget(m_associationsSection);
  form->addSpacing(kSectionGap);

  form->addWidget(sectionLabel(texts.entityIconLabel()));
  form->addSpacing(kLabelGap);
  // Starts with empty options; the selected key, the colour and the callback come from the first
  // refreshSelectors.
  m_iconSelector = new EntityIconSelector({}, content);
  form->addWidget(m_iconSelector);
  form->addSpacing(kSectionGap);

  form->addWidget(sectionLabel(texts.entityColorLabel()));
  form->addSpacing(kLabelGap);
  m_colorSelector = new EntityColorSelector({}, content);
  form->addWidget(m_colorSelector);
  form->addSpacing(kSectionGap);

  form->addWidget(sectionLabel(texts.entityTagsLabel()));
  form->addSpacing(kLabelGap);
  // Reads the id from m_entity, so the form may be built only once an entity is there. showState
  // keeps to this by waiting for m_fieldsSet.
  m_tagsSection = new TagsSection(
      {.tags = m_tags,
       .onChanged = [this](const std::vector<std::string>& tags) { onTagsChanged(tags); },
       .entityId = m_entity->id(),
       .appManager = m_appManager},
      content);
  form->addWidget(m_tagsSection);
  // Takes up spare height in a tall window, so the sections stay together at the top.
  form->addStretch();
  scroll->setWidget(content);
  makeClearScrollArea(scroll, this);
  bodyColumn->addWidget(scroll, 1);

  // The save row sits beside the scroll area, not inside it, so the button stays in view while the
  // form scrolls.
  auto* saveRow = new QVBoxLayout;
  saveRow->setContentsMargins(kPadding, kLabelGap, kPadding, kPadding);
  PrimaryButton::Options save;
  save.label = texts.entitySaveButton();
  save.fillWidth = true;
  save.onPressed = [this] { return onSave(); };
  m_save = new PrimaryButton(std::move(save), body);
  m_save->setObjectName("EditEntitySave");
  saveRow->addWidget(m_save);
  bodyColumn->addLayout(saveRow);

  auto* appBar = new AdaptiveAppBar(settings, {.title = texts.entityEditTitle()}, this);
  return new CustomScaffold(settings,
                            {.body = body, .appBar = appBar, .systemTitle = systemTitle()}, this);
}

QWidget* EditEntityPage::buildPictureBlock() {
  auto* block = new QWidget(this);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kLabelGap);
  column->addWidget(sectionLabel(AppLocalizations::of(this).entityPictureLabel()));
  m_picture = new EntityPictureControl(block);
  column->addWidget(m_picture, 0, Qt::AlignHCenter);
  // The input belongs to the page rather than to the block; it starts from the current entity and
  // source and later gets new ones through setEntity and setSelectedPhotoSource.
  m_pictureInput = new EntityPictureInput({.mode = PictureInputMode::edit,
                                           .entity = *m_entity,
                                           .selectedPhotoSource = m_selectedPhotoSource,
                                           .page = this,
                                           .services = m_services.pictures},
                                          this);
  m_pictureInput->attach(m_picture);
  connect(m_pictureInput, &EntityPictureInput::selectedPhotoSourceChanged, this,
          [this](PhotoSource source) {
            // The signal may also come from refreshPicture mirroring a value. Without this test
            // that value would be marked as the user's choice, later deliveries would stop
            // updating it, and refreshForm would be entered again from within itself.
            if (m_applyingStored) return;
            // An upload stored the picture: the page entity carries it before the store's
            // delivery does, so a Save in between keeps it.
            const auto uploaded = m_pictureInput->entity().photoUrl();
            if (uploaded && uploaded != m_entity->photoUrl())
              m_entity.emplace(m_entity->copyWith({.photoUrl = uploaded}));
            setPhotoSource(source);
            refreshForm();
          });
  return block;
}

QWidget* EditEntityPage::buildNameBlock() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  auto* block = new QWidget(this);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kLabelGap);
  column->addWidget(sectionLabel(AppLocalizations::of(this).servicesUiName()));

  auto* box = new TextFieldBox(kEditNameFieldRadius);
  box->setFixedHeight(kEditNameFieldHeight);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 0, 0, 0);
  row->setSpacing(0);
  m_nameField = new QLineEdit(m_nameText);
  m_nameField->setObjectName("EntityNameField");
  alignAtStartEdge(m_nameField);
  m_nameField->setFrame(false);
  // HexArgb writes the alpha along with the colour, so a translucent theme colour stays
  // translucent in the style sheet.
  m_nameField->setStyleSheet(
      QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
          .arg(theme.colors.onSurface.name(QColor::HexArgb)));
  QPalette palette = m_nameField->palette();
  palette.setColor(QPalette::PlaceholderText, withOpacity(theme.colors.onSurface, 0.5));
  m_nameField->setPalette(palette);
  m_nameField->setFont(theme.bodyMedium.font(theme.fontFamily));
  // textEdited fires for typing but not for setText, so filling the field from a delivery doesn't
  // mark the name as changed by the user.
  connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
    m_nameText = text;
    m_touched.name = true;
  });
  row->addWidget(m_nameField, 1);
  m_nameOptions = new VellIconButton({.icon = QStringLiteral("arrow_drop_down"),
                                      .onPressed = [this] { startDetached(onShowNameOptions()); },
                                      .tooltip = AppLocalizations::of(this).entityUiNameOptions()});
  m_nameOptions->setObjectName("NameOptions");
  row->addWidget(m_nameOptions);
  column->addWidget(box);
  return block;
}

void EditEntityPage::refreshForm() {
  if (!m_form) return;
  // Starts from the field's current parameters so that its callback, colour and other settings
  // survive; only the location is replaced.
  LocationSelectorField::Params location = m_location->params();
  location.location = m_selectedLocation;
  m_location->setParams(std::move(location));
  refreshPicture();
  refreshNameBlock();
  // Any association shows the section, while the link passed on below is the contact link alone
  // and may be null.
  const bool linked = !m_entity->associations().empty();
  m_associationsSection->setVisible(linked);
  m_associations->setLink(m_selectedContactLink);
  refreshSelectors();
  // The comparison counts order too: {a, b} against {b, a} is written again, while equal lists
  // leave the section untouched.
  if (m_tagsSection->tags() != m_tags) m_tagsSection->setTags(m_tags);
}

void EditEntityPage::refreshPicture() {
  EntityPictureControl::Look look = m_picture->look();
  look.colorKey = m_selectedColorKey;
  look.iconKey = m_selectedIconKey;
  m_picture->setLook(std::move(look));
  // The flag must enclose the call, because a directly connected signal runs its handler before
  // the call returns.
  m_applyingStored = true;
  m_pictureInput->setSelectedPhotoSource(m_selectedPhotoSource);
  m_applyingStored = false;
}

void EditEntityPage::refreshNameBlock() {
  // The placeholder tries the selected source's name, then the entity's own name, then the
  // localized hint. A source name of only spaces doesn't fall back to the entity's name: it counts
  // as blank and gives the localized hint.
  std::optional<std::string> hint = m_entity->getNameForSource(m_selectedNameSource);
  if (!hint) hint = m_entity->name();
  const QString shown = QString::fromStdString(hint.value_or("")).trimmed().isEmpty()
                            ? AppLocalizations::of(this).entityNameHint()
                            : QString::fromStdString(*hint);
  m_nameField->setPlaceholderText(shown);
  m_nameOptions->setVisible(!m_entity->associations().empty());
}

void EditEntityPage::refreshSelectors() {
  // With another photo source neither selector shows a selection, yet the member keys are kept, so
  // returning to the icon source brings them back. The icon selector gets the colour in both
  // cases.
  const bool showsIcon = m_selectedPhotoSource == PhotoSource::icon;
  m_iconSelector->setOptions(
      {.selectedIconKey = showsIcon ? m_selectedIconKey : std::nullopt,
       .color = colorOfKey(m_selectedColorKey),
       .onChanged = [this](const std::optional<QString>& key) { onIconChanged(key); }});
  m_colorSelector->setOptions(
      {.selectedColorKey = showsIcon ? m_selectedColorKey : std::nullopt,
       .onChanged = [this](const std::optional<QString>& key) { onColorChanged(key); }});
}

}  // namespace meridale

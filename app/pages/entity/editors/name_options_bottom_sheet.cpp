/*
 * Shows a sheet with a card for each of an entity's links and a last one for a custom name, and
 * hands back the source of the tapped card. The constructor fills the lists of sources, name
 * labels and cards in step, and refreshNames writes the texts by that shared index. While the
 * sheet is open, a reaction to the app's entity list takes over a newer version of the same entity
 * and rewrites the names, but the cards stay those of the links at opening. show() opens the
 * sheet, waits for it to close and turns its result back into a source.
 */
#include "app/pages/entity/editors/name_options_bottom_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/enumeration_labels.h"
#include "app/pages/entity/editors/editor_sheet_heading.h"
#include "app/services/app_manager/app_manager.h"
#include "app/ui/kit/selection_card.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel_ui/observable.h"

namespace meridale {

namespace {

constexpr int kNameCardGap = 16;
constexpr int kSourcePillGap = 12;
constexpr int kNameCardPadding = 16;

// The source's label in the accent colour on a faint pill of it.
class SourcePill : public QLabel {
 public:
  SourcePill(const QString& text, const AppTheme& theme) : QLabel(text) {
    m_accent = theme.colors.primary;
    setFont(theme.labelMedium.font(theme.fontFamily));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_accent);
    setPalette(palette);
    setContentsMargins(8, 4, 8, 4);
    // Fixed both ways so that the pill keeps to the size of its text and the name label beside it
    // takes the rest of the row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_accent, 0.1));
    // Half the height as radius makes the ends half circles: a pill 24 px high gets a radius of
    // 12.
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    // The painter has to end before QLabel draws the text, since a widget takes only one active
    // painter at a time. The background comes first so that it lies under the text.
    painter.end();
    QLabel::paintEvent(event);
  }

 private:
  QColor m_accent;
};

AppManager& locatorAppManager() { return ServiceLocator::instance().get<AppManager>(); }

}  // namespace

NameSource nameSourceOf(AssociationType type) {
  // Without a default branch a compiler can warn when a new association type is not handled; a
  // value outside the listed ones falls through to custom.
  switch (type) {
    case AssociationType::contactInfo:
      return NameSource::contact;
    case AssociationType::slack:
      return NameSource::slack;
    case AssociationType::discord:
      return NameSource::discord;
    case AssociationType::github:
      return NameSource::github;
  }
  return NameSource::custom;
}

NameOptionsBottomSheet::NameOptionsBottomSheet(Options options, QWidget* parent)
    : QWidget(parent),
      m_selectedSource(options.selectedSource),
      m_entity(std::move(options.entity)) {
  for (const AssociationPtr& link : m_entity->associations())
    m_sources.push_back(nameSourceOf(link->type()));
  // The custom source is added last and without a condition, so an entity with no links still gets
  // one card.
  m_sources.push_back(NameSource::custom);

  const AppTheme& theme = ThemeProvider::themeOf(parent);
  const AppLocalizations& texts = AppLocalizations::of(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kEditorSheetPadding, kEditorSheetPadding, kEditorSheetPadding, 0);
  column->setSpacing(0);
  addEditorSheetHeading(column, this, QStringLiteral("person"), texts.entityUiNameOptions(),
                        texts.entityUiNameOptionsDescription());
  column->addSpacing(kNameCardGap);

  auto* list = new QWidget;
  auto* cards = new QVBoxLayout(list);
  cards->setContentsMargins(0, 0, 0, kNameCardPadding);
  cards->setSpacing(kNameCardGap);
  for (const NameSource source : m_sources) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(kNameCardPadding, 0, kNameCardPadding, 0);
    row->setSpacing(kSourcePillGap);
    const QString label =
        source == NameSource::custom ? texts.homeSortCustom() : localizedLabel(source, texts);
    row->addWidget(new SourcePill(label, theme));
    auto* name = new QLabel;
    name->setObjectName("SourceName");
    name->setFont(theme.bodyMedium.font(theme.fontFamily));
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, theme.colors.onSurface);
    name->setPalette(palette);
    row->addWidget(name, 1);
    // The label is still empty here; refreshNames fills it by its index, so each turn must add
    // exactly one label for its source.
    m_names.push_back(name);
    // The source travels through the sheet's result as an int, which show() casts back.
    auto* card = new SelectionCard(content, source == m_selectedSource,
                                   [this, source] { ModalEntry::closeFrom(this, int(source)); });
    card->setFixedHeight(kCardHeight);
    // The row runs the card's whole width, its label at the start.
    card->layout()->setAlignment(Qt::Alignment());
    card->layout()->setAlignment(content, Qt::Alignment());
    cards->addWidget(card);
    m_cards.push_back(card);
  }
  cards->addStretch();
  // The minimum height below stops growing at five cards. Five need five card heights, four gaps
  // of 16 and the 16 px bottom padding, which is exactly 5 × (card height + 16); a sixth has to be
  // scrolled to.
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  scroll->setWidget(list);
  // As tall as the cards, so the sheet sizes to them; a short window scrolls them.
  scroll->setMinimumHeight(std::min(list->sizeHint().height(), 5 * (kCardHeight + kNameCardGap)));
  column->addWidget(scroll, 1);
  // Must follow the loop, as it writes to one label for every source.
  refreshNames();

  // The reaction keeps a reference to this manager, so one passed in the options has to outlive
  // the sheet.
  AppManager& central = options.appManager ? *options.appManager : locatorAppManager();
  m_reaction = std::make_unique<Reaction<SharedValue<std::vector<Entity>>>>(
      [&central] { return SharedValue<std::vector<Entity>>(central.entities()); },
      [this](const SharedValue<std::vector<Entity>>& entities) {
        // Entities are matched by id. If the list no longer holds this one, the sheet goes on
        // showing the last version it had.
        for (const Entity& stored : *entities) {
          if (stored.id() != m_entity->id()) continue;
          m_entity.emplace(stored);
          refreshNames();
          return;
        }
      });
}

NameOptionsBottomSheet::~NameOptionsBottomSheet() = default;

QCoro::Task<std::optional<NameSource>> NameOptionsBottomSheet::show(QWidget* context,
                                                                    Options options) {
  // The builder may take the options by reference because they live in this coroutine's frame,
  // which lasts until the sheet has closed.
  auto showing = showStupidBottomSheet(
      [&] { return new NameOptionsBottomSheet(std::move(options), context); }, context);
  const QVariant result = co_await std::move(showing);
  // An invalid variant means the sheet closed without a choice. Testing for that, rather than for
  // zero, keeps a source whose number is 0 usable.
  if (!result.isValid()) co_return std::nullopt;
  co_return static_cast<NameSource>(result.toInt());
}

QString NameOptionsBottomSheet::cardName(std::size_t index) const {
  return index < m_names.size() ? m_names[index]->text() : QString();
}

void NameOptionsBottomSheet::refreshNames() {
  const AppLocalizations& texts = AppLocalizations::of(parentWidget() ? parentWidget() : this);
  for (std::size_t i = 0; i < m_sources.size(); ++i) {
    const auto name = m_entity->getNameForSource(m_sources[i]);
    QString shown;
    // An empty name is treated like a missing one: the custom card then invites the user to type a
    // name, the others show the text for an unknown entity.
    if (name && !name->empty())
      shown = QString::fromStdString(*name);
    else if (m_sources[i] == NameSource::custom)
      shown = texts.entityUiNameTypeYourOwn();
    else
      shown = texts.remindersUnknownEntity();
    m_names[i]->setText(shown);
  }
}

}  // namespace meridale

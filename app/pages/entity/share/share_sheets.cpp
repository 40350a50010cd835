/*
 * Builds two modal share sheets, one for a single entity and one for a tag group, with a passport
 * card above a row of copy buttons and a row of share buttons. The static show functions find the
 * time controls store above the caller, wrap the constructor in a builder and wait on showSheet
 * until the modal is closed. The constructors lay out the sheet and give the buttons their own
 * copies of the data, so a press works from what the sheet was opened with. The presses end in
 * EntityPassportUtils, where true copies and false shares. Both sheets take their header,
 * headings, buttons and corner shape from the helpers at the top.
 */
#include "app/pages/entity/share/share_sheets.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/share/bulk_entity_tag_passport_card.h"
#include "app/pages/entity/share/entity_passport_card.h"
#include "app/pages/entity/share/entity_passport_utils.h"
#include "app/pages/entity/share/widget_renderer.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

namespace {

constexpr int kSheetCloseSize = 40;
constexpr int kSheetPadding = 16;

// Both sheets are opened through showSheet with these options, so a new radius here changes the
// two of them together.
StupidSheetOptions shareSheetOptions() {
  Decoration shape;
  shape.shape = Decoration::Shape::roundedSuperellipse;
  shape.radii = {16, 16, 16, 16};
  return {.shape = shape};
}

// The share icon, the title and the close button.
QHBoxLayout* sheetHeader(QWidget* sheet, QLabel* title) {
  // The theme comes from the sheet and not from the title, which has no parent yet and so could
  // not reach a provider above it.
  const AppTheme& theme = ThemeProvider::themeOf(sheet);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new KitIcon(QStringLiteral("share"), 20, theme.colors.onSurface));
  title->setObjectName("sheetTitle");
  title->setFont(theme.titleMedium.font(theme.fontFamily));
  // Rich text is forced for whatever title is passed in, so callers must HTML-escape their words
  // first; a raw "<" in a name would otherwise be read as markup.
  title->setTextFormat(Qt::RichText);
  title->setMinimumWidth(0);
  // With the Ignored policy the layout disregards the text's own width and hands the title what is
  // left between the icon and the close button. A normal policy would let a long title widen the
  // row, and rewriting the text on resize could then ask for yet another width.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QPalette palette = title->palette();
  palette.setColor(QPalette::WindowText, theme.colors.onSurface);
  title->setPalette(palette);
  header->addWidget(title, 1);
  SecondaryButton::Options close;
  close.icon = QStringLiteral("close");
  close.iconOnlySize = QSize(kSheetCloseSize, kSheetCloseSize);
  // The handler holds a QPointer, which turns null once the sheet is destroyed, so a press that
  // arrives late does nothing.
  QPointer<QWidget> owner = sheet;
  close.onPressed = [owner] {
    if (owner) ModalEntry::closeFrom(owner, {});
  };
  auto* closeButton = new SecondaryButton(std::move(close));
  closeButton->setObjectName("close");
  header->addWidget(closeButton);
  return header;
}

// The new label has no parent at this point, so the theme is looked up from `themed`, a widget
// already in the tree.
QLabel* optionsHeading(const QString& text, const QWidget* themed) {
  const AppTheme& theme = ThemeProvider::themeOf(themed);
  auto* heading = new QLabel(text);
  heading->setFont(theme.labelMedium.font(theme.fontFamily));
  QPalette palette = heading->palette();
  palette.setColor(QPalette::WindowText, withOpacity(theme.colors.onSurface, 0.7));
  heading->setPalette(palette);
  return heading;
}

// The name becomes the object name that the sheets' button() searches for, so renaming one here
// without its callers makes that lookup return null.
QAbstractButton* actionButton(const char* name, const QString& label, const char* icon,
                              ButtonAction action) {
  SecondaryButton::Options options;
  options.label = label;
  options.icon = QString::fromLatin1(icon);
  options.fillWidth = true;
  options.onPressed = std::move(action);
  auto* button = new SecondaryButton(std::move(options));
  button->setObjectName(name);
  return button;
}

// Both buttons get stretch 1 and share the width equally, while `between` keeps its own width. The
// widgets gain their parent when the row is added to a layout that is installed on one.
QHBoxLayout* pairRow(QAbstractButton* first, QAbstractButton* second, QWidget* between = nullptr) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(first, 1);
  if (between) row->addWidget(between);
  row->addWidget(second, 1);
  return row;
}

// The group card at its layout width, painted scaled to fit the space it is given, centred.
// The prefix and the name in bold on one line; the name is cut with an ellipsis where the
// header is narrower, so a long one never pushes the close button out.
class ShareSheetTitle : public QLabel {
 public:
  ShareSheetTitle(QString prefix, QString name)
      : m_prefix(std::move(prefix)), m_name(std::move(name)) {
    // Assistive tools get the full name from here, even while the visible text is cut short.
    setAccessibleName(m_prefix + m_name);
    compose();
  }
  QString shownName() const { return m_shownName; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    compose();
  }
  // sheetHeader sets the title font after construction, so the text composed in the constructor
  // was measured with another font and has to be cut again.
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) compose();
  }

 private:
  // The prefix is measured in the normal weight and the name in bold, as they are drawn. With 300
  // pixels of content and a prefix of 80, the name gets 220; a prefix wider than the label gives a
  // negative room, which is raised to 0. A label of no width keeps the whole name.
  void compose() {
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    const int room = contentsRect().width() - QFontMetrics(font()).horizontalAdvance(m_prefix);
    m_shownName = width() > 0
                      ? QFontMetrics(bold).elidedText(m_name, Qt::ElideRight, std::max(room, 0))
                      : m_name;
    // Escaping comes after the cut, so that "&" is measured as one character and an ellipsis
    // cannot split an entity such as "&amp;".
    setText(m_prefix.toHtmlEscaped() + "<span style=\"font-weight:700\">" +
            m_shownName.toHtmlEscaped() + "</span>");
  }

  QString m_prefix;
  QString m_name;
  QString m_shownName;
};

// The card keeps its natural geometry and only its painting is scaled, so text wraps as it does at
// full width however small the sheet gets.
class FittedCardHolder : public QWidget {
 public:
  explicit FittedCardHolder(QWidget* card) : m_card(card) {
    m_card->setParent(this);
    // The card owns the effect from here on. It must be in place before the first resize, which
    // fetches it back from the card.
    m_card->setGraphicsEffect(new TransformEffect(m_card));
    // This is the floor to which the layout may squeeze the card when the window is low; the rows
    // around it keep their height.
    setMinimumHeight(120);
  }
  QSize sizeHint() const override { return naturalSize(); }

 protected:
  // The smaller of the two ratios wins, so the card fits both ways. A card of 460 by 600 in a
  // space of 345 by 600 gets min(0.75, 1) = 0.75, is painted 345 by 450 and starts at x 0 and y
  // 75. There is no upper limit of 1, so a larger space enlarges it.
  void resizeEvent(QResizeEvent*) override {
    const QSize natural = naturalSize();
    const double scale = std::min(double(width()) / natural.width(),
                                  double(height()) / std::max(1, natural.height()));
    m_card->setGeometry(qRound((width() - natural.width() * scale) / 2),
                        qRound((height() - natural.height() * scale) / 2), natural.width(),
                        natural.height());
    TransformEffect::Values values;
    values.scale = scale;
    // The cast relies on the effect installed in the constructor; giving the card another kind of
    // graphics effect would break it.
    static_cast<TransformEffect*>(m_card->graphicsEffect())->setValues(values);
  }

 private:
  // The width is fixed and only the height comes from the card. It is at least 1, so a card with
  // no valid height hint still gives a usable size to divide by.
  QSize naturalSize() const {
    return {WidgetRenderer::kLayoutWidth, std::max(1, m_card->sizeHint().height())};
  }
  QWidget* m_card;
};

// Drops the value the modal closes with, so callers learn only that it has closed.
QCoro::Task<> showSheet(QWidget* context, std::function<QWidget*()> builder) {
  QCoro::Task<QVariant> sheet =
      showStupidBottomSheet(std::move(builder), context, shareSheetOptions());
  co_await std::move(sheet);
}

}  // namespace

ShareEntitySheet::ShareEntitySheet(Entity entity, ShareEnvironment environment,
                                   TimeControlsStore* store, QWidget* parent)
    : QWidget(parent),
      m_entity(std::move(entity)),
      m_environment(std::move(environment)),
      m_store(store) {
  setObjectName("shareEntitySheet");
  // The sheet provides the store itself because the modal takes it over from the caller, after
  // which a lookup from the card may no longer pass the place where the store was found. A null
  // store is accepted and provides nothing.
  if (store) AncestorLookup::provide(this, store);
  setFocusPolicy(Qt::ClickFocus);
  const AppLocalizations& texts = AppLocalizations::of(this);

  // The header is part of the body, so the title and the close button scroll along with the card
  // and the actions.
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
  column->setSpacing(12);
  auto* title =
      new ShareSheetTitle(texts.entityShareTitlePrefix(), EntityPassportUtils::shareName(m_entity));
  column->addLayout(sheetHeader(this, title));

  EntityPassportCardParams params;
  params.showDetails = true;
  params.rounded = true;
  params.store = store;
  m_card = new EntityPassportCard(m_entity, params, m_environment, body);
  column->addWidget(m_card);

  // The lambdas take copies of the entity and environment, but only a QPointer to the store, which
  // the sheet does not own and which may be destroyed first.
  const Entity subject = m_entity;
  const ShareEnvironment env = m_environment;
  QPointer<TimeControlsStore> shown = store;
  column->addWidget(optionsHeading(texts.entityCopyOptionsHeading(), this));
  column->addLayout(pairRow(
      actionButton("copyImage", texts.entityCopyAsImageAction(), "content_copy",
                   [this, subject, env, shown] {
                     return EntityPassportUtils::onShareCardImage(this, subject, true, env, shown);
                   }),
      actionButton("copyText", texts.entityCopyAsTextAction(), "content_copy",
                   [this, subject, env] {
                     return EntityPassportUtils::onShareText(this, subject, true, env);
                   })));
  column->addWidget(optionsHeading(texts.entityShareOptionsHeading(), this));
  column->addLayout(pairRow(
      actionButton("shareImage", texts.entityShareAsImageAction(), "share",
                   [this, subject, env, shown] {
                     return EntityPassportUtils::onShareCardImage(this, subject, false, env, shown);
                   }),
      actionButton("shareText", texts.entityShareAsTextAction(), "share", [this, subject, env] {
        return EntityPassportUtils::onShareText(this, subject, false, env);
      })));

  auto* scroll = new QScrollArea;
  scroll->setWidget(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // This has to follow setWidget, which turns the widget's background fill on. Left on, it would
  // cover the surface colour drawn in paintEvent.
  body->setAutoFillBackground(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  // The body keeps its height and scrolls once the window is lower than the sheet.
  body->setMinimumHeight(body->sizeHint().height());
  // sizeHint reads m_body without a check, so it can be called only once the constructor has come
  // this far.
  m_body = body;
}

void ShareEntitySheet::paintEvent(QPaintEvent*) {
  // Painted here, not filled by the palette: the sheet is made translucent, so a filled
  // background would mark it opaque while never being drawn, leaving stale pixels under it.
  QPainter painter(this);
  painter.fillRect(rect(), ThemeProvider::colorSchemeOf(this).surface);
}

QSize ShareEntitySheet::sizeHint() const {
  // Takes the larger value in each direction: a minimum of 0 by 500 and a hint of 420 by 460 give
  // 420 by 500. A body that grows later is thus still asked for in full.
  return m_body->minimumSize().expandedTo(m_body->sizeHint());
}

QAbstractButton* ShareEntitySheet::button(const char* name) const {
  // Searches all descendants and returns null when none matches, so these names must stay unique
  // among the buttons inside the card too.
  return findChild<QAbstractButton*>(QString::fromLatin1(name));
}

QCoro::Task<> ShareEntitySheet::show(QWidget* context, Entity entity,
                                     ShareEnvironment environment) {
  TimeControlsStore* store = AncestorLookup::find<TimeControlsStore>(context);
  // Should the store be destroyed before the builder runs, the constructor receives null and the
  // sheet opens without one.
  QPointer<TimeControlsStore> held = store;
  // Made under the caller, so it finds the theme and language; the sheet then takes it over.
  std::function<QWidget*()> builder = [context, entity, environment, held] {
    return new ShareEntitySheet(entity, environment, held, context);
  };
  // Awaited through a local: g++ 12 destroys a temporary argument of a co_await twice.
  QCoro::Task<> sheet = showSheet(context, std::move(builder));
  co_await std::move(sheet);
}

ShareBulkEntityTagSheet::ShareBulkEntityTagSheet(std::vector<std::string> tags,
                                                 std::vector<Entity> entities,
                                                 ShareEnvironment environment,
                                                 TimeControlsStore* store, QWidget* parent)
    : QWidget(parent),
      m_tags(std::move(tags)),
      m_entities(std::move(entities)),
      m_environment(std::move(environment)) {
  setObjectName("shareBulkEntityTagSheet");
  if (store) AncestorLookup::provide(this, store);
  setFocusPolicy(Qt::ClickFocus);
  const AppLocalizations& texts = AppLocalizations::of(this);

  auto* column = new QVBoxLayout(this);
  // The bottom margin is left out here and made up by the spacing added after the last row.
  column->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, 0);
  column->setSpacing(12);
  column->addLayout(sheetHeader(this, new QLabel(texts.entityUiShare().toHtmlEscaped())));
  m_card = new BulkEntityTagPassportCard(m_tags, m_entities, m_environment, this);
  // The holder alone has a stretch, so it takes the spare height and gives it up first. That is
  // how this sheet copes with a low window, where the entity sheet scrolls.
  column->addWidget(new FittedCardHolder(m_card), 1);

  const auto tagsCopy = m_tags;
  const auto members = m_entities;
  const ShareEnvironment env = m_environment;
  // This is a plain lambda that returns a task, not a coroutine, so the account is read, and the
  // exception thrown, during the press itself and before any task exists.
  const auto textAction = [this, tagsCopy, members, env](bool copy) -> QCoro::Task<> {
    // The account as it is at the moment of the press.
    const std::optional<Account> account = env.account ? env.account() : std::nullopt;
    if (!account) throw std::logic_error("Sharing a tag group needs the signed-in account.");
    return EntityPassportUtils::onShareBulkTagEntityText(this, *account, tagsCopy, members, copy,
                                                         env);
  };
  column->addWidget(optionsHeading(texts.entityCopyOptionsHeading(), this));
  column->addLayout(
      pairRow(actionButton("copyImage", texts.entityCopyAsImageAction(), "content_copy",
                           [this, tagsCopy, members, env] {
                             return EntityPassportUtils::onShareBulkTagCardImage(
                                 this, tagsCopy, members, true, env);
                           }),
              actionButton("copyText", texts.entityCopyAsTextAction(), "content_copy",
                           [textAction] { return textAction(true); })));
  column->addWidget(optionsHeading(texts.entityShareOptionsHeading(), this));
  // A bare QWidget paints nothing by itself; the line shows because the fill is on and the Window
  // role holds the divider colour.
  auto* divider = new QWidget;
  divider->setFixedSize(1, 24);
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, ThemeProvider::themeOf(this).divider);
  divider->setPalette(dividerPalette);
  // The divider is passed last, but pairRow places it between the two buttons.
  column->addLayout(pairRow(actionButton("shareImage", texts.entityShareAsImageAction(), "share",
                                         [this, tagsCopy, members, env] {
                                           return EntityPassportUtils::onShareBulkTagCardImage(
                                               this, tagsCopy, members, false, env);
                                         }),
                            actionButton("shareText", texts.entityShareAsTextAction(), "share",
                                         [textAction] { return textAction(false); }),
                            divider));
  column->addSpacing(kSheetPadding);
}

QAbstractButton* ShareBulkEntityTagSheet::button(const char* name) const {
  return findChild<QAbstractButton*>(QString::fromLatin1(name));
}

QCoro::Task<> ShareBulkEntityTagSheet::show(QWidget* context, std::vector<std::string> tags,
                                            std::vector<Entity> entities,
                                            ShareEnvironment environment) {
  TimeControlsStore* store = AncestorLookup::find<TimeControlsStore>(context);
  QPointer<TimeControlsStore> held = store;
  // The tags and entities are copied into the builder, so the caller's vectors need not outlive
  // the call; `context` is a bare pointer and must still exist when the builder runs.
  std::function<QWidget*()> builder = [context, tags, entities, environment, held] {
    return new ShareBulkEntityTagSheet(tags, entities, environment, held, context);
  };
  QCoro::Task<> sheet = showSheet(context, std::move(builder));
  co_await std::move(sheet);
}

}  // namespace meridale

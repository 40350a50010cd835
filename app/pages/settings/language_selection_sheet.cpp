/*
 * Shows a searchable list of the system choice and the languages, and sets the one tapped. Typed
 * text is normalised to a query, filterLanguages() turns the query into a LanguageRows value, and
 * rebuildList() makes the widgets from it. The first show, a new query, a language change and a
 * change of the locale controller all go through refilter(), so the header texts, rows and check
 * mark are renewed together. A tap runs choose(), which waits for the controller to take the
 * preference and then closes the sheet.
 */
#include "app/pages/settings/language_selection_sheet.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/services/crash_reporting/package_info.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/entity_card/header_labels.h"
#include "app/ui/location_selector/location_field_style.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "meridale_config.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr int kSheetInset = 20;
constexpr int kRowInsetV = 12;
constexpr int kNoteInsetV = 32;
constexpr double kHeaderIconSize = 20;
constexpr double kCloseSize = 40;
constexpr double kCheckSize = 18;
constexpr double kLanguageSearchIconSize = 18;
// Divides the height of the visible list area to give that of the empty message: 600 pixels give
// 352, so the centred text sits above the middle.
constexpr double kEmptyHeightDivisor = 1.7;
constexpr double kSearchRadius = 12;

// A choice without an English name sorts by what the current catalogue calls it, so its place can
// change with the language.
QString sortName(LocalePreference choice, const AppLocalizations& l10n) {
  return choice.englishName().value_or(choice.displayName(l10n));
}

// The theme's medium body font at another size; a fraction of a pixel is cut off, as the pixel
// size is an integer.
QFont sized(const QWidget* widget, double px, int weight = 400) {
  const AppTheme& theme = ThemeProvider::themeOf(widget);
  QFont font = theme.bodyMedium.font(theme.fontFamily);
  font.setPixelSize(int(px));
  font.setWeight(fontWeightForAxis(weight));
  return font;
}

QLabel* colouredLabel(const QString& text, const QFont& font, const QColor& color) {
  auto* label = new QLabel(text);
  label->setFont(font);
  // QLabel draws its text in the WindowText role, so changing that one colour is enough.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// The stadium-shaped "System Default" badge beside the system row's title.
class SystemBadge : public QWidget {
 public:
  SystemBadge(QColor color, QFont font) : m_color(color), m_font(std::move(font)) {}
  QSize sizeHint() const override {
    const QFontMetrics metrics(m_font);
    // Leaves 6 pixels on each side of the text and 2 above and below it.
    return {metrics.horizontalAdvance(LanguageSelectionSheet::kBadgeText) + 12,
            metrics.height() + 4};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_color, 0.08));
    const QRectF box = QRectF(rect());
    // A radius of half the height makes the ends semicircles: a badge 16 pixels high gets a radius
    // of 8.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(m_color);
    painter.setFont(m_font);
    painter.drawText(box, Qt::AlignCenter, LanguageSelectionSheet::kBadgeText);
  }

 private:
  QColor m_color;
  QFont m_font;
};

QIcon searchIcon(const QColor& color) {
  QPixmap pixmap{int(kLanguageSearchIconSize), int(kLanguageSearchIconSize)};
  // A new pixmap has undefined contents, so it is cleared before the icon is painted on it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  MaterialIcon::paint(painter, "search",
                      QRectF(0, 0, kLanguageSearchIconSize, kLanguageSearchIconSize), color);
  return QIcon(pixmap);
}

}  // namespace

// " Deutsch " becomes "deutsch", and text made of spaces alone becomes the empty query.
QString languageQuery(const QString& text) { return text.trimmed().toLower(); }

LanguageRows filterLanguages(const QString& query, const AppLocalizations& l10n) {
  LanguageRows rows;
  for (const LocalePreference choice : LocalePreference::values()) {
    // The system choice is kept out of the sorted languages and judged on its own below, so that
    // it can stand first in the list.
    if (choice == LocalePreference::system) continue;
    if (choice.matches(query, l10n)) rows.languages.push_back(choice);
  }
  // Case counts in this comparison, so "Z" (90) comes before "a" (97). Languages with equal names
  // keep the order of LocalePreference::values().
  std::stable_sort(
      rows.languages.begin(), rows.languages.end(), [&](LocalePreference a, LocalePreference b) {
        return QString::compare(sortName(a, l10n), sortName(b, l10n), Qt::CaseSensitive) < 0;
      });
  rows.showSystem = LocalePreference(LocalePreference::system).matches(query, l10n);
  return rows;
}

// Compared in lower case, so a catalogue that says "System Default" gets no badge, while a
// translated name gets one.
bool showsSystemBadge(const AppLocalizations& l10n) {
  return LocalePreference(LocalePreference::system).displayName(l10n).toLower() != "system default";
}

QCoro::Task<> LanguageSelectionSheet::show(QWidget* context) {
  return show(context, {.contactEmail =
                            deploymentSetting("MERIDALE_CONTACT_EMAIL", MERIDALE_CONTACT_EMAIL)});
}

QCoro::Task<> LanguageSelectionSheet::show(QWidget* context, Options options) {
  // The controller is looked up here because the constructor does not search for one. If none is
  // found, no row is marked as current and choosing a row just closes the sheet.
  if (!options.localeController)
    options.localeController = AncestorLookup::find<LocaleController>(context);
  StupidSheetOptions sheet{.originateAboveBottomViewInset = true, .snappingPositions = {0.7, 1.0}};
  // The factory holds its own copy of the options, and the wait below ends when the sheet closes.
  QCoro::Task<QVariant> closed = showStupidBottomSheet(
      [options] { return new LanguageSelectionSheet(options); }, context, std::move(sheet));
  co_await std::move(closed);
}

LanguageSelectionSheet::LanguageSelectionSheet(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  // Filled in once here, so contactUs() can call openUrl without a test. The member is used
  // because `options` has been moved from.
  if (!m_options.openUrl)
    m_options.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(kSheetInset, 0, 8, 0);
  header->setSpacing(0);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  header->addWidget(new KitIcon("language", kHeaderIconSize, theme.badge));
  header->addSpacing(8);
  // Made without text, like the search field's placeholder: retranslateHeader() sets both on the
  // first show and again whenever the list is refreshed.
  auto* title = colouredLabel({}, theme.titleMedium.font(theme.fontFamily), theme.colors.onSurface);
  m_title = title;
  header->addWidget(title);
  header->addStretch();
  SecondaryButton::Options close;
  close.onPressed = [this] { ModalEntry::closeFrom(this, {}); };
  close.fixedSize = QSize(kCloseSize, kCloseSize);
  close.icon = "close";
  close.iconOnlySize = QSize(kCloseSize, kCloseSize);
  header->addWidget(new SecondaryButton(std::move(close)));
  column->addLayout(header);

  column->addSpacing(12);
  m_search = new QLineEdit;
  applyLocationFieldStyle(m_search, theme, kSearchRadius);
  m_search->setFont(sized(this, 14));
  m_search->setClearButtonEnabled(false);
  m_search->addAction(searchIcon(theme.colors.onSurfaceVariant), QLineEdit::LeadingPosition);
  connect(m_search, &QLineEdit::textChanged, this, &LanguageSelectionSheet::onTextChanged);
  // The sheet that opens hands the keys to its content's proxy: letters typed at once search.
  setFocusProxy(m_search);
  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(kSheetInset, 0, kSheetInset, 0);
  searchRow->addWidget(m_search);
  column->addLayout(searchRow);

  column->addSpacing(8);
  auto* scroll = new QScrollArea;
  // Lets the list widget follow the width of the scroll area, which the rows need in order to
  // shorten long names.
  scroll->setWidgetResizable(true);
  m_list = new QWidget;
  m_listLayout = new QVBoxLayout(m_list);
  m_listLayout->setContentsMargins(0, 0, 0, 24);
  m_listLayout->setSpacing(0);
  scroll->setWidget(m_list);
  makeClearScrollArea(scroll, this);
  column->addWidget(scroll, 1);

  // Moves the check mark when the preference changes, also from outside the sheet. With the sheet
  // as context, both the connection and the queued call end with it.
  if (LocaleController* locale = controller())
    connect(locale, &LocaleController::changed, this, [this] {
      // The scope above follows the controller first; redraw once it has.
      QMetaObject::invokeMethod(
          this, [this] { refilter(); }, Qt::QueuedConnection);
    });
}

LocaleController* LanguageSelectionSheet::controller() const { return m_options.localeController; }

void LanguageSelectionSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The rows wait for the first show because their texts come from the scope above the sheet.
  // Until then m_built also keeps changeEvent() from building them.
  if (!m_built) {
    m_built = true;
    refilter();
  }
}

void LanguageSelectionSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The filter runs again, not just the labels, since matching and sorting both depend on the
  // catalogue.
  if (event->type() == QEvent::LanguageChange && m_built) refilter();
}

void LanguageSelectionSheet::onTextChanged(const QString& text) {
  const QString query = languageQuery(text);
  // A trailing space or a change of case leaves the query as it was, so the rows are kept and not
  // rebuilt.
  if (query == m_query) return;
  m_query = query;
  refilter();
}

void LanguageSelectionSheet::retranslateHeader() {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  // The cast holds because m_title is set once, in the constructor, to the label from
  // colouredLabel().
  static_cast<QLabel*>(m_title)->setText(l10n.settingsLanguageTitle());
  m_search->setPlaceholderText(l10n.settingsLanguageSearchHint());
}

void LanguageSelectionSheet::refilter() {
  // Without a scope there is no catalogue to filter by, so the present rows stay.
  if (!LocalizationScope::find(this)) return;
  retranslateHeader();
  m_rows = filterLanguages(m_query, AppLocalizations::of(this));
  rebuildList();
}

QWidget* LanguageSelectionSheet::divider() {
  auto* line = new QWidget;
  line->setFixedHeight(1);
  // A plain widget paints no background of its own; with this set it fills itself with the Window
  // colour chosen below.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window,
                   withOpacity(ThemeProvider::colorSchemeOf(this).onSurface, 0.08));
  line->setPalette(palette);
  return line;
}

void LanguageSelectionSheet::rebuildList() {
  while (QLayoutItem* item = m_listLayout->takeAt(0)) {
    // Hidden at once, deleted later: the tapped row may still be on the stack.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // These pointers refer to widgets now due for deletion, so they are reset before either branch
  // below sets them again.
  m_rowWidgets.clear();
  m_closingNote = m_empty = nullptr;

  if (m_rows.isEmpty()) {
    const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
    auto* message = colouredLabel(AppLocalizations::of(this).settingsLanguageNoResults(),
                                  sized(this, 14), withOpacity(colors.onSurface, 0.5));
    message->setAlignment(Qt::AlignCenter);
    // Inside the scroll area the list's parent is the viewport, whose height is the visible part
    // rather than the length of the list.
    const QWidget* area = m_list->parentWidget() ? m_list->parentWidget() : m_list;
    message->setFixedHeight(int(area->height() / kEmptyHeightDivisor));
    m_empty = message;
    m_listLayout->addWidget(message);
    m_listLayout->addStretch();
    return;
  }
  QList<QWidget*> items;
  if (m_rows.showSystem) items << buildRow(std::nullopt);
  for (const LocalePreference choice : m_rows.languages) items << buildRow(choice);
  // With the system row as the sole match there is no note, and the list is that one row.
  if (m_rows.showClosingNote()) items << (m_closingNote = buildClosingNote());
  for (int i = 0; i < items.size(); ++i) {
    // Dividers go between items and not around them: the system row, two languages and the note
    // make four items with three dividers.
    if (i > 0) m_listLayout->addWidget(divider());
    // Rows keep their height; the space below them stays empty.
    items[i]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_listLayout->addWidget(items[i]);
  }
  // Takes up the spare height, so a short list stays at the top.
  m_listLayout->addStretch();
}

// Null stands for the system row. It is kept apart from `choice`, which then holds the system
// value, because the badge and the subtitle depend on which kind of row this is.
QWidget* LanguageSelectionSheet::buildRow(std::optional<LocalePreference> language) {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const LocalePreference choice = language.value_or(LocalePreference::system);
  const LocaleController* locale = controller();
  // Without a controller no row counts as current, so none gets the bold title or the check mark.
  const bool current = locale && locale->preference() == choice;

  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(kSheetInset, kRowInsetV, kSheetInset, kRowInsetV);
  row->setSpacing(0);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(6);
  auto* title = new entity_card::ElidedLabel;
  title->setText(choice.displayName(l10n));
  title->setStyle(sized(this, 14, current ? 600 : 400),
                  current ? theme.badge : theme.colors.onSurface);
  // The title takes the free width and is shortened when space runs out, so the badge keeps its
  // size.
  titleRow->addWidget(title, 1);
  if (!language && showsSystemBadge(l10n))
    titleRow->addWidget(new SystemBadge(theme.badge, sized(this, 10, 600)), 0, Qt::AlignVCenter);
  text->addLayout(titleRow);
  // A language gets a second line if its name in the catalogue differs from its native one:
  // "German" appears under "Deutsch", but "English" is not repeated under "English". A missing
  // native name counts as empty, so the catalogue's name is then shown.
  QString subtitle;
  if (!language)
    subtitle = l10n.settingsLanguageSystemDescription();
  else if (choice.localizedName(l10n) != choice.nativeName().value_or(QString()))
    subtitle = choice.localizedName(l10n);
  if (!subtitle.isEmpty()) {
    auto* label = new entity_card::ElidedLabel;
    label->setText(subtitle);
    label->setStyle(sized(this, 12), withOpacity(theme.colors.onSurface, 0.5));
    text->addWidget(label);
  }
  row->addLayout(text, 1);
  if (current) {
    row->addSpacing(12);
    row->addWidget(new KitIcon("check", kCheckSize, theme.badge), 0, Qt::AlignVCenter);
  }
  // The choice is captured by value, and the coroutine runs detached because a tap handler cannot
  // wait for it.
  auto* well = new VellWell(content, {.onTap = [this, choice] { startDetached(choose(choice)); },
                                      .borderRadius = allCorners(0)});
  well->setObjectName(choice.storageKey());
  // Rows are recorded as they are built, so rebuildList() has to call this method in display order
  // for rowWidgets() to match the screen.
  m_rowWidgets.push_back(well);
  return well;
}

// Two centred lines, the second one stronger, and a contact button when there is an address to
// write to.
QWidget* LanguageSelectionSheet::buildClosingNote() {
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
  const AppLocalizations& l10n = AppLocalizations::of(this);
  auto* note = new QWidget;
  auto* column = new QVBoxLayout(note);
  column->setContentsMargins(kSheetInset, kNoteInsetV, kSheetInset, kNoteInsetV);
  column->setSpacing(0);
  auto* all = colouredLabel(l10n.settingsLanguageAllSupported(), sized(this, 14),
                            withOpacity(colors.onSurface, 0.5));
  all->setAlignment(Qt::AlignCenter);
  column->addWidget(all);
  column->addSpacing(4);
  auto* missing = colouredLabel(l10n.settingsLanguageMissingPrompt(), sized(this, 14),
                                withOpacity(colors.onSurface, 0.7));
  missing->setAlignment(Qt::AlignCenter);
  column->addWidget(missing);
  // Without a contact address the button would open nothing.
  if (m_options.contactEmail.isEmpty()) return note;
  column->addSpacing(12);
  SecondaryButton::Options contact;
  contact.onPressed = [this] { contactUs(); };
  contact.label = l10n.settingsLanguageContactAction();
  contact.textStyle = ButtonTextStyle{.size = 14};
  column->addWidget(new SecondaryButton(std::move(contact)), 0, Qt::AlignHCenter);
  return note;
}

void LanguageSelectionSheet::contactUs() {
  // Called from the contact button, which exists when the address is not empty; the handler's
  // result is ignored.
  m_options.openUrl(QUrl("mailto:" + m_options.contactEmail));
}

QCoro::Task<> LanguageSelectionSheet::choose(LocalePreference choice) {
  // The sheet may be closed and destroyed while the preference is being stored, so after the wait
  // it is reached through this guard.
  QPointer<LanguageSelectionSheet> self(this);
  if (LocaleController* locale = controller()) {
    QCoro::Task<void> stored = locale->setPreference(choice);
    // The sheet closes after the controller is done, so whoever awaits show() resumes with the new
    // preference already set.
    co_await std::move(stored);
  }
  // The chosen key is handed over as the sheet's result; show() waits for the closing and drops
  // the value.
  if (self) ModalEntry::closeFrom(self, choice.storageKey());
}

}  // namespace meridale

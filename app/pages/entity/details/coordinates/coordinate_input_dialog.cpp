/*
 * Drives the sheet in which an entity's coordinates are typed, pasted or removed. The constructor
 * builds the widgets once; later changes go through the error label, the outline of the input and
 * applyActions(). Saving and deleting both end in write(), which awaits m_updateEntity and then
 * closes the sheet, while m_saving keeps a second write from starting in the meantime. Theme and
 * texts come through lookup(), because the constructor needs them before the sheet has a parent.
 * The suggestion leads to the entity's edit page and the help button to a dialog; neither writes
 * coordinates here.
 */
#include "app/pages/entity/details/coordinates/coordinate_input_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/pages/entity/details/coordinates/chip_flow_text.h"
#include "app/pages/entity/details/coordinates/coordinates_text.h"
#include "app/routing/route_arguments.h"
#include "app/routing/router.h"
#include "app/services/app_manager/app_manager.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/location_selector/local_location_search.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"

namespace meridale {

namespace {

constexpr QRgb kSearchingBlue = 0xFF2196F3;

// The label is returned without a parent, so the caller must put it into a layout. `style` is a
// copy, which lets the colour be set here without touching the theme.
QLabel* wrappedLabel(const QString& text, const AppTheme& theme, AppTheme::TextStyle style,
                     QColor color) {
  auto* label = new QLabel(text);
  // A fixed plain format stops QLabel from guessing, so a text with angle brackets appears as
  // written.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  style.color = color;
  applyTextStyle(label, style, theme.fontFamily);
  return label;
}

// Picks the writer for the dialog's lifetime. A caller's function wins and is moved out of
// `options`, which is left without it.
std::function<QCoro::Task<bool>(Entity)> updateEntityOf(CoordinateInputDialogOptions& options) {
  if (options.updateEntity) return std::move(options.updateEntity);
  // The store is looked up when the write happens, so the sheet opens without one.
  return [store = options.appManager](Entity entity) {
    AppManager& central = store ? *store : ServiceLocator::instance().get<AppManager>();
    return central.updateEntity(std::move(entity));
  };
}

// The help dialog's body: where to find coordinates and what may be pasted.
QList<ChipFlowPiece> helpPieces(const AppLocalizations& texts, const AppNumberFormat& number,
                                const AppTheme& theme) {
  // Only the two step texts pass through digits(); the examples keep the characters they were
  // written with. The order here is the reading order of the finished paragraph.
  return {
      {number.digits(texts.entityCoordinatesHelpStepOne())},
      {texts.entityCoordinatesSearchExampleOne(), true},
      {texts.entityCoordinatesHelpOr()},
      {texts.entityCoordinatesSearchExampleTwo(), true},
      {texts.entityCoordinatesHelpSpacing()},
      {number.digits(texts.entityCoordinatesHelpStepTwo())},
      {texts.entityCoordinatesHelpExtraction(), false, true, theme.badge},
      {texts.entityCoordinatesHelpExample()},
      {texts.entityCoordinatesExampleOne(), true},
      {texts.entityCoordinatesHelpOrInline()},
      {texts.entityCoordinatesExampleTwo(), true},
  };
}

}  // namespace

// The filled input with its leading icon and trailing help button; its outline shows focus
// and a complaint.
class CoordinateInputDialog::InputBox : public QWidget {
 public:
  // Adding `edit` and `help` to the row makes them children of this box. The theme is kept by
  // reference and read on each paint, so it must outlive the box.
  InputBox(QLineEdit* edit, QWidget* help, const AppTheme& theme) : m_edit(edit), m_theme(theme) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 4, 4);
    row->setSpacing(8);
    row->addWidget(new KitIcon("location_searching", 20, theme.colors.onSurfaceVariant));
    row->addWidget(edit, 1);
    row->addWidget(help);
    // A focus change is delivered to the line edit and not to this box, so the box watches the
    // edit's events to know when its outline is out of date.
    edit->installEventFilter(this);
    setMinimumHeight(48);
  }
  void setError(bool error) {
    m_errorShown = error;
    update();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    // False lets the event go on to the line edit, which still needs it for its cursor and
    // selection.
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& field = m_theme.textField;
    const bool focused = m_edit->hasFocus();
    // A complaint outranks focus for the colour, while the width below follows focus alone, so a
    // faulty input being edited has the error colour at the focused width.
    const QColor border = m_errorShown ? field.errorBorder
                          : focused    ? field.focusedBorder
                                       : field.enabledBorder;
    const double width = focused ? field.focusedBorderWidth : 1.0;
    // A pen is centred on the line it draws, so half of the stroke would fall outside the widget
    // and be cut off. Insetting by half the width keeps it inside: a width of 2 moves each edge in
    // by 1, a width of 1 by 0.5.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setBrush(field.fill);
    // A theme may leave a border colour unset; the box is then filled without an outline.
    painter.setPen(border.isValid() ? QPen(border, width) : QPen(Qt::NoPen));
    painter.drawRoundedRect(box, field.radius, field.radius);
  }

 private:
  QLineEdit* m_edit;
  const AppTheme& m_theme;
  bool m_errorShown = false;
};

// Builds everything while the sheet still has no parent, hence the lookups through lookup(). The
// input is filled and the delete button created only when both coordinates are given; a latitude
// without a longitude counts as none. applyActions() must come last, since it fills in the buttons
// that buildActions() creates empty.
CoordinateInputDialog::CoordinateInputDialog(Entity entity, std::optional<double> latitude,
                                             std::optional<double> longitude, Box& settings,
                                             QWidget* context, CoordinateInputDialogOptions options)
    : m_entity(std::move(entity)),
      m_settings(&settings),
      m_context(context),
      m_updateEntity(updateEntityOf(options)) {
  const AppTheme& theme = ThemeProvider::themeOf(lookup());
  const AppLocalizations& texts = AppLocalizations::of(lookup());
  const bool hasBoth = latitude && longitude;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  column->addSpacing(8);
  column->addWidget(wrappedLabel(texts.entityCoordinatesDescription(), theme, theme.bodyMedium,
                                 withOpacity(theme.colors.onSurface, 0.7)));
  column->addSpacing(16);

  m_controller = new QLineEdit;
  m_controller->setFrame(false);
  m_controller->setPlaceholderText(texts.entityCoordinatesHint());
  // The plain form is used, without localized digits, so the text put in is one that the
  // validation can read back unchanged.
  if (hasBoth) m_controller->setText(coordinatesText(*latitude, *longitude));
  AppTheme::TextStyle inputStyle = theme.bodyMedium;
  inputStyle.size = 16;
  inputStyle.color = theme.colors.onSurface;
  applyTextStyle(m_controller, inputStyle, theme.fontFamily);
  // Taken after the text style is applied, so that colours set by the styling are kept and only
  // the two roles below change.
  QPalette palette = m_controller->palette();
  // The line edit must not paint its own background, or it would cover the fill that InputBox
  // draws behind it.
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::PlaceholderText, theme.textField.hint.isValid()
                                                  ? theme.textField.hint
                                                  : withOpacity(theme.colors.onSurface, 0.5));
  m_controller->setPalette(palette);
  // Enter runs the same path as the save button, including the m_saving check at the start of
  // onSave().
  connect(m_controller, &QLineEdit::returnPressed, this, [this] { startDetached(onSave()); });
  auto* help = new VellIconButton({.icon = "help_outline",
                                   .onPressed = [this] { startDetached(showInputInformation()); },
                                   .iconColor = theme.colors.onSurface,
                                   .insets = QMargins(8, 8, 8, 8)});
  help->setObjectName("coordinatesHelp");
  m_input = new InputBox(m_controller, help, theme);
  column->addWidget(m_input);
  m_error = wrappedLabel({}, theme, theme.bodySmall, theme.colors.error);
  m_error->setContentsMargins(12, 4, 12, 0);
  // Hidden from the start, which also makes errorText() answer with an empty string until a save
  // is refused.
  m_error->hide();
  column->addWidget(m_error);
  column->addSpacing(16);
  column->addWidget(buildSuggestion());
  column->addSpacing(20);
  column->addLayout(buildActions(hasBoth));
  applyActions();
}

CoordinateInputDialog::~CoordinateInputDialog() = default;

// Without a parent the sheet stands outside the widget tree, so the view it opens from answers for
// it. If that view is already gone, the QPointer is null and the sheet stands in for it, so the
// result is not null in either case.
const QWidget* CoordinateInputDialog::lookup() const {
  return parentWidget() || !m_context ? this : m_context.data();
}

QWidget* CoordinateInputDialog::buildHeader() {
  const AppTheme& theme = ThemeProvider::themeOf(lookup());
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new KitIcon("location_searching", 24, QColor::fromRgba(kSearchingBlue)));
  auto* title = wrappedLabel(AppLocalizations::of(lookup()).entitySetCoordinatesTitle(), theme,
                             theme.titleMedium, theme.colors.onSurface);
  row->addWidget(title, 1);
  auto* close = new VellIconButton({.icon = "close", .onPressed = [this] { onCancel(); }});
  close->setObjectName("coordinatesClose");
  close->setFixedSize(40, 40);
  row->addWidget(close);
  return header;
}

QWidget* CoordinateInputDialog::buildSuggestion() {
  const AppTheme& theme = ThemeProvider::themeOf(lookup());
  const AppLocalizations& texts = AppLocalizations::of(lookup());
  const QColor secondary = theme.colors.secondary;
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(8);
  row->addWidget(new KitIcon("wb_sunny", 16, secondary), 0, Qt::AlignTop);
  // The label is rich text because the link part has its own colour, so both translated texts are
  // escaped to keep their characters from being read as markup. The two-argument arg() fills both
  // places in one pass, so a "%1" inside the link text is left alone.
  auto* text = new QLabel(
      texts.entityCoordinateLocationSuggestionPrefix().toHtmlEscaped() +
      QStringLiteral("<span style=\"color:%1; font-weight:500\">%2</span>")
          .arg(secondary.name(), texts.entityCoordinateLocationSuggestionLink().toHtmlEscaped()));
  text->setTextFormat(Qt::RichText);
  text->setWordWrap(true);
  AppTheme::TextStyle style = theme.bodyMedium;
  style.color = theme.colors.onSurface;
  applyTextStyle(text, style, theme.fontFamily);
  row->addWidget(text, 1);
  WellDecoration decoration;
  decoration.color = withOpacity(secondary, 0.1);
  decoration.border = Decoration::Border{.color = withOpacity(secondary, 0.5), .width = 1};
  decoration.radii = allCorners(16);
  m_suggestion = new VellWell(content, {.onTap = [this] { openLocationSearch(); },
                                        .borderRadius = allCorners(16),
                                        .decoration = decoration});
  m_suggestion->setObjectName("coordinatesSuggestion");
  return m_suggestion;
}

// The buttons get empty options here; label, icon and handler come from applyActions(). Without
// `withDelete`, m_delete stays null, and applyActions() checks for that.
QLayout* CoordinateInputDialog::buildActions(bool withDelete) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  if (withDelete) {
    m_delete = new VellIconButton({});
    m_delete->setObjectName("coordinatesDelete");
    row->addWidget(m_delete);
  }
  m_cancel = new SecondaryButton({});
  m_save = new PrimaryButton({});
  row->addWidget(m_cancel, 1);
  row->addWidget(m_save, 1);
  return row;
}

// Derives the options of all action buttons from m_saving and replaces them as a whole. While a
// write runs, delete and cancel get no handler; save keeps its handler, which looks at m_saving at
// the moment of the press, and shows its loading state.
void CoordinateInputDialog::applyActions() {
  const AppTheme& theme = ThemeProvider::themeOf(lookup());
  const AppLocalizations& texts = AppLocalizations::of(lookup());
  if (m_delete) {
    VellIconButton::Options remove{.icon = "delete_outline", .iconColor = theme.colors.error};
    if (!m_saving) remove.onPressed = [this] { startDetached(onDelete()); };
    m_delete->setOptions(std::move(remove));
  }
  SecondaryButton::Options cancel;
  cancel.label = texts.commonCancelAction();
  cancel.fillWidth = true;
  if (!m_saving) cancel.onPressed = [this] { onCancel(); };
  m_cancel->setOptions(std::move(cancel));
  PrimaryButton::Options save;
  save.label = texts.entitySaveButton();
  save.fillWidth = true;
  save.isLoading = m_saving;
  save.onPressed = [this] {
    if (!m_saving) startDetached(onSave());
  };
  m_save->setOptions(std::move(save));
}

// Goes hand in hand with applyActions(): setting m_saving without it would leave the buttons in
// their previous state.
void CoordinateInputDialog::setSaving(bool saving) {
  m_saving = saving;
  applyActions();
}

QString CoordinateInputDialog::errorText() const {
  // isHidden() reports just an explicit hide(), unlike isVisible(), which is also false while the
  // sheet itself is not on screen. A complaint can therefore be read before the sheet is shown.
  return m_error->isHidden() ? QString() : m_error->text();
}

// Checks run from coarse to fine and the first failure is the one reported. With the numbers 95
// and 200 the latitude complaint is returned and the longitude is not looked at; 90 and -180 pass,
// as the bounds are included. The checks on the count come before the indexing and guarantee that
// exactly two numbers are there.
std::optional<QString> CoordinateInputDialog::validateCoordinates(const QString& text,
                                                                  const AppLocalizations& texts,
                                                                  const AppNumberFormat& number) {
  if (text.trimmed().isEmpty()) return texts.entityCoordinatesRequired();
  const std::vector<double> numbers = extractCoordinates(text);
  if (numbers.size() < 2) return texts.entityCoordinatesTooFewNumbers();
  if (numbers.size() > 2) return texts.entityCoordinatesTooManyNumbers();
  if (numbers[0] < -90 || numbers[0] > 90)
    return number.digits(texts.entityCoordinatesLatitudeRangeError());
  if (numbers[1] < -180 || numbers[1] > 180)
    return number.digits(texts.entityCoordinatesLongitudeRangeError());
  return std::nullopt;
}

// Label, outline and text are updated on every attempt, so a corrected input also clears the
// previous complaint. Reading the text again after the check is sound because nothing is awaited
// in between, and a missing complaint means that exactly two numbers are found.
QCoro::Task<> CoordinateInputDialog::onSave() {
  if (m_saving) co_return;
  const SettingsBox settings(*m_settings);
  const std::optional<QString> complaint =
      validateCoordinates(m_controller->text(), AppLocalizations::of(lookup()),
                          AppNumberFormat::of(lookup(), &settings));
  m_error->setText(complaint.value_or(QString()));
  m_error->setVisible(complaint.has_value());
  m_input->setError(complaint.has_value());
  if (complaint) co_return;
  const std::vector<double> numbers = extractCoordinates(m_controller->text());
  co_await write(numbers[0], numbers[1]);
}

QCoro::Task<> CoordinateInputDialog::onDelete() {
  if (m_saving) co_return;
  // Two empty values stand for "no coordinates", so removal shares the saving state, the closing
  // and the error report with onSave().
  co_await write(std::nullopt, std::nullopt);
}

// The common end of saving and deleting. The outcome is one of three: taken, where the sheet just
// closes; refused, where it closes and a message follows; or thrown, where it closes without a
// message and the exception goes on to the caller.
QCoro::Task<> CoordinateInputDialog::write(std::optional<double> latitude,
                                           std::optional<double> longitude) {
  setSaving(true);
  // The close button in the header stays active during a write, so the sheet may be gone when the
  // await returns. Members may be touched after it only if `self` is still set.
  QPointer<CoordinateInputDialog> self(this);
  bool stored = false;
  std::exception_ptr failure;
  try {
    Entity updated = m_entity.copyWith(
        {.userLocation = m_entity.userLocation()->copyWithCoords(latitude, longitude)});
    stored = co_await m_updateEntity(std::move(updated));
  } catch (...) {
    // Kept for later instead of being rethrown here, so that the saving state is reset and the
    // sheet closed first.
    failure = std::current_exception();
  }
  if (self) {
    setSaving(false);
    ModalEntry::closeFrom(this, {});
    // The write ledger puts the old entity back; the user learns that the change did not hold.
    if (!stored && !failure)
      SnackBar::show(this, AppLocalizations::of(lookup()).entityEditSaveError());
  }
  // Outside the `self` check, so that a failure reaches the caller even when the sheet has gone.
  if (failure) std::rethrow_exception(failure);
}

void CoordinateInputDialog::onCancel() { ModalEntry::closeFrom(this, {}); }

void CoordinateInputDialog::openLocationSearch() {
  // Looked up before closing, while the sheet still has its place in the widget tree. Without a
  // router the sheet closes and nothing else happens.
  Router* router = Router::of(this);
  ModalEntry::closeFrom(this, {});
  if (!router) return;
  const QString location =
      QStringLiteral("/entity/%1/edit").arg(QString::fromStdString(m_entity.id()));
  startDetached(router->push(location, EntityPageArgs{.id = m_entity.id(),
                                                      .entity = m_entity,
                                                      .openLocationSearch = true,
                                                      .isOwnEntity = false}));
}

QCoro::Task<> CoordinateInputDialog::showInputInformation() {
  const AppTheme& theme = ThemeProvider::themeOf(lookup());
  const AppLocalizations& texts = AppLocalizations::of(lookup());
  const SettingsBox settings(*m_settings);
  auto* content = new QWidget;
  content->setObjectName("coordinatesHelpDialog");
  // Leaves 48 pixels beside the dialog and stops at 400: a window 360 wide gives 312, one 800 wide
  // gives 400. The inner limit keeps a very narrow window from producing a negative width.
  content->setFixedWidth(std::min(400, std::max(0, window()->width() - 48)));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(16);
  column->addWidget(wrappedLabel(texts.entityCoordinatesHelpTitle(), theme, theme.titleLarge,
                                 theme.colors.onSurface));
  column->addWidget(
      new ChipFlowText(helpPieces(texts, AppNumberFormat::of(lookup(), &settings), theme),
                       theme.bodyMedium.font(theme.fontFamily), theme.colors.onSurfaceVariant,
                       theme.colors.secondary));
  auto* row = new QHBoxLayout;
  row->addStretch();
  // The button's handler holds a guarded pointer, so a press arriving after the content was
  // destroyed does nothing.
  QPointer<QWidget> owner = content;
  auto* dismiss = new VellTextButton(new QLabel(texts.entityUiDismiss()), {.onPressed = [owner] {
                                       if (owner) ModalEntry::closeFrom(owner, {});
                                     }});
  dismiss->setObjectName("coordinatesHelpDismiss");
  row->addWidget(dismiss);
  column->addLayout(row);

  ModalEntry::Options options;
  options.panel.shape = Decoration::Shape::roundedSuperellipse;
  options.panel.radii = allCorners(16);
  options.panel.color = theme.colors.surfaceContainerHigh;
  co_await ModalDialog::show(this, content, std::move(options));
}

void CoordinateInputDialog::mousePressEvent(QMouseEvent* event) {
  // A tap beside the input takes the focus away from it.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  QWidget::mousePressEvent(event);
}

}  // namespace meridale

/*
 * Lets the user fill in a reminder, while the sheet holds the state: the cards, the drop-down and
 * the check box report each change to the sheet, and refresh() reads the result back into the
 * widgets. Only the title and the message live in their own fields, which are filled once from the
 * constructor's arguments. The build methods create the widgets and refresh() gives them what
 * varies, so it can run only after all of them. A change in the sheet shows here once refresh()
 * has run again. The form is left through "Cancel", the close button or the sheet's save().
 */
#include "app/ui/reminders/set_reminder_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enumeration_labels.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/dropdown/custom_dropdown_button.h"
#include "app/ui/dropdown/custom_dropdown_menu_item.h"
#include "app/ui/elements/kit_check_box.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/kit/clear_scroll_bar.h"
#include "app/ui/reminders/set_reminder_bottom_sheet.h"
#include "app/ui/reminders/set_reminder_parts.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr QMargins kFormPadding(20, 16, 20, 16);
constexpr int kFormHeaderIconSize = 22;
constexpr int kFormHeaderIconGap = 8;
constexpr int kFormCloseSize = 40;
constexpr int kFormHeaderGap = 8;
constexpr int kFormCardGap = 8;
constexpr int kFormSectionGap = 16;
constexpr int kFormLabelGap = 6;
constexpr int kFormHintGap = 8;
constexpr int kFormButtonGap = 12;
constexpr int kFormButtonsTopGap = 12;
// Stretch factors of the button row. In a form 352 wide, 312 remain inside the padding and 300
// after the gap, so "Cancel" gets 120 and "Save" 180, as long as their minimum widths allow it.
constexpr int kFormCancelShare = 2;
constexpr int kFormSaveShare = 3;
constexpr double kFormCardHeight = 120;
constexpr double kFormSliderHeight = 80;
constexpr double kFormSliderPadding = 8;
constexpr double kFormCardRadius = 16;
constexpr double kFormLeadLabelSize = 14;
constexpr QMargins kFormChoicePadding(12, 12, 14, 12);
constexpr int kFormChoiceGap = 12;

// Kept on one line, so the height of a field's label does not depend on the width of the form.
QLabel* reminderFieldLabel(const AppTheme& theme, const QString& text) {
  auto* label = reminderText(theme, text, 13, 600, withOpacity(theme.colors.onSurface, 0.8));
  label->setWordWrap(false);
  return label;
}

// The section gap goes above the label and none goes below the field, so whatever is added next
// brings its own gap.
void addLabelledField(QVBoxLayout* column, QLabel* label, QWidget* field) {
  column->addSpacing(kFormSectionGap);
  column->addWidget(label);
  column->addSpacing(kFormLabelGap);
  column->addWidget(field);
}

}  // namespace

// The sheet is kept by reference and has to outlive the form. The lookup widget is held weakly,
// because the calling view may be destroyed while the form is still open.
SetReminderForm::SetReminderForm(SetReminderBottomSheet& sheet, const QString& title,
                                 const QString& note, QWidget* lookup)
    : m_sheet(sheet), m_lookup(lookup) {
  setObjectName("SetReminderForm");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kFormPadding);
  column->setSpacing(0);
  m_header = buildHeader(lookup);
  column->addWidget(m_header);
  column->addSpacing(kFormHeaderGap);
  auto* scroll = new EdgeFadeScrollArea(ThemeProvider::themeOf(lookup).colors.surfaceContainerLow);
  scroll->setObjectName("FormScroll");
  // The desktop's own bar is drawn in the window palette: light, with arrows, on a dark sheet.
  makeClearScrollBar(scroll->verticalScrollBar(), lookup);
  m_fields = buildFields(title, note, lookup);
  // The scroll area takes ownership of the fields here and turns on their background fill in the
  // same call, so the line that turns the fill off has to come after this one.
  scroll->setWidget(m_fields);
  // The scroll area makes its content fill with the window palette; the sheet shows through.
  m_fields->setAutoFillBackground(false);
  // The stretch gives the scroll area all the height that is left, so a short sheet squeezes the
  // fields and not the header or the buttons.
  column->addWidget(scroll, 1);
  column->addSpacing(kFormButtonsTopGap);
  m_buttons = buildButtons(lookup);
  column->addWidget(m_buttons);
  // Comes last because it touches widgets from each build method. Until it runs, "Cancel" and
  // "Save" have no handlers and the hint has no text.
  refresh();
}

// Adds up the same parts as the constructor's column: the paddings and gaps come to 16 + 8 + 12 +
// 16 = 52, plus the header, the fields and the buttons. A part or gap added to the column has to
// be added here too. The fields are measured through their layout, not the scroll area, whose size
// says nothing about its content. Hidden widgets do not count, so the result can change when
// refresh() shows or hides the rollover notice or the hint.
int SetReminderForm::naturalHeight(int width) const {
  const QMargins margins = layout()->contentsMargins();
  // A width of 400 leaves 360 for the fields; one below the 40 of side padding gives 0, not a
  // negative width.
  const int inner = std::max(0, width - margins.left() - margins.right());
  // Wrapped texts grow taller as the form gets narrower, so the height is asked for this width
  // when the layout supports that. The plain size hint would ignore the width.
  QLayout* fields = m_fields->layout();
  const int fieldsHeight = fields->hasHeightForWidth() ? fields->totalHeightForWidth(inner)
                                                       : fields->totalSizeHint().height();
  return margins.top() + m_header->sizeHint().height() + kFormHeaderGap + fieldsHeight +
         kFormButtonsTopGap + m_buttons->sizeHint().height() + margins.bottom();
}

QWidget* SetReminderForm::buildHeader(const QWidget* lookup) {
  const AppTheme& theme = ThemeProvider::themeOf(lookup);
  const AppLocalizations& texts = AppLocalizations::of(lookup);
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const bool editing = m_sheet.isEditing();
  auto* bell = new KitIcon(
      editing ? QStringLiteral("edit_notifications") : QStringLiteral("notifications_active"),
      kFormHeaderIconSize, theme.badge);
  bell->setObjectName("HeaderIcon");
  row->addWidget(bell);
  row->addSpacing(kFormHeaderIconGap);
  auto* heading = new QLabel(editing ? texts.remindersEditTitle() : texts.entityUiSetReminder());
  heading->setObjectName("SheetHeading");
  heading->setFont(theme.titleMedium.font(theme.fontFamily));
  QPalette palette = heading->palette();
  // A text style may come without a colour; the invalid colour is then replaced by the one for
  // text on the surface.
  palette.setColor(QPalette::WindowText, theme.titleMedium.color.isValid()
                                             ? theme.titleMedium.color
                                             : theme.colors.onSurface);
  heading->setPalette(palette);
  // The stretch makes the heading take the free width, which pushes the close button to the right
  // edge.
  row->addWidget(heading, 1);
  SecondaryButton::Options close;
  close.icon = QStringLiteral("close");
  close.iconOnlySize = QSize(kFormCloseSize, kFormCloseSize);
  close.hapticFeedback = false;
  // Closes with no result, where "Cancel" gives false. refresh() leaves this button alone, so it
  // keeps its handler while a save runs.
  close.onPressed = [this] { ModalEntry::closeFrom(this, {}); };
  m_close = new SecondaryButton(std::move(close));
  m_close->setObjectName("SheetClose");
  row->addWidget(m_close);
  return header;
}

// Both cards get the sheet's one time store, so sliding either of them moves the moment for both.
// The store carries the new moment; the callback only tells the sheet that it changed. The user's
// own card has a fixed label for its title and no time difference.
EntityCard* SetReminderForm::makeCard(const Entity& entity, bool isYou, const QWidget* lookup) {
  EntityCardParams params;
  params.height = kFormCardHeight;
  params.sliderHeight = kFormSliderHeight;
  params.topWavePadding = kFormSliderPadding;
  params.bottomWavePadding = kFormSliderPadding;
  params.borderRadius = {kFormCardRadius, kFormCardRadius, kFormCardRadius, kFormCardRadius};
  params.margin = QMargins();
  params.showContextMenu = false;
  params.timeControls = &m_sheet.controls();
  params.onTimeChanged = [this] { m_sheet.onTimeChanged(); };
  if (isYou) {
    params.title = AppLocalizations::of(lookup).remindersYouLabel();
    params.hideTimeDifference = true;
  }
  return new EntityCard(entity, std::move(params), m_sheet.settings());
}

void SetReminderForm::addCards(QVBoxLayout* column, const QWidget* lookup) {
  // For the user's own time there is no entity: m_entityCard stays null, and the gap between the
  // cards is left out with it.
  if (m_sheet.entity()) {
    m_entityCard = makeCard(*m_sheet.entity(), false, lookup);
    m_entityCard->setObjectName("EntityCard");
    column->addWidget(m_entityCard);
    column->addSpacing(kFormCardGap);
  }
  m_youCard = makeCard(m_sheet.user(), true, lookup);
  m_youCard->setObjectName("YouCard");
  column->addWidget(m_youCard);
}

// Starts from a copy of the card's present parameters, so the label, the shared store and the
// callback stay and only the entity changes. New parameters built from nothing would cut the card
// off from the sheet.
void SetReminderForm::setUser(const Entity& user) {
  EntityCardParams params = m_youCard->params();
  m_youCard->setParams(user, std::move(params));
}

QWidget* SetReminderForm::buildFields(const QString& title, const QString& note,
                                      const QWidget* lookup) {
  const AppTheme& theme = ThemeProvider::themeOf(lookup);
  const AppLocalizations& texts = AppLocalizations::of(lookup);
  auto* fields = new QWidget;
  fields->setObjectName("FormFields");
  auto* column = new QVBoxLayout(fields);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  addCards(column, lookup);

  ReminderNoticeLook rollover;
  rollover.fill = withOpacity(theme.badge, 0.16);
  rollover.foreground = theme.colors.onSurface;
  rollover.icon = QStringLiteral("warning_amber");
  rollover.iconColor = theme.badge;
  // Always built, and shown or hidden by refresh(), because sliding the moment can make the
  // reminder roll over to the next day and back.
  m_rollover = reminderNotice(theme, rollover, texts.remindersRolloverTitle(),
                              texts.remindersRolloverMessage());
  m_rollover->setObjectName("RolloverNotice");
  column->addSpacing(kFormSectionGap);
  column->addWidget(m_rollover);

  m_title = new QLineEdit(title);
  m_title->setObjectName("TitleField");
  // The line edit's own frame is off because reminderFieldBox() wraps the field.
  m_title->setFrame(false);
  m_title->setPlaceholderText(texts.remindersTitleFieldHint());
  addLabelledField(column, reminderFieldLabel(theme, texts.remindersCardTitleLabel()),
                   reminderFieldBox(theme, m_title));

  m_message = new ReminderMessageEdit;
  m_message->setObjectName("MessageField");
  m_message->setPlaceholderText(texts.remindersMessageFieldHint());
  m_message->setPlainText(note);
  addLabelledField(column, reminderFieldLabel(theme, texts.remindersMessageFieldLabel()),
                   reminderFieldBox(theme, m_message));
  // "Next" on the title goes on to the message.
  connect(m_title, &QLineEdit::returnPressed, m_message, [this] { m_message->setFocus(); });

  addLabelledField(column, reminderFieldLabel(theme, texts.remindersLeadTimeLabel()),
                   buildLeadTime(lookup));
  // Empty for now: the text depends on the fire time, which refresh() fills in.
  m_hint = reminderText(theme, {}, 13, 400, withOpacity(theme.colors.onSurface, 0.7));
  m_hint->setObjectName("FireTimeHint");
  column->addSpacing(kFormHintGap);
  column->addWidget(m_hint);

  column->addSpacing(kFormSectionGap);
  column->addWidget(buildSendToAll(lookup));
  return fields;
}

// The drop-down works with the names from toName() as its values, and the localized labels are
// only for display. Both callbacks therefore turn a name back into a lead time by searching
// kReminderLeadTimes.
QWidget* SetReminderForm::buildLeadTime(const QWidget* lookup) {
  const AppTheme& theme = ThemeProvider::themeOf(lookup);
  // Looks up the language and the settings on each call, so a menu opened later gets current
  // texts. The parameter hides the method of the same name, hence the explicit this.
  auto label = [this](ReminderLeadTime value) {
    SettingsBox settings(m_sheet.settings());
    return localizedLabel(value, this->lookup(), &settings);
  };
  auto* shown = new QWidget;
  auto* row = new QHBoxLayout(shown);
  row->setContentsMargins(0, 0, 0, 0);
  m_leadText = reminderText(theme, label(m_sheet.leadTime()), 15, 400, theme.colors.onSurface);
  m_leadText->setWordWrap(false);
  row->addWidget(m_leadText, 1);
  row->addWidget(new KitIcon(QStringLiteral("expand_more"), 20, theme.colors.onSurfaceVariant));

  CustomDropdownButton::Options options;
  for (ReminderLeadTime value : kReminderLeadTimes)
    options.items << QString::fromStdString(toName(value));
  options.value = QString::fromStdString(toName(m_sheet.leadTime()));
  // Runs after this method has returned, so it holds copies of the theme and of the label
  // function. A name that matches no lead time is shown as exact.
  options.itemBuilder = [theme, label](const QString& name) {
    ReminderLeadTime value = ReminderLeadTime::exact;
    for (ReminderLeadTime candidate : kReminderLeadTimes)
      if (QString::fromStdString(toName(candidate)) == name) value = candidate;
    auto* text = reminderText(theme, label(value), kFormLeadLabelSize, 400, theme.colors.onSurface);
    text->setWordWrap(false);
    return new CustomDropdownMenuItem(name, text, text->text());
  };
  // No pick, or an unknown name, counts as exact. The closed field is not changed here; its text
  // follows from the sheet's value in refresh().
  options.onChanged = [this](std::optional<QString> picked) {
    ReminderLeadTime value = ReminderLeadTime::exact;
    for (ReminderLeadTime candidate : kReminderLeadTimes)
      if (picked && QString::fromStdString(toName(candidate)) == *picked) value = candidate;
    m_sheet.setLeadTime(value);
  };
  options.inkDecoration.radii = {12, 12, 12, 12};
  options.inkDecoration.color = Qt::transparent;
  options.menuDecoration.color = theme.colors.surfaceContainer.isValid()
                                     ? theme.colors.surfaceContainer
                                     : theme.colors.surface;
  options.menuDecoration.border =
      Decoration::Border{.color = withOpacity(theme.colors.onSurface, 0.07), .width = 1};
  options.menuDecoration.radii = {12, 12, 12, 12};
  options.style = theme.bodyMedium;
  options.style.size = kFormLeadLabelSize;
  options.style.color = theme.colors.onSurface;
  options.selectedItemColor = withOpacity(theme.badge, 0.12);
  options.selectedItemTextColor = theme.badge;
  auto* box = reminderFieldBox(theme, shown);
  // The closed field becomes the button's child here. Its font has to be set after this, since the
  // button applies the menu's style, size 14, where the field uses 15.
  m_lead = new CustomDropdownButton(box, std::move(options));
  m_lead->setObjectName("LeadTimeDropdown");
  // The button gives its child the menu's text style; the closed field keeps the fields' own.
  AppTheme::TextStyle fieldStyle = theme.bodyMedium;
  fieldStyle.size = 15;
  m_leadText->setFont(fieldStyle.font(theme.fontFamily));
  return m_lead;
}

QString SetReminderForm::leadTimeText() const { return m_leadText->text(); }

QWidget* SetReminderForm::buildSendToAll(const QWidget* lookup) {
  const AppTheme& theme = ThemeProvider::themeOf(lookup);
  const AppLocalizations& texts = AppLocalizations::of(lookup);
  auto* box = new ReminderBox(withOpacity(theme.colors.onSurface, 0.05), 12);
  box->setObjectName("SendToAllBox");
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(kFormChoicePadding);
  row->setSpacing(kFormChoiceGap);
  // Gets its state before the signal is connected, so the starting value is not reported back to
  // the sheet. refresh() only enables or disables the box and never sets its state.
  m_sendToAll = new KitCheckBox(m_sheet.sendToAllDevices());
  m_sendToAll->setObjectName("SendToAllCheckBox");
  m_sendToAll->setFocusPolicy(Qt::StrongFocus);
  m_sendToAll->setOwnFocusRing(true);
  connect(m_sendToAll, &QAbstractButton::toggled, this,
          [this](bool on) { m_sheet.setSendToAllDevices(on); });
  // Aligned to the top, so the box stays beside the title when the description wraps onto more
  // lines.
  row->addWidget(m_sendToAll, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  lines->addWidget(
      reminderText(theme, texts.remindersSendToAllDevicesTitle(), 14, 500, theme.colors.onSurface));
  lines->addWidget(reminderText(theme, texts.remindersSendToAllDevicesDescription(), 12, 400,
                                withOpacity(theme.colors.onSurface, 0.6)));
  row->addLayout(lines, 1);
  return box;
}

// Creates the buttons with their labels only, enough for their size. The handlers depend on the
// sheet's state and come from refresh().
QWidget* SetReminderForm::buildButtons(const QWidget* lookup) {
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kFormButtonGap);
  SecondaryButton::Options cancel;
  cancel.label = AppLocalizations::of(lookup).commonCancelAction();
  cancel.fillWidth = true;
  m_cancel = new SecondaryButton(std::move(cancel));
  m_cancel->setObjectName("CancelButton");
  row->addWidget(m_cancel, kFormCancelShare);
  PrimaryButton::Options save;
  save.label = AppLocalizations::of(lookup).remindersSaveButton();
  save.fillWidth = true;
  m_save = new PrimaryButton(std::move(save));
  m_save->setObjectName("SaveButton");
  row->addWidget(m_save, kFormSaveShare);
  return buttons;
}

// The pointer turns null by itself when the calling view is destroyed; the form then looks things
// up from its own place in the widget tree.
const QWidget* SetReminderForm::lookup() const { return m_lookup ? m_lookup.data() : this; }

// Can be called any number of times: it reads everything from the sheet anew and keeps no state
// between calls. The fire time depends on the clock, so the outcome can differ even if the user
// changed nothing.
void SetReminderForm::refresh() {
  const AppLocalizations& texts = AppLocalizations::of(lookup());
  const bool saving = m_sheet.isSaving();
  m_rollover->setVisible(m_sheet.rolledToTomorrow());

  SettingsBox settings(m_sheet.settings());
  m_leadText->setText(localizedLabel(m_sheet.leadTime(), lookup(), &settings));
  // The options are replaced as a whole, so a copy of the present ones is changed; the items, the
  // builder and the callback would be lost otherwise.
  CustomDropdownButton::Options lead = m_lead->options();
  lead.value = QString::fromStdString(toName(m_sheet.leadTime()));
  m_lead->setOptions(std::move(lead));
  m_lead->setEnabled(!saving);

  // With a target at 10:00 and a lead of 15 minutes the notification fires at 9:45. At 9:50 that
  // has passed: the hint says so and "Save" gets no handler, although the target itself is still
  // ahead.
  const bool passed = m_sheet.firesInThePast();
  // With an exact lead time the notification fires at the target itself, so the hint would add
  // nothing.
  m_hint->setVisible(m_sheet.leadTime() != ReminderLeadTime::exact);
  // Given in the user's zone, even if the sheet shows the moment in the entity's.
  const QString fireTime =
      AppDateFormat::of(lookup(), settings).time(m_sheet.userZone()->at(m_sheet.fireAtMs()));
  m_hint->setText(passed ? texts.remindersFireTimePassed(fireTime)
                         : texts.remindersFiresAt(fireTime));
  m_sendToAll->setEnabled(!saving);

  // Built from nothing on each call, so leaving out onPressed removes the handler set earlier. The
  // label and the width have to be repeated for the same reason.
  SecondaryButton::Options cancel;
  cancel.label = texts.commonCancelAction();
  cancel.fillWidth = true;
  if (!saving) cancel.onPressed = [this] { ModalEntry::closeFrom(this, false); };
  m_cancel->setOptions(std::move(cancel));
  PrimaryButton::Options save;
  save.label = texts.remindersSaveButton();
  save.fillWidth = true;
  save.isLoading = saving;
  // Only a passed fire time with no save running takes the handler away. If the time passes during
  // a save, the button keeps it, and a second press does nothing because save() ignores calls
  // while one runs.
  if (!passed || saving) save.onPressed = [this] { return m_sheet.save(); };
  m_save->setOptions(std::move(save));
}

}  // namespace meridale

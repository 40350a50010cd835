/*
 * Draws one reminder as a card over a sky that matches its fire time, and offers edit and delete
 * while the reminder is upcoming. The constructor and setParams() store the parameters and call
 * rebuild(), which sets the sky, replaces the content and renews the accessible name. Mouse,
 * keyboard and screen reader input meet in edit() and popUpMenu(), which check the clock at the
 * moment of use. The clock shows the fire time in the local zone, while the target line uses the
 * reminder's own display zone.
 */
#include "app/pages/settings/reminders/reminder_card.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QVBoxLayout>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enumeration_labels.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/clock/clock_widget.h"
#include "app/ui/elements/focus_ring.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/entity/entity_avatar.h"
#include "app/ui/reminders/reminder_details_bottom_sheet.h"
#include "app/ui/sky/sky.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/menu_palette.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/zones/zone_database.h"

namespace meridale {

namespace {

// Shared by the box, the focus ring and the clip of the sky, whose outlines must coincide.
constexpr double kReminderCardRadius = 16;
constexpr int kReminderCardSide = 12;
constexpr int kReminderCardTop = 12;
constexpr int kReminderCardBottom = 14;
constexpr int kReminderAvatarSize = 32;
constexpr int kReminderAvatarGap = 10;
constexpr int kReminderBadgeGap = 4;
constexpr int kReminderDividerGap = 10;
constexpr int kReminderLineGap = 4;
// Both the fixed width of the labels and the limit that blockLabel() shrinks them to, so the
// values beside them line up.
constexpr int kReminderLabelColumn = 32;
constexpr int kReminderLabelGap = 8;

QLabel* reminderCardText(const AppTheme& theme, const QString& text, double size, int weight,
                         double opacity) {
  auto* label = new QLabel(text);
  // Names, titles and notes pass through here. With QLabel's automatic format, a title such as
  // "<b>Call</b>" would be rendered as markup instead of being shown as typed.
  label->setTextFormat(Qt::PlainText);
  AppTheme::TextStyle style = theme.bodyMedium;
  style.size = size;
  style.weight = weight;
  label->setFont(style.font(theme.fontFamily));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, withOpacity(theme.colors.onSurface, opacity));
  label->setPalette(palette);
  return label;
}

// The box over the sky: the surface container colour at 20 % inside a thin border.
class ReminderCardBox : public QWidget {
 public:
  ReminderCardBox() { setObjectName("ReminderCardBox"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = ThemeProvider::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A theme may leave surfaceContainer unset; the surface colour then stands in for it.
    const QColor fill = theme.colors.surfaceContainer.isValid() ? theme.colors.surfaceContainer
                                                                : theme.colors.surface;
    painter.setBrush(withOpacity(fill, 0.2));
    painter.setPen(QPen(withOpacity(theme.colors.onSurface, 0.07), 1));
    // The pen is 1 wide and centred on the path, so half a pixel of inset keeps the border inside
    // the widget. In a 100 x 60 box the path runs from 0.5 to 99.5 and from 0.5 to 59.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, kReminderCardRadius, kReminderCardRadius);
  }
};

// A location pin on a faint circle: the reminder's entity is no longer the user's.
class MissingEntityAvatar : public QWidget {
 public:
  MissingEntityAvatar() {
    setObjectName("MissingEntityAvatar");
    setFixedSize(kReminderAvatarSize, kReminderAvatarSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QColor onSurface = ThemeProvider::colorSchemeOf(this).onSurface;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(onSurface, 0.12));
    painter.drawEllipse(QRectF(rect()));
    // An inset of 7 on each side leaves the pin 32 - 14 = 18 pixels.
    MaterialIcon::paint(painter, "location_on", QRectF(rect()).adjusted(7, 7, -7, -7),
                        withOpacity(onSurface, 0.8));
  }
};

// The upper-cased label of a text block, shrunk to fit its narrow column.
QLabel* blockLabel(const AppTheme& theme, const QString& text) {
  QLabel* label = reminderCardText(theme, text.toUpper(), 14, 400, 0.7);
  QFont font = label->font();
  const int natural = QFontMetrics(font).horizontalAdvance(label->text());
  if (natural > kReminderLabelColumn) {
    // Scales the font by the ratio of column to text width, rounding down: at 14 pixels and a
    // width of 48 it becomes 14 * 32 / 48 = 9. The lower bound of 1 is there because Qt rejects a
    // pixel size of zero.
    font.setPixelSize(std::max(1, font.pixelSize() * kReminderLabelColumn / natural));
    label->setFont(font);
  }
  label->setFixedWidth(kReminderLabelColumn);
  return label;
}

// Draws the Delete item of the card's menu in the error colour.
class DestructiveItemStyle : public QProxyStyle {
 public:
  DestructiveItemStyle(QString destructive, QColor color)
      : m_destructive(std::move(destructive)), m_color(std::move(color)) {}

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // The item is recognised by its text, as a style option does not carry the action. QMenu
    // appends a tab and the shortcut to that text when it shows one, so giving the action a
    // shortcut would break the match.
    if (element == CE_MenuItem && item && item->text == m_destructive) {
      QStyleOptionMenuItem tinted(*item);
      // Styles differ in the palette role they draw menu text with, and the selected item often
      // uses HighlightedText, so each of these roles gets the colour.
      tinted.palette.setColor(QPalette::ButtonText, m_color);
      tinted.palette.setColor(QPalette::WindowText, m_color);
      tinted.palette.setColor(QPalette::Text, m_color);
      tinted.palette.setColor(QPalette::HighlightedText, m_color);
      QProxyStyle::drawControl(element, &tinted, painter, widget);
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

 private:
  QString m_destructive;
  QColor m_color;
};

// Readers see the card as one control named by what it shows; pressing it edits, its menu
// holds Edit and Delete.
class ReminderCardAccessible : public QAccessibleWidget {
 public:
  explicit ReminderCardAccessible(ReminderCard* card)
      : QAccessibleWidget(card, QAccessible::Button), m_card(card) {}
  QStringList actionNames() const override {
    // A reminder that is past offers no actions, in line with edit() and buildContextMenu(), which
    // refuse it too.
    if (!m_card->isUpcoming()) return {};
    return {pressAction(), showMenuAction()};
  }
  // Needs no check of its own: edit() and popUpMenu() test the time again, so a reminder that came
  // due after the actions were listed is left alone.
  void doAction(const QString& name) override {
    if (name == pressAction()) m_card->edit();
    if (name == showMenuAction()) m_card->popUpMenu(m_card->keyboardMenuPoint());
  }

 private:
  ReminderCard* m_card;
};

// Qt asks the factories for an object's class and then for its base classes. Null for other names
// lets Qt carry on with the next factory or its own interfaces.
QAccessibleInterface* reminderCardAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(ReminderCard::staticMetaObject.className()) &&
      object->isWidgetType())
    return new ReminderCardAccessible(static_cast<ReminderCard*>(object));
  return nullptr;
}

}  // namespace

ReminderCard::ReminderCard(Params params, Box& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
  // The static initializer installs the factory once, when the first card is made.
  static const bool accessibleRegistered = [] {
    QAccessible::installFactory(reminderCardAccessible);
    return true;
  }();
  (void)accessibleRegistered;
  setObjectName("ReminderCard");
  // A Tab stop: Enter edits, the menu key and Shift+F10 open the menu, Delete deletes.
  setFocusPolicy(Qt::TabFocus);
  FocusRing::setRadius(this, kReminderCardRadius);
  setMinimumHeight(kMinHeight);
  // Must be set before rebuild(), which reads the parameters throughout.
  m_params.emplace(std::move(params));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* holder = new QWidget;
  // rebuild() adds the content to the layout of the sky's child, so the holder needs its layout
  // before then.
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  m_sky = new Sky(holder, {}, this);
  layout->addWidget(m_sky);
  rebuild();
}

ReminderCard::~ReminderCard() = default;

// Replaces all parameters at once, callbacks included, and builds the content anew. Widgets of the
// earlier content are deleted during the call, so it must not be made from one of their event
// handlers.
void ReminderCard::setParams(Params params) {
  m_params.emplace(std::move(params));
  rebuild();
}

// Milliseconds since the epoch. A clock given in the parameters takes precedence over the system
// clock.
std::int64_t ReminderCard::now() const {
  return m_params->nowMs ? m_params->nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QString ReminderCard::zoneLabel(const std::string& displayTimeZone) {
  return ReminderDetailsBottomSheet::zoneLabel(displayTimeZone);
}

// Takes the first name that fits: the "you" label without an entity id, then the entity's display
// name, then the name of its location. An empty string counts as missing, and an id whose entity
// is absent ends at the unknown label.
QString ReminderCard::nameText() const {
  const Reminder& reminder = m_params->reminder;
  const AppLocalizations& texts = AppLocalizations::of(this);
  if (!reminder.entityId) return texts.remindersYouLabel();
  if (const std::optional<Entity>& entity = m_params->entity) {
    const std::optional<std::string> name = entity->displayName();
    if (name && !name->empty()) return QString::fromStdString(*name);
    const std::string title = entity->userLocation() ? entity->userLocation()->name() : "";
    if (!title.empty()) return QString::fromStdString(title);
  }
  return texts.remindersUnknownEntity();
}

// Date and time are those of the reminder's display zone, not of the local one. The zone is named
// only if the entity has a non-empty display name.
QString ReminderCard::targetText() const {
  const Reminder& reminder = m_params->reminder;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const SettingsBox settings(m_settings);
  const AppDateFormat format = AppDateFormat::of(this, settings);
  const ZonedTime at = reminder.displayLocation()->at(reminder.targetAtMs);
  const QString time = format.time(at);
  const QString date = format.weekdayMonthDay(at);
  const std::optional<Entity>& entity = m_params->entity;
  const std::optional<std::string> name = entity ? entity->displayName() : std::nullopt;
  QString line = name && !name->empty() ? texts.remindersTargetTimeWithZone(
                                              date, time, zoneLabel(reminder.displayTimeZone))
                                        : texts.remindersTargetTime(date, time);
  // A missing lead time and one of 0 minutes add nothing; from 1 minute on, its label follows
  // after a dot.
  if (reminder.leadMinutes && *reminder.leadMinutes >= 1) {
    line += QStringLiteral(" · ") +
            localizedLabel(leadTimeFromMinutes(reminder.leadMinutes), this, &settings);
  }
  return line;
}

void ReminderCard::rebuild() {
  const Reminder& reminder = m_params->reminder;
  const ZonePtr local = m_params->localZone ? m_params->localZone : ZoneDatabase::utc();
  const ZonedTime fire = local->at(reminder.fireAtMs);
  SkyParams sky;
  // The sky gets local wall time through the zone's offset at the moment of firing, so daylight
  // saving of that date is respected. With an offset of 7200 seconds, 12:00 UTC gives a 14:00 sky.
  sky.time = QDateTime::fromMSecsSinceEpoch(reminder.fireAtMs, Qt::OffsetFromUTC,
                                            int(fire.period.offset.count()));
  sky.opacity = 1.0;
  sky.opacityDuration = std::chrono::milliseconds(300);
  sky.opacityCurve = Curves::easeInOut();
  m_sky->setParams(std::move(sky));
  // Deleted at once, so the layout does not hold two contents. The context menu is a child of the
  // card, not of the content, so it survives a rebuild.
  delete m_content;
  m_content = buildContent();
  m_sky->child()->layout()->addWidget(m_content);
  // Screen readers get the card as one control, so its name joins who, when and the title with
  // commas.
  setAccessibleName(
      QStringList{nameText(), targetText(), QString::fromStdString(reminder.title)}.join(
          QStringLiteral(", ")));
}

// Worked out on each call, since a card can stay on screen past its fire time.
bool ReminderCard::isUpcoming() const { return m_params->reminder.isUpcoming(now()); }

void ReminderCard::edit() {
  if (isUpcoming() && m_params->onEdit) m_params->onEdit();
}

// Keyboard and screen reader requests have no pointer position, so the menu opens near the leading
// edge at half height. On a 300 x 100 card that is (12, 50), or (288, 50) from right to left.
QPoint ReminderCard::keyboardMenuPoint() const {
  const int x = isRightToLeft() ? width() - kReminderCardSide : kReminderCardSide;
  return mapToGlobal(QPoint(x, height() / 2));
}

// Returns false if the reminder is past, which lets callers pass the event on. popup() returns at
// once, so the menu has to delete itself when it closes.
bool ReminderCard::popUpMenu(QPoint globalPos) {
  QMenu* menu = buildContextMenu();
  if (!menu) return false;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
  return true;
}

QWidget* ReminderCard::buildContent() {
  auto* box = new ReminderCardBox;
  auto* column = new QVBoxLayout(box);
  // No side margins here: the divider runs the full width, while the header and the text block
  // bring their own.
  column->setContentsMargins(0, kReminderCardTop, 0, kReminderCardBottom);
  column->setSpacing(0);
  column->addWidget(buildHeaderRow());
  column->addSpacing(kReminderDividerGap);
  auto* divider = new QFrame;
  divider->setObjectName("ReminderDivider");
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette palette = divider->palette();
  palette.setColor(QPalette::Window,
                   withOpacity(ThemeProvider::themeOf(this).colors.onSurface, 0.12));
  divider->setPalette(palette);
  column->addWidget(divider);
  column->addSpacing(kReminderDividerGap);
  column->addWidget(buildTextBlock());
  // Takes up the spare height when the card is taller than its content, as the minimum height can
  // make it.
  column->addStretch();
  return box;
}

// No entity id means the user's own reminder. An id without an entity gets the pin, the same case
// in which nameText() gives the unknown label.
QWidget* ReminderCard::buildAvatar() const {
  const Reminder& reminder = m_params->reminder;
  if (!reminder.entityId) return new EntityAvatar(m_params->user, kReminderAvatarSize / 2.0);
  if (m_params->entity) return new EntityAvatar(*m_params->entity, kReminderAvatarSize / 2.0);
  return new MissingEntityAvatar;
}

QWidget* ReminderCard::buildHeaderRow() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  const Reminder& reminder = m_params->reminder;
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(kReminderCardSide, 0, kReminderCardSide, 0);
  layout->setSpacing(0);
  m_avatar = buildAvatar();
  // MissingEntityAvatar names itself, and that name is kept so the two kinds can be told apart.
  m_avatar->setObjectName(m_avatar->objectName().isEmpty() ? "ReminderAvatar"
                                                           : m_avatar->objectName());
  layout->addWidget(m_avatar, 0, Qt::AlignTop);
  layout->addSpacing(kReminderAvatarGap);

  auto* lines = new QVBoxLayout;
  lines->setSpacing(0);
  m_name = reminderCardText(theme, nameText(), 14, 600, 1.0);
  m_name->setObjectName("ReminderName");
  lines->addWidget(m_name);
  m_target = reminderCardText(theme, targetText(), 12, 400, 0.75);
  m_target->setObjectName("ReminderTarget");
  m_target->setWordWrap(true);
  lines->addWidget(m_target);
  lines->addSpacing(kReminderBadgeGap);

  // Where the reminder is delivered.
  auto* badge = new QWidget;
  badge->setObjectName("DeliveryBadge");
  auto* badgeRow = new QHBoxLayout(badge);
  badgeRow->setContentsMargins(0, 0, 0, 0);
  badgeRow->setSpacing(5);
  const QColor badgeColor = withOpacity(theme.colors.onSurface, 0.8);
  badgeRow->addWidget(
      new KitIcon(reminder.cloudEnabled ? QStringLiteral("devices") : QStringLiteral("smartphone"),
                  13, badgeColor));
  auto* badgeText = reminderCardText(
      theme,
      reminder.cloudEnabled ? texts.servicesUiAllDevices() : texts.remindersDeliveryLocalBadge(),
      11, 400, 0.8);
  badgeText->setObjectName("DeliveryBadgeText");
  badgeRow->addWidget(badgeText);
  badgeRow->addStretch();
  badge->setToolTip(reminder.cloudEnabled ? texts.servicesUiAllDevices()
                                          : texts.servicesUiThisDeviceOnly());
  lines->addWidget(badge);
  // The lines take the spare width and the clock column keeps its natural one, so a long target
  // line wraps instead of pushing the clock out.
  layout->addLayout(lines, 1);

  auto* end = new QVBoxLayout;
  end->setSpacing(0);
  auto* scheduled = reminderCardText(theme, texts.remindersScheduledForLabel(), 10, 400, 0.7);
  scheduled->setAlignment(Qt::AlignRight);
  end->addWidget(scheduled, 0, Qt::AlignRight);
  ClockParams clock;
  clock.alignment = ClockAlignment::end;
  // The same zone and fallback to UTC as in rebuild(), so the clock and the sky agree.
  const ZonePtr local = m_params->localZone ? m_params->localZone : ZoneDatabase::utc();
  clock.time = local->at(reminder.fireAtMs);
  clock.timeStyle = theme.bodyMedium;
  clock.timeStyle.size = 24;
  clock.timeStyle.weight = 500;
  clock.timeStyle.color = theme.colors.onSurface;
  clock.suffixFontSize = 11;
  m_clock = new ClockWidget(m_settings, std::move(clock));
  m_clock->setObjectName("ScheduledClock");
  end->addWidget(m_clock, 0, Qt::AlignRight);
  end->addStretch();
  layout->addLayout(end);
  return row;
}

QWidget* ReminderCard::buildTextBlock() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  const Reminder& reminder = m_params->reminder;
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(kReminderCardSide, 0, kReminderCardSide, 0);
  column->setSpacing(kReminderLineGap);
  // Adds one row with a narrow label and a wrapping value. It captures by reference, so it must
  // not be kept beyond this function.
  auto addLine = [&](const QString& label, const QString& text, int weight, const char* name) {
    auto* row = new QHBoxLayout;
    row->setSpacing(kReminderLabelGap);
    row->addWidget(blockLabel(theme, label), 0, Qt::AlignTop);
    QLabel* value = reminderCardText(theme, text, 14, weight, 1.0);
    value->setObjectName(name);
    value->setWordWrap(true);
    row->addWidget(value, 1);
    column->addLayout(row);
  };
  addLine(texts.remindersCardTitleLabel(), QString::fromStdString(reminder.title), 600,
          "ReminderTitle");
  // A note that is missing or empty gets no row, and so no label without a value.
  if (reminder.note && !reminder.note->empty())
    addLine(texts.remindersCardBodyLabel(), QString::fromStdString(*reminder.note), 400,
            "ReminderBody");
  return block;
}

QMenu* ReminderCard::buildContextMenu() {
  // Checked now: the fire time may have passed since the list was drawn.
  if (!m_params->reminder.isUpcoming(now())) return nullptr;
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* menu = new QMenu(this);
  menu->setObjectName("ReminderCardMenu");
  applyMenuPalette(menu, ThemeProvider::colorSchemeOf(this));
  // The callbacks are looked up when an item is chosen, so parameters set while the menu is open
  // apply.
  menu->addAction(texts.entityEditTitle(), this, [this] {
    if (m_params->onEdit) m_params->onEdit();
  });
  QAction* remove = menu->addAction(texts.commonDeleteAction(), this, [this] {
    if (m_params->onDelete) m_params->onDelete();
  });
  remove->setObjectName("DeleteAction");
  remove->setProperty("destructive", true);
  auto* style = new DestructiveItemStyle(remove->text(), ThemeProvider::colorSchemeOf(this).error);
  // QWidget::setStyle() does not take ownership; as a child of the menu, the style is deleted
  // along with it.
  style->setParent(menu);
  menu->setStyle(style);
  return menu;
}

void ReminderCard::contextMenuEvent(QContextMenuEvent* event) {
  const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
  // Without a menu the event is ignored, so Qt offers it to the parent widget.
  if (!popUpMenu(keyboard ? keyboardMenuPoint() : event->globalPos())) return event->ignore();
  event->accept();
}

void ReminderCard::keyPressEvent(QKeyEvent* event) {
  const bool menuKey = event->key() == Qt::Key_Menu ||
                       (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
  if (menuKey && popUpMenu(keyboardMenuPoint())) return event->accept();
  // Enter on the number pad arrives with KeypadModifier, so that modifier counts as plain.
  // Combinations such as Ctrl+Delete fall through to the base class.
  const bool plain =
      event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  // For a past reminder the keys go to the base class, which leaves them to the parent.
  if (plain && isUpcoming()) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      edit();
      return event->accept();
    }
    if (event->key() == Qt::Key_Delete) {
      if (m_params->onDelete) m_params->onDelete();
      return event->accept();
    }
  }
  QWidget::keyPressEvent(event);
}

void ReminderCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), kReminderCardRadius, kReminderCardRadius);
  // The clip is a fixed path, so it has to be made again for each size; otherwise the sky's
  // corners would not follow the card.
  m_sky->setClipPath(outline);
}

}  // namespace meridale

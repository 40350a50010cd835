/*
 * Builds the view that follows a save, once, in the constructor: the sheet's flags and the fire
 * time are read there and at no later point, so the sheet has to set them before it creates this
 * view. Each optional part is added together with the gap above it, so leaving one out leaves no
 * hole in the column. The buttons hand control back, "Done" by closing the modal entry with true
 * and the link through the sheet's viewAll().
 */
#include "app/ui/reminders/set_reminder_confirmation.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/reminders/set_reminder_bottom_sheet.h"
#include "app/ui/reminders/set_reminder_parts.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr QMargins kConfirmPadding(24, 28, 24, 20);
constexpr int kConfirmCheckSize = 80;
constexpr int kConfirmCheckGap = 16;
constexpr int kConfirmMessageGap = 8;
constexpr int kConfirmNoticeGap = 20;
constexpr int kConfirmDoneGap = 28;
constexpr int kConfirmLinkGap = 8;
constexpr double kConfirmLinkSize = 14;

}  // namespace

SetReminderConfirmation::SetReminderConfirmation(SetReminderBottomSheet& sheet,
                                                 const QWidget* lookup) {
  setObjectName("SetReminderConfirmation");
  const AppTheme& theme = ThemeProvider::themeOf(lookup);
  const AppLocalizations& texts = AppLocalizations::of(lookup);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kConfirmPadding);
  // Zero, because the layout would otherwise add its own spacing to the explicit gaps below. The
  // widgets are made without a parent; the column hands them to this view.
  column->setSpacing(0);

  auto* check = new KitIcon(QStringLiteral("check_circle"), kConfirmCheckSize, theme.badge);
  check->setObjectName("CheckMark");
  column->addWidget(check, 0, Qt::AlignHCenter);
  column->addSpacing(kConfirmCheckGap);

  m_title = reminderText(
      theme, sheet.isEditing() ? texts.remindersUpdatedTitle() : texts.remindersCreatedTitle(),
      theme.titleLarge.size, 600, theme.colors.onSurface);
  m_title->setObjectName("ConfirmationTitle");
  m_title->setAlignment(Qt::AlignHCenter);
  column->addWidget(m_title);
  column->addSpacing(kConfirmMessageGap);

  // The fire time in the user's zone, as when the view is drawn.
  const QString fireTime = AppDateFormat::of(lookup, SettingsBox(sheet.settings()))
                               .time(sheet.userZone()->at(sheet.fireAtMs()));
  // The fire time goes into the text only if this device scheduled the notification; the other
  // text takes no time.
  m_message = reminderText(theme,
                           sheet.scheduledHere() ? texts.remindersCreatedMessage(fireTime)
                                                 : texts.remindersNotScheduledHere(),
                           14, 400, withOpacity(theme.colors.onSurface, 0.7));
  m_message->setObjectName("ConfirmationMessage");
  m_message->setAlignment(Qt::AlignHCenter);
  column->addWidget(m_message);

  // Without the notice m_attention stays null and "Done" follows the message after 28 pixels; with
  // it there are 20 above the notice and 28 below.
  if (sheet.sentToAll()) {
    ReminderNoticeLook look;
    look.fill = theme.colors.tertiaryContainer;
    look.foreground = theme.colors.onTertiaryContainer;
    look.icon = QStringLiteral("info_outline");
    look.headingSize = 14;
    look.headingWeight = 500;
    look.textSize = 12;
    look.textWeight = 300;
    m_attention =
        reminderNotice(theme, look, texts.remindersAttentionTitle(), texts.remindersFanOutNotice());
    m_attention->setObjectName("AttentionNotice");
    column->addSpacing(kConfirmNoticeGap);
    column->addWidget(m_attention);
  }

  column->addSpacing(kConfirmDoneGap);
  PrimaryButton::Options done;
  done.label = texts.remindersDoneButton();
  done.fillWidth = true;
  done.onPressed = [this] { ModalEntry::closeFrom(this, true); };
  m_done = new PrimaryButton(std::move(done));
  m_done->setObjectName("DoneButton");
  column->addWidget(m_done);

  if (!sheet.isEditing()) {
    column->addSpacing(kConfirmLinkGap);
    LinkButton::Options link;
    link.label = texts.remindersViewAllButton();
    link.textStyle = ButtonTextStyle{.size = kConfirmLinkSize};
    // Holds a reference to the sheet, which therefore has to outlive this button.
    link.onPressed = [&sheet] { sheet.viewAll(); };
    m_viewAll = new LinkButton(std::move(link));
    m_viewAll->setObjectName("ViewAllButton");
    // Centred at its own width, unlike "Done", which fills the row.
    column->addWidget(m_viewAll, 0, Qt::AlignHCenter);
  }
}

}  // namespace meridale

/*
 * Turns a caught exception into a line of text in a coloured box and, when that text is the
 * generic one, into a dialog with the raw details. The exception itself is kept, and describe()
 * unpacks it anew each time words are needed, so the text can be worked out again after a language
 * change. message() picks the wording, and refresh() puts it on the label with its font, colour
 * and cursor. A click asks the same wording again to decide whether the details open.
 */
#include "app/ui/auth/vell_error_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/sign_in_view_labels.h"
#include "app/ui/auth/timed_refusal_text.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "platform/auth/auth_error.h"

namespace meridale {

namespace {

constexpr int kErrorBoxPaddingH = 8;
constexpr int kErrorBoxPaddingV = 4;
constexpr double kDetailsTextSize = 12;
constexpr int kDetailsPadding = 24;

// All fields keep their defaults for a null pointer or for something thrown that is not a
// std::exception, and message() then falls through to the generic text.
struct Described {
  std::optional<std::string> code;  // for an authentication error
  std::string what;
  qint64 retryAfterMs = 0;
  bool smsAutoresolution = false;
};

Described describe(const std::exception_ptr& error) {
  // std::rethrow_exception must not be given a null pointer, so an absent error ends here.
  if (!error) return {};
  try {
    // Throwing again is how the type inside an exception_ptr is found. SmsAutoresolutionError
    // derives from std::runtime_error, so its handler has to stand before the std::exception one
    // or the flag would not be set.
    std::rethrow_exception(error);
  } catch (const SmsAutoresolutionError& e) {
    return {.what = e.what(), .smsAutoresolution = true};
  } catch (const AuthError& e) {
    return {.code = e.code(), .what = e.what(), .retryAfterMs = e.retryAfterMs()};
  } catch (const std::exception& e) {
    return {.what = e.what()};
  } catch (...) {
    return {};
  }
}

}  // namespace

// Compares the code exactly, case included: "weak-password" is found, "Weak-Password" is not. The
// result stays English whatever the app language is.
std::optional<QString> localizedErrorText(const std::string& code) {
  static const std::pair<const char*, const char*> kMessages[] = {
      {"user-not-found", "Account doesn't exist"},
      {"email-already-in-use", "An account with this email already exists"},
      {"too-many-requests", "Access to this account has been temporarily disabled"},
      {"wrong-password", "The password is invalid or the user does not have a password"},
      {"INVALID_LOGIN_CREDENTIALS", "The password is invalid or the user does not have a password"},
      {"credential-already-in-use", "This provider is associated with a different user account."},
      {"invalid-verification-code", "The code you entered is invalid. Please try again."},
      {"weak-password", "Password should be at least 6 characters"},
  };
  for (const auto& [known, message] : kMessages)
    if (code == known) return QString::fromLatin1(message);
  return std::nullopt;
}

VellErrorText::VellErrorText(std::exception_ptr error, QWidget* parent)
    : QWidget(parent), m_error(std::move(error)), m_label(new QLabel(this)) {
  setObjectName("errorText");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(kErrorBoxPaddingH, kErrorBoxPaddingV, kErrorBoxPaddingH,
                             kErrorBoxPaddingV);
  layout->addWidget(m_label);
  m_label->setWordWrap(true);
  // An error's own message may hold characters that look like markup; plain text shows them as
  // they are.
  m_label->setTextFormat(Qt::PlainText);
  refresh();
}

// The first source with words wins: the SMS notice, then for an AuthError the timed text, the
// fixed table and its own message. A code outside the table with the message "Try later" therefore
// reads "Try later".
QString VellErrorText::message() const {
  const SignInViewLabels& labels = SignInViewLabels::of(this);
  const Described described = describe(m_error);
  if (described.smsAutoresolution) return labels.smsAutoresolutionFailedError();
  if (described.code) {
    // Without a localization scope around this widget the timed text is skipped and the table
    // decides.
    if (LocalizationScope::find(this))
      if (auto timed =
              timedRefusalText(*described.code, described.retryAfterMs, AppLocalizations::of(this),
                               AppNumberFormat::of(this, nullptr)))
        return *timed;
    if (auto mapped = localizedErrorText(*described.code)) return *mapped;
    if (!described.what.empty()) return QString::fromStdString(described.what);
  }
  // A plain std::exception ends here even when it has a message; that message appears in
  // detailsText() instead.
  return labels.unknownError();
}

// Compares the finished text, not the error's type, so whatever reads as the generic sentence
// counts as unknown.
bool VellErrorText::showsUnknownError() const {
  return message() == SignInViewLabels::of(this).unknownError();
}

QString VellErrorText::detailsText() const {
  const Described described = describe(m_error);
  QString text = QString::fromStdString(described.what);
  if (described.code) text = QString::fromStdString(*described.code) + ": " + text;
  // Stands in when there is neither code nor message. With both, code "a" and message "b" give "a:
  // b".
  return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

void VellErrorText::refresh() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  m_label->setText(message());
  AppTheme::TextStyle style = theme.bodyMedium;
  style.size = kTextSize;
  m_label->setFont(style.font(theme.fontFamily));
  QPalette palette = m_label->palette();
  palette.setColor(QPalette::WindowText, theme.colors.onError);
  m_label->setPalette(palette);
  setCursor(showsUnknownError() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void VellErrorText::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Texts and theme are looked up from this widget, so a new parent may bring other ones, just as
  // a new language does.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) refresh();
}

void VellErrorText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Shapes::roundedRect(QRectF(rect()), {kRadius, kRadius, kRadius, kRadius}),
                   ThemeProvider::colorSchemeOf(this).error);
}

void VellErrorText::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the box is ignored, so a press can be called off by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      showsUnknownError())
    openDetails();
}

void VellErrorText::openDetails() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* content = new QWidget;
  content->setObjectName("errorDetails");
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kDetailsPadding, kDetailsPadding, kDetailsPadding, kDetailsPadding);
  column->setSpacing(16);
  auto* title = new QLabel(texts.authErrorDetails());
  title->setObjectName("title");
  title->setFont(theme.titleLarge.font(theme.fontFamily));
  auto* details = new QLabel(detailsText());
  details->setObjectName("details");
  details->setWordWrap(true);
  details->setTextFormat(Qt::PlainText);
  // Lets the user select and copy the error text.
  details->setTextInteractionFlags(Qt::TextSelectableByMouse);
  AppTheme::TextStyle small = theme.bodyMedium;
  small.size = kDetailsTextSize;
  details->setFont(small.font(theme.fontFamily));
  for (QLabel* label : {title, details}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme.colors.onSurface);
    label->setPalette(palette);
  }
  column->addWidget(title);
  column->addWidget(details);
  auto* row = new QHBoxLayout;
  row->addStretch();
  // The button's callback may run when the content is already gone; the guarded pointer turns that
  // call into nothing.
  QPointer<QWidget> owner = content;
  auto* dismiss = new VellTextButton(new QLabel(texts.entityUiDismiss()), {.onPressed = [owner] {
                                       if (owner) ModalEntry::closeFrom(owner, {});
                                     }});
  dismiss->setObjectName("dismiss");
  row->addWidget(dismiss);
  column->addLayout(row);

  ModalEntry::Options options;
  options.panel.shape = Decoration::Shape::roundedSuperellipse;
  options.panel.radii = {kRadius, kRadius, kRadius, kRadius};
  options.panel.color = theme.colors.surfaceContainerHigh;
  // The dialog's task is not awaited, so the click handler doesn't wait for the dialog to close.
  startDetached(ModalDialog::show(this, content, std::move(options)));
}

}  // namespace meridale

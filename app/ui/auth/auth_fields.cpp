/*
 * Builds the text fields of the sign-in forms on one shared base that lays out label, edit and
 * error strip; the e-mail, password and name fields differ mainly in the options they pass to it.
 * Validation runs from AuthForm to a field's validate(), which stores the outcome in the edit's
 * "invalid" property and has applyStyle() turn it into border colours. Events of the inner edit
 * come back to the field through an event filter. The password field also puts an eye button
 * inside the edit and must keep its place, the echo mode and the text margins in step.
 */
#include "app/ui/auth/auth_fields.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/sign_in_view_labels.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/formatted_input/deny_input_formatter.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr int kLabelGap = 4;
constexpr int kSuffixInset = 4;
constexpr double kLabelSize = 12;
constexpr double kFieldTextSize = 16;
constexpr int kErrorPadding = 4;

}  // namespace

// m_options is the first member declared, so the label and the formatters are read from it after
// the move, not from the emptied argument.
AuthTextField::AuthTextField(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_label(new QLabel(m_options.label, this)),
      m_edit(new FormattedLineEdit(m_options.formatters, this)),
      m_error(new QLabel(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kLabelGap);
  column->addWidget(m_label);
  column->addWidget(m_edit);
  column->addWidget(m_error);
  m_label->setObjectName("label");
  m_error->setObjectName("error");
  m_error->setWordWrap(true);
  // While hidden, the error label takes no room in the column; validate() shows it when there is a
  // message.
  m_error->hide();
  m_edit->setInputMethodHints(m_options.inputHints | Qt::ImhNoPredictiveText);
  m_edit->setAccessibleName(m_options.label);
  m_edit->installEventFilter(this);
  // Focus given to the field as a whole lands in the edit.
  setFocusProxy(m_edit);
  applyStyle();
}

QString AuthTextField::text() const { return m_edit->text(); }

// A field without a validator passes. The "invalid" property must be set before applyStyle(),
// which reads it back to choose the border; a later passing run clears the text, the strip and the
// error border again.
bool AuthTextField::validate() {
  const auto message = m_options.validator ? m_options.validator(m_edit->text()) : std::nullopt;
  m_error->setText(message.value_or(QString()));
  m_error->setVisible(message.has_value());
  m_edit->setProperty("invalid", message.has_value());
  applyStyle();
  return !message;
}

QString AuthTextField::errorText() const {
  return m_error->isVisible() ? m_error->text() : QString();
}

void AuthTextField::setReadOnly(bool readOnly) { m_edit->setReadOnly(readOnly); }

bool AuthTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_edit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Both the main and the keypad key submit. Returning true ends the event here, so the edit
    // does not handle the same press a second time.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      emit submitted(m_edit->text());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AuthTextField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The theme is looked up from this widget, so a new parent can bring another one. applyStyle()
  // sets the style sheet on the edit and not on this widget, so it does not trigger this branch
  // again.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange) applyStyle();
}

void AuthTextField::applyStyle() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const auto& field = theme.textField;
  // The property reads as false until validate() has set it, so a new field gets the normal
  // borders.
  const bool invalid = m_edit->property("invalid").toBool();
  const QColor border = invalid ? theme.colors.error : field.enabledBorder;
  const QColor focused = invalid ? theme.colors.error : field.focusedBorder;
  const int right = int(field.paddingH) + (m_edit->textMargins().right() > 0 ? 0 : 0);
  // Each arg() call fills the lowest place markers left, so the order of the calls must follow %1
  // to %9. The focus border is one pixel thicker and its padding one pixel smaller, which keeps
  // the text still: with paddingV 12 it is 1 + 8 unfocused and 2 + 7 focused, 9 either way.
  m_edit->setStyleSheet(
      QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: %3px;"
                     " padding: %4px %5px; color: %6; }"
                     "QLineEdit:focus { border: 2px solid %7; padding: %8px %9px; }")
          .arg(field.fill.name(QColor::HexArgb), border.name(QColor::HexArgb))
          .arg(field.radius)
          .arg(field.paddingV - 4)
          .arg(right)
          .arg(theme.colors.onSurface.name(QColor::HexArgb), focused.name(QColor::HexArgb))
          .arg(field.paddingV - 5)
          .arg(right - 1));
  AppTheme::TextStyle text = theme.bodyMedium;
  text.size = kFieldTextSize;
  m_edit->setFont(text.font(theme.fontFamily));

  AppTheme::TextStyle label = theme.bodySmall;
  label.size = kLabelSize;
  m_label->setFont(label.font(theme.fontFamily));
  // The label lies on the sky, not on a surface: only the full ink reads on every sky. The
  // border and the error strip carry an error.
  QPalette labelPalette = m_label->palette();
  labelPalette.setColor(QPalette::WindowText, theme.colors.onSurface);
  m_label->setPalette(labelPalette);

  // On its own error-container strip: the fields lie on skies of any colour, where the bare
  // error colour can fall below a readable contrast.
  m_error->setFont(label.font(theme.fontFamily));
  m_error->setAutoFillBackground(true);
  m_error->setMargin(kErrorPadding);
  QPalette errorPalette = m_error->palette();
  errorPalette.setColor(QPalette::Window, theme.colors.errorContainer);
  errorPalette.setColor(QPalette::WindowText, theme.colors.onErrorContainer);
  m_error->setPalette(errorPalette);
}

EmailInput::EmailInput(QWidget* parent)
    : AuthTextField(
          [&] {
            // The labels come from the parent because this lambda runs before the base class is
            // constructed, when the field itself cannot be used yet.
            const SignInViewLabels& labels = SignInViewLabels::of(parent);
            return Options{
                .label = labels.emailInputLabel(),
                // Surrounding spaces (autofill, pasted text) are trimmed before sending.
                .validator =
                    [check = Validator::validateAll(
                         {std::make_shared<NotEmpty>(labels.emailIsRequiredErrorText()),
                          std::make_shared<EmailAddressValidator>(
                              labels.isNotAValidEmailErrorText())})](
                        const std::optional<QString>& value) {
                      return check(value ? std::optional<QString>(value->trimmed()) : value);
                    },
                .autofillHints = {"email"},
                .formatters = {std::make_shared<DenyInputFormatter>(
                    QRegularExpression(QString::fromLatin1(kFilterPattern)))},
                .inputHints = Qt::ImhEmailCharactersOnly,
            };
          }(),
          parent) {
  setObjectName("email");
}

VellPasswordInput::VellPasswordInput(Options options, QWidget* parent)
    : AuthTextField(
          [&] {
            ValidateFn validator = options.validator;
            // A caller's validator replaces the required check instead of adding to it, so one
            // that must also refuse an empty password has to include NotEmpty itself.
            if (!validator)
              validator = Validator::validateAll({std::make_shared<NotEmpty>(
                  SignInViewLabels::of(parent).passwordIsRequiredErrorText())});
            return AuthTextField::Options{.label = options.label,
                                          .validator = std::move(validator),
                                          .autofillHints = options.autofillHints,
                                          .inputHints = Qt::ImhHiddenText | Qt::ImhSensitiveData};
          }(),
          parent) {
  edit()->setEchoMode(QLineEdit::Password);
  m_suffix = buildSuffixIcon();
  edit()->installEventFilter(this);
}

// The validator is given the first field's edit, not a copy of its text, so the comparison is not
// tied to what the password was when this field was created.
VellPasswordInput* newConfirmPasswordInput(const VellPasswordInput& password, QWidget* parent) {
  const SignInViewLabels& labels = SignInViewLabels::of(parent);
  auto* confirm = new VellPasswordInput(
      {.label = labels.confirmPasswordInputLabel(),
       .validator = Validator::validateAll(
           {std::make_shared<NotEmpty>(labels.confirmPasswordIsRequiredErrorText()),
            std::make_shared<ConfirmPasswordValidator>(
                labels.confirmPasswordDoesNotMatchErrorText(), password.edit())}),
       .autofillHints = {"newPassword"}},
      parent);
  confirm->setObjectName("confirmPassword");
  return confirm;
}

VellIconButton* VellPasswordInput::buildSuffixIcon() {
  auto* button = new VellIconButton({}, edit());
  button->setObjectName("obscureToggle");
  // The eye is a control like any other: Tab reaches it after its field.
  m_suffix = button;
  // setObscured() writes to m_suffix, so the member has to be set by now; the constructor's own
  // assignment comes too late for it.
  setObscured(m_obscured);
  return button;
}

// Echo mode, icon and tooltip change together. Icon and tooltip name what a press will do: an
// obscured field offers to show the password. The options are rebuilt on each toggle, and the
// button is placed again afterwards in case its size hint changed.
void VellPasswordInput::setObscured(bool obscured) {
  m_obscured = obscured;
  edit()->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
  const AppLocalizations& texts = AppLocalizations::of(this);
  QPointer<VellPasswordInput> self = this;
  m_suffix->setOptions({
      .icon = obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
      .onPressed =
          [self] {
            // Reads m_obscured at the time of the press, so the callback flips the current state.
            if (self) self->setObscured(!self->m_obscured);
          },
      .iconColor = ThemeProvider::themeOf(this).colors.onSurface,
      .insets = QMargins(6, 6, 6, 6),
      .tooltip = obscured ? texts.authShowPassword() : texts.authHidePassword(),
  });
  placeSuffix();
}

void VellPasswordInput::placeSuffix() {
  // The base constructor has already installed the event filter, so an event of the edit may
  // arrive before the button exists.
  if (!m_suffix) return;
  const QSize size = m_suffix->sizeHint();
  // The eye sits at the field's end: text margins and child positions are not mirrored for us.
  const bool rtl = edit()->isRightToLeft();
  // With a 36 by 36 button in a 300 by 48 field, room is 40: the button goes to x 260, y 6, and
  // the right text margin becomes 40, so text stops before the eye. Right to left, x is 4 and the
  // left margin is 40.
  const int room = size.width() + kSuffixInset;
  m_suffix->setGeometry(rtl ? kSuffixInset : edit()->width() - room,
                        (edit()->height() - size.height()) / 2, size.width(), size.height());
  edit()->setTextMargins(rtl ? room : 0, 0, rtl ? 0 : room, 0);
}

// Follows the edit's size and direction, since no layout manages the button. The event still goes
// on to the base, which handles Enter.
bool VellPasswordInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
    placeSuffix();
  return AuthTextField::eventFilter(watched, event);
}

// Passes no validator, so validate() accepts any text, an empty one included.
NameInput::NameInput(QString label, QWidget* parent)
    : AuthTextField({.label = std::move(label),
                     .autofillHints = {"name", "username", "nickname", "newUsername"}},
                    parent) {
  setObjectName("name");
}

bool AuthForm::validate() {
  bool valid = true;
  // Does not stop at the first failure, so each invalid field shows its message in one pass.
  // Fields deleted since add() have become null and are skipped; a form without fields is valid.
  for (const auto& field : m_fields)
    if (field && !field->validate()) valid = false;
  return valid;
}

}  // namespace meridale

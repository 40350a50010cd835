/*
 * Shows the user's name in a text field and saves edits to the user's entity. The store holds the
 * true name: a reaction copies its changes into the field, and editing() compares the field's text
 * with it instead of keeping a separate flag. Typing and store changes both lead to refresh(),
 * which sets the button's icon, handler, enabled state and fade. The button or a submit runs
 * _finishEditing(), which writes through the store. Without a store the field starts empty.
 */
#include "app/ui/auth/vell_user_display_name.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/app_manager/shared_value.h"
#include "app/ui/auth/auth_fields.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/settings_tiles/vell_icon_loading_button.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/errors.h"
#include "packages/tamsel/text_helpers.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/animation_controller.h"
#include "packages/tamsel_ui/observable.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

namespace {
constexpr int kNameLabelGap = 8;
// Used twice: as the button's distance from the field's right edge and as the gap between the text
// and the button.
constexpr int kSaveInset = 4;
}  // namespace

VellUserDisplayName::VellUserDisplayName(AppManager* appManager, QWidget* parent)
    : QWidget(parent), m_appManager(appManager) {
  setObjectName("userDisplayName");
  const AppLocalizations& texts = AppLocalizations::of(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  m_field = new AuthTextField(
      {.label = texts.authNameLabel(), .autofillHints = {"name", "username", "nickname"}});
  m_field->layout()->setSpacing(kNameLabelGap);
  m_field->edit()->setPlaceholderText(texts.authNameHint());
  // Filled in before textChanged is connected, because refresh() needs the button and the
  // animation, which do not exist yet.
  showName(displayName().value_or(QString()));
  column->addWidget(m_field);

  // The button is a child of the line edit, so it lies inside the field and no layout places it;
  // placeSaveControl() does.
  m_save = new VellIconLoadingButton({}, m_field->edit());
  m_save->setObjectName("saveName");
  // Pressing the button must not take the keyboard focus away from the field.
  m_save->setFocusPolicy(Qt::NoFocus);
  // The button's own press and loading looks live in the same effect.
  const auto fadeSave = [this](double t) {
    if (TransformEffect* effect = TransformEffect::of(m_save)) {
      // Starts from the current values and changes only the fade, so a press or loading look in
      // progress is kept.
      TransformEffect::Values values = effect->values();
      values.fade = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
      effect->setValues(values);
    }
  };
  fadeSave(0.0);
  m_fade = std::make_unique<AnimationController>(AnimationClock::of(parent), kFadeMs);
  connect(m_fade.get(), &AnimationController::valueChanged, this, fadeSave);
  m_field->edit()->installEventFilter(this);
  connect(m_field->edit(), &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(m_field, &AuthTextField::submitted, this, [this] { startDetached(_finishEditing()); });
  // Follows the creation of m_save and m_fade, since the reaction's effect and refresh() use both.
  followUser();
  refresh();
}

VellUserDisplayName::~VellUserDisplayName() {
  // The reaction goes before the field it writes to.
  m_reaction.reset();
}

void VellUserDisplayName::followUser() {
  AppManager* store = m_appManager;
  if (!store) return;
  m_reaction = std::make_unique<Reaction<SharedValue<Entity>>>(
      [store] { return SharedValue<Entity>(store->user()); },
      [this](const SharedValue<Entity>& user) {
        const QString name =
            user && user->name() ? QString::fromStdString(*user->name()) : QString();
        // Replaces whatever is in the field, unsaved typing included. A user without a name gives
        // an empty field.
        showName(name);
        // Needed besides the textChanged connection: after "Ann" is saved the field already reads
        // "Ann", so setText() emits nothing, yet editing() has just become false.
        refresh();
      });
  // A sign-out destroys the store; its values must not be read after that.
  connect(store, &QObject::destroyed, this, [this] { m_reaction.reset(); });
}

void VellUserDisplayName::showName(const QString& name) {
  QLineEdit* edit = m_field->edit();
  edit->setText(name);
  // A long name reads from its start, not from the end where setText leaves the cursor.
  if (!edit->hasFocus()) edit->setCursorPosition(0);
}

std::optional<QString> VellUserDisplayName::displayName() const {
  const auto user = m_appManager ? m_appManager->user() : std::nullopt;
  if (!user || !user->name()) return std::nullopt;
  return QString::fromStdString(*user->name());
}

// A missing name counts as empty, so an empty field is then no edit. The comparison is exact: "Ann
// " differs from "Ann".
bool VellUserDisplayName::editing() const {
  return m_field->edit()->text() != displayName().value_or(QString());
}

QLineEdit* VellUserDisplayName::edit() const { return m_field->edit(); }

// Multiplies the button's own opacity by the fade, so 0.5 and 0.5 give 0.25. Without the effect
// nothing dims the button, hence 1.
double VellUserDisplayName::saveControlOpacity() const {
  const auto* effect = qobject_cast<const TransformEffect*>(m_save->graphicsEffect());
  return effect ? effect->values().opacity * effect->values().fade : 1.0;
}

void VellUserDisplayName::refresh() {
  const bool isEditing = editing();
  const QColor color = ThemeProvider::colorSchemeOf(this).primary;
  QPointer<VellUserDisplayName> self = this;
  m_save->setOptions({.icon =
                          [isEditing, color] {
                            return new KitIcon(isEditing ? "save" : "edit",
                                               VellIconLoadingButton::kIconSize, color);
                          },
                      .loading = m_loading,
                      .onPressed = isEditing ? std::function<void()>([self] {
                        if (self) startDetached(self->_finishEditing());
                      })
                                             : std::function<void()>(),
                      .color = color});
  m_save->setEnabled(isEditing);
  // refresh() runs on each key press; the fade starts only when the editing state flips, not with
  // every letter.
  if (isEditing != m_shownEditing) {
    m_shownEditing = isEditing;
    if (isEditing)
      m_fade->forward();
    else
      m_fade->reverse();
  }
  placeSaveControl();
}

void VellUserDisplayName::placeSaveControl() {
  QLineEdit* field = m_field->edit();
  const QSize size = m_save->sizeHint();
  // In a field 300 by 40 with a button 32 by 32, the button sits at x 264 and y 4. The right text
  // margin becomes 36, so long text ends before the button.
  m_save->setGeometry(field->width() - kSaveInset - size.width(),
                      (field->height() - size.height()) / 2, size.width(), size.height());
  field->setTextMargins(0, 0, size.width() + kSaveInset, 0);
}

bool VellUserDisplayName::eventFilter(QObject* watched, QEvent* event) {
  // The button has to follow the field's right edge. The event is passed on, so the field still
  // handles its own resize.
  if (watched == m_field->edit() && event->type() == QEvent::Resize) placeSaveControl();
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<> VellUserDisplayName::_finishEditing() {
  const QString text = m_field->edit()->text();
  const std::optional<QString> stored = displayName();
  if (stored && *stored == text) co_return;
  QPointer<VellUserDisplayName> self = this;
  QPointer<AppManager> store = m_appManager;
  m_loading = true;
  refresh();
  std::exception_ptr failure;
  try {
    const auto user = store ? store->user() : std::nullopt;
    if (!user) throw BadStateError("No user to name");
    // A blank text is sent as no name at all. Other text is stored as typed, outer spaces
    // included.
    std::optional<std::string> name;
    if (!isBlank(text)) name = text.toStdString();
    auto saving = store->updateUser(user->copyWith({.name = name, .forceName = true}));
    co_await std::move(saving);
  } catch (...) {
    // Kept so that the loading state is cleared first; the error then goes on to whoever runs the
    // task, and this widget shows no message itself.
    failure = std::current_exception();
  }
  if (self) {
    m_loading = false;
    refresh();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace meridale

/*
 * Slides controls into view while the nearest time controls store holds a custom moment, and takes
 * them away once it is cleared. CustomMomentControl handles the store lookup, the animation and
 * the body's visibility; its subclasses supply the body, a size hint and applyShown, which turns a
 * fraction from 0 (hidden) to 1 (shown) into geometry or fade. A reset press only clears the
 * store's moment, and the store's isCustomChanged signal then starts the way out. The store is
 * looked up at the first show, so the button callbacks test for it.
 */
#include "app/ui/time_controls/time_control_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "app/utils/feedback.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

namespace {

constexpr qint64 kDurationMs = 350;
constexpr int kRowHeight = 48;
// The panel sits this far below its slot's top, so its square bottom meets the page's edge.
constexpr int kPanelDrop = 18;
constexpr int kOverlayHiddenDrop = 56;
constexpr int kButtonHiddenDrop = 100;
constexpr int kPanelInset = 8;
constexpr double kPanelRadius = 16;
constexpr double kControlIconSize = 16;

VellTextButton* textButton(const QString& label, const QString& icon,
                           std::function<void()> onPressed) {
  VellTextButton::Options options;
  options.icon = icon;
  options.iconSize = kControlIconSize;
  options.onPressed = std::move(onPressed);
  return new VellTextButton(new QLabel(label), std::move(options));
}

// The overlay's background: rounded on top, square at the bottom.
class OverlayPanel : public QWidget {
 public:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    // The path is made 16 pixels taller than the widget and clipped to it, so the lower corners
    // fall outside. In a panel 48 high it runs to 64, and its lower curves begin only at 48.
    path.addRoundedRect(r.adjusted(0, 0, 0, kPanelRadius), kPanelRadius, kPanelRadius);
    painter.setClipRect(r);
    painter.fillPath(path, ThemeProvider::colorSchemeOf(this).surfaceContainerHigh);
  }
};

}  // namespace

// Takes over `body` as a child. Clicks pass through to the page until follow() finds a custom
// moment.
CustomMomentControl::CustomMomentControl(QWidget* body, QWidget* parent)
    : QWidget(parent), m_body(body) {
  m_body->setParent(this);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The lookups wait for the first show, because the ancestors that provide the store may not be in
// place during construction. m_shown also marks the set-up as done: a later show returns early and
// keeps the store found first.
void CustomMomentControl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_shown) return;
  m_store = AncestorLookup::nearest<TimeControlsStore>(this);
  m_shown = std::make_unique<AnimatedValue<double>>(
      AnimationClock::of(this), 0.0, [](double a, double b, double t) { return a + (b - a) * t; },
      kDurationMs, Curves::easeOutQuart());
  m_shown->onChanged([this](double fraction) {
    applyShown(fraction);
    showBodyFor(fraction);
  });
  // Placed as hidden before follow() runs, so that a moment that is already custom slides in from
  // there.
  applyShown(0.0);
  if (m_store) connect(m_store, &TimeControls::isCustomChanged, this, [this] { follow(); });
  follow();
}

void CustomMomentControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The geometry depends on the widget's size, so the current fraction is laid out again, even in
  // the middle of a slide.
  applyShown(shownFraction());
}

bool CustomMomentControl::isCustom() const { return m_store && m_store->isCustom(); }

void CustomMomentControl::follow() {
  const bool custom = isCustom();
  // Clicks stop as soon as the moment is cleared, while the body stays visible until its way out
  // has reached 0.
  setAttribute(Qt::WA_TransparentForMouseEvents, !custom);
  m_shown->animateTo(custom ? 1.0 : 0.0);
  showBodyFor(m_shown->value());
}

// A body drawn at nothing is hidden too, so that Tab cannot give it the focus unseen.
void CustomMomentControl::showBodyFor(double fraction) {
  m_body->setVisible(isCustom() || fraction > 0.0);
}

TimeControlOverlay::TimeControlOverlay(ReminderServices services, std::optional<Entity> entity,
                                       QWidget* parent)
    : CustomMomentControl(new OverlayPanel, parent),
      m_services(std::move(services)),
      m_entity(std::move(entity)) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* remind =
      textButton(texts.entityUiSetReminder(), QStringLiteral("notifications_active"), [this] {
        feedback(HapticFeedbackType::click);
        // Runs on by itself; it checks that this overlay is still shown after each wait.
        if (store()) [[maybe_unused]]
          auto running = notifyMe(this, store(), m_entity, m_services);
      });
  auto* reset = textButton(texts.entityUiReset(), QStringLiteral("undo"), [this] {
    feedback(HapticFeedbackType::click);
    if (store()) store()->setCustomDateTime(std::nullopt, std::nullopt);
  });
  remind->setObjectName("SetReminder");
  reset->setObjectName("Reset");
  auto* row = new QHBoxLayout(body());
  // The top margin centres the buttons in the 48 pixel row: a button 40 high gets (48 - 40) / 2 =
  // 4. With the row aligned to the top, a taller panel does not move them.
  row->setContentsMargins(kPanelInset, (kRowHeight - remind->sizeHint().height()) / 2, kPanelInset,
                          0);
  row->addWidget(remind);
  row->addStretch();
  row->addWidget(reset);
  row->setAlignment(Qt::AlignTop);
}

QSize TimeControlOverlay::sizeHint() const { return {360, kPanelDrop + kRowHeight}; }

// Only the y position moves. At the hinted height of 18 + 48 = 66, fraction 0 gives y = 74, wholly
// below the widget and so unseen; 0.5 gives 46, and 1 gives 18, where the panel ends exactly at
// the bottom edge.
void TimeControlOverlay::applyShown(double fraction) {
  const int y = kPanelDrop + qRound(kOverlayHiddenDrop * (1.0 - fraction));
  body()->setGeometry(kPanelInset, y, width() - 2 * kPanelInset, height() - kPanelDrop);
  // The empty strip above the panel lets clicks through to the page.
  setMask(QRegion(body()->geometry()));
}

// The base needs its body before this object's own members and callbacks can be used, so the
// button starts with empty options and gets the real ones below.
TimeControlResetButton::TimeControlResetButton(bool fade, QWidget* parent)
    : CustomMomentControl(new SecondaryButton({}), parent), m_fade(fade) {
  SecondaryButton::Options options;
  options.label = AppLocalizations::of(this).entityUiReset();
  options.icon = QStringLiteral("undo");
  // The kit's button gives the click feedback itself.
  options.onPressed = [this] {
    if (store()) store()->setCustomDateTime(std::nullopt, std::nullopt);
  };
  // The cast holds because this constructor handed the base a SecondaryButton as its body.
  static_cast<SecondaryButton*>(body())->setOptions(std::move(options));
  body()->setObjectName("Reset");
}

QSize TimeControlResetButton::sizeHint() const { return body()->sizeHint(); }

void TimeControlResetButton::applyShown(double fraction) {
  const QSize size = body()->sizeHint();
  const int x = (width() - size.width()) / 2;
  // A fading button stays at the top and changes only its opacity. A sliding one comes from below:
  // fraction 0.25 puts it at y = 75, and 1 at y = 0.
  if (m_fade) {
    body()->setGeometry(x, 0, size.width(), size.height());
    // The button's own press and loading looks live in the same effect.
    if (TransformEffect* effect = TransformEffect::of(body())) {
      // Read, changed in one field and written back, since fresh values would wipe out the other
      // looks.
      TransformEffect::Values values = effect->values();
      values.fade = fraction;
      effect->setValues(values);
    }
  } else {
    body()->setGeometry(x, qRound(kButtonHiddenDrop * (1.0 - fraction)), size.width(),
                        size.height());
  }
}

}  // namespace meridale

/*
 * Paints a sky and a blurred sun behind the pages of one router shell and animates both as the
 * route changes. followRouter() passes the shell's top page to setRouterState(), and a real change
 * reaches onStateChanged(), which restarts the colour blend and updates sun and sky. checkSun()
 * only stores where the sun belongs; it moves when rebuild() follows. open() and close() bound one
 * stay, and the animation controllers exist only between them.
 */
#include "app/pages/onboarding/sky_shell_background.h"

#include <QEvent>
#include <QPainter>

#include "app/pages/onboarding/blurred_sun.h"
#include "app/pages/onboarding/sky_shell_layout.h"
#include "app/routing/router.h"
#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/sky/sky.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/errors.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_controller.h"
#include "packages/tamsel_ui/curves.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr const char* kShellBuilder = "SkyShellBackground";
constexpr const char* kNoBackground =
    "SkyShellBackground.of() called with a context that does not contain a "
    "SkyShellBackground.\n"
    "No SkyShellBackground ancestor could be found starting from the context that was passed "
    "to SkyShellBackground.of().\n"
    "The context used was: ";

// Each channel is mixed on its own: red from 0.2 to 0.8 at t = 0.25 gives 0.35.
QColor lerpColor(const QColor& a, const QColor& b, double t) {
  const auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                          float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

QRectF lerpRect(const QRectF& a, const QRectF& b, double t) {
  const auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()),
          mix(a.height(), b.height())};
}

// The extra as the router state's identity sees it: equal texts and flags are one extra.
QString extraText(const std::any& extra) {
  // The prefix keeps kinds apart: the text "1" becomes "s:1" and the flag true "b:1". Types not
  // listed are compared by type name alone, not by value.
  if (!extra.has_value()) return {};
  if (const auto* text = std::any_cast<QString>(&extra)) return "s:" + *text;
  if (const auto* text = std::any_cast<std::string>(&extra))
    return "s:" + QString::fromStdString(*text);
  if (const auto* text = std::any_cast<const char*>(&extra)) return "s:" + QString(*text);
  if (const auto* flag = std::any_cast<bool>(&extra)) return *flag ? "b:1" : "b:0";
  return QString("t:") + extra.type().name();
}

QString describeContext(const QWidget* context) {
  if (!context) return "null";
  const QString name = context->objectName();
  return QString(context->metaObject()->className()) + (name.isEmpty() ? "" : " \"" + name + "\"");
}

// The date is fixed; only the hour depends on the route and the alternative flag.
SkyParams skyParamsFor(const QString& path, bool alt) {
  return {.time = QDateTime(QDate(2024, 1, 1), QTime(skyHourFor(path, alt), 0)),
          .transition = AnimatedSkyTransition{
              .duration = std::chrono::milliseconds(SkyShellBackground::kSkyTransitionMs),
              .curve = Curves::easeOutQuart(),
              .threshold = 2.0}};
}

}  // namespace

SkyShellBackground::SkyShellBackground(RouterState state, QWidget* page, Router* router,
                                       QWidget* parent)
    : QWidget(parent),
      m_state(std::move(state)),
      m_router(router),
      m_page(page),
      m_sky(nullptr),
      m_sun(new BlurredSun(this)),
      m_moveCurve(Curves::easeOutExpo()) {
  setObjectName(kShellBuilder);
  m_colorBegin = m_colorEnd = getTargetColor(m_state.fullPath, m_accessibilityAlt);
  m_sun->hide();
  if (m_page) {
    // The page becomes a child, so the shell deletes it, and it is raised above the sun.
    m_page->setParent(this);
    m_page->raise();
  }
  if (m_router) connect(m_router, &Router::stackChanged, this, [this] { followRouter(); });
}

SkyShellBackground::~SkyShellBackground() { close(); }

SkyShellBackground* SkyShellBackground::maybeOf(const QWidget* context) {
  return context ? AncestorLookup::nearest<SkyShellBackground>(context) : nullptr;
}

SkyShellBackground& SkyShellBackground::of(const QWidget* context) {
  if (auto* found = maybeOf(context)) return *found;
  throw BadStateError(kNoBackground + describeContext(context).toStdString());
}

void SkyShellBackground::open() {
  if (m_opened) return;
  m_opened = true;
  m_clock = AnimationClock::of(this);
  m_initialLayout = true;
  // With no stored place and the sun hidden further down, rebuild() puts the sun down without a
  // move, as on a first stay.
  m_sunRect.reset();
  m_moveMs = kFirstMoveMs;
  m_moveCurve = Curves::easeOutExpo();
  m_colorBegin = m_colorEnd = getTargetColor(m_state.fullPath, m_accessibilityAlt);

  if (!m_sky) {
    // Made here rather than in the constructor, so it runs on the clock above the shell.
    m_sky = new Sky(nullptr, skyParamsFor(m_state.fullPath, m_accessibilityAlt), this);
    m_sky->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sky->setGeometry(rect());
    m_sky->lower();
    m_sky->show();
  } else {
    applySky();
  }
  m_sunController = std::make_unique<AnimationController>(m_clock, kColorMs);
  // The end of the blend, so sunColor() gives the target colour until a change restarts the run.
  m_sunController->setValue(1.0);
  connect(m_sunController.get(), &AnimationController::valueChanged, this,
          [this] { m_sun->setColor(sunColor()); });
  m_moveController = std::make_unique<AnimationController>(m_clock, m_moveMs);
  connect(m_moveController.get(), &AnimationController::valueChanged, this,
          [this] { applySunFrame(); });
  // The first finished move ends the entry timing; later moves use their own duration and curve.
  connect(m_moveController.get(), &AnimationController::runCompleted, this, [this] {
    m_moveMs = kLaterMoveMs;
    m_moveCurve = Curves::fastEaseInToSlowEaseOut();
    m_sun->setSunRect(m_moveTo, false);
  });
  m_sun->hide();
  m_sun->setColor(sunColor());

  // m_initialLayout stays true until this has run, so checkSun() can give an entry position. The
  // delayed call below asks again with false, and rebuild() moves the sun if the answer differs.
  afterFirstFrame(this, [this] {
    checkSun();
    rebuild();
    m_initialLayout = false;
  });
  m_clock->callAfter(kFirstMoveDelayMs, this, [this] {
    // The stay may have ended or the shell been hidden during the delay.
    if (!m_opened || !isVisible()) return;
    checkSun();
    rebuild();
  });
  watchWindow();
}

void SkyShellBackground::close() {
  if (!m_opened) return;
  m_opened = false;
  if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
  m_watchedWindow = nullptr;
  // Dropping the controllers ends their callbacks. The sky and the sun stay for the next open().
  m_sunController.reset();
  m_moveController.reset();
}

void SkyShellBackground::followRouter() {
  if (!m_router) return;
  int shell = -1;
  const auto& shells = m_router->shells();
  // Both loops keep the last match, so with pages A and B in the shell, B on top, B is followed.
  for (int i = 0; i < int(shells.size()); ++i)
    if (shells[i].builder == kShellBuilder) shell = i;
  const RouterPage* top = nullptr;
  for (const RouterPage* page : m_router->pages())
    if (page->shell == shell) top = page;
  if (!top) {
    close();
    return;
  }
  if (!m_opened) {
    // Back in the onboarding group: a new stay starts from the beginning.
    m_state = top->state;
    // While hidden, the stored state waits for showEvent() to open the shell.
    if (isVisible()) open();
    return;
  }
  setRouterState(top->state);
}

void SkyShellBackground::setRouterState(RouterState state) {
  // The router also signals when this page's state is the same; restarting the animations then
  // would be visible for no reason.
  const bool changed =
      state.uri != m_state.uri || extraText(state.extra) != extraText(m_state.extra);
  m_state = std::move(state);
  if (changed) onStateChanged();
}

void SkyShellBackground::setAccessibilityAlt(bool alt) {
  VellLogger::debug<SkyShellBackground>(
      (QString("Setting accessibilityAlt to ") + (alt ? "true" : "false")).toStdString());
  if (alt == m_accessibilityAlt) return;
  m_accessibilityAlt = alt;
  onStateChanged();
  rebuild();
}

void SkyShellBackground::onStateChanged() {
  if (!m_opened || !isVisible()) return;
  // Taken before the controller restarts, so a change in the middle of a blend goes on from the
  // colour now shown.
  m_colorBegin = sunColor();
  m_colorEnd = getTargetColor(m_state.fullPath, m_accessibilityAlt);
  m_sunController->reset();
  m_sunController->forward();
  checkSun();
  applySky();
  rebuild();
}

void SkyShellBackground::checkSun() {
  if (!isVisible()) return;
  // Qualified because the member of the same name would hide the free function.
  m_sunRect =
      meridale::checkSun(m_state.fullPath, m_accessibilityAlt, QSizeF(size()), m_initialLayout);
}

void SkyShellBackground::rebuild() {
  if (!m_sunRect || !m_opened) return;
  if (m_sun->isHidden()) {
    // The first known place: the sun appears there without a move.
    m_moveFrom = m_moveTo = *m_sunRect;
    m_sun->setSunRect(*m_sunRect);
    m_sun->show();
    // Puts the sun below the page but above the lowered sky; without a page the call has no
    // effect.
    m_sun->stackUnder(m_page ? m_page : m_sun);
    return;
  }
  // Compared with the target, not the place shown, so repeated calls during a move do not restart
  // it.
  if (*m_sunRect != m_moveTo) moveSunTo(*m_sunRect);
}

void SkyShellBackground::moveSunTo(const QRectF& target) {
  // Must come before m_moveTo changes, since a running move computes its shown place from both
  // ends. The new move thus starts where the sun is now.
  m_moveFrom = shownSunRect().value_or(target);
  m_moveTo = target;
  m_moveController->setDurationMs(m_moveMs);
  m_moveController->forward(0.0);
  applySunFrame();
}

std::optional<QRectF> SkyShellBackground::shownSunRect() const {
  if (m_sun->isHidden()) return std::nullopt;
  if (!m_moveController || !m_moveController->isAnimating()) return m_moveTo;
  // With an eased progress of 0.5, a move from x = 100 to 300 shows the sun at 200.
  return lerpRect(m_moveFrom, m_moveTo, m_moveCurve.valueForProgress(m_moveController->value()));
}

QColor SkyShellBackground::sunColor() const {
  const double t = m_sunController ? m_sunController->value() : 1.0;
  return lerpColor(m_colorBegin, m_colorEnd, t);
}

void SkyShellBackground::applySunFrame() {
  if (const auto shown = shownSunRect())
    m_sun->setSunRect(*shown, m_moveController && m_moveController->isAnimating());
}

void SkyShellBackground::applySky() {
  if (m_sky) m_sky->setParams(skyParamsFor(m_state.fullPath, m_accessibilityAlt));
}

void SkyShellBackground::watchWindow() {
  QWidget* top = window();
  // A shell that is its own window gets these events anyway. Otherwise the filter follows the
  // shell to whichever window holds it.
  if (top == this || top == m_watchedWindow) return;
  if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
  m_watchedWindow = top;
  top->installEventFilter(this);
}

bool SkyShellBackground::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_watchedWindow &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    checkSun();
  return QWidget::eventFilter(watched, event);
}

void SkyShellBackground::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A plain hide leaves the shell open, so showing it again does not repeat the entry; the window
  // may have changed, though.
  if (!m_opened) open();
  watchWindow();
}

void SkyShellBackground::resizeEvent(QResizeEvent*) {
  // No layout manages the page and the sky, so both are sized by hand.
  if (m_page) m_page->setGeometry(rect());
  if (m_sky) m_sky->setGeometry(rect());
  checkSun();
  rebuild();
}

void SkyShellBackground::paintEvent(QPaintEvent*) {
  // Lies beneath all children and is what shows until open() has made the sky.
  QPainter(this).fillRect(rect(), ThemeProvider::themeOf(this).pageBackground);
}

}  // namespace meridale

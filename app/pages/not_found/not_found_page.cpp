/*
 * Shows a large "404" inside an orbiting ring over a night sky, next to a short message and a
 * button that calls the given action. The constructor builds the widgets that need no texts or
 * theme; the first show with localizations available adds the rest, lays out the body and starts
 * the animations. Resizes of the scroll area go through placeBody, which picks a stacked or a
 * side-by-side arrangement of the same widgets. One controller drives the entrance of scene and
 * message, a second one the dot's endless orbit.
 */
#include "app/pages/not_found/not_found_page.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/not_found/line_height_text.h"
#include "app/pages/not_found/not_found_fonts.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/kit/shadow_cache.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/sky/sky.h"
#include "app/ui/sky/sky_phase.h"
#include "app/ui/theme/letter_spacing.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/animation_controller.h"
#include "packages/tamsel_ui/curves.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

namespace {

constexpr const char* kNumber = "404";
constexpr double kNumberSize = 150;
constexpr int kNumberWeight = 900;
// Negative spacing pulls the digits together; numberShape has to allow for it when it measures the
// width.
constexpr double kNumberSpacing = -12;
constexpr double kNumberLineHeight = 0.72;
constexpr QRgb kNumberShadow = 0xFF071225;
constexpr double kNumberShadowOpacity = 0.28;
constexpr double kNumberShadowOffset = 10;
constexpr double kNumberShadowBlur = 28;
constexpr double kSceneRise = 24;

constexpr QRgb kEyebrowColor = 0xFFFFFEB0;
constexpr QRgb kButtonInk = 0xFF121212;
constexpr QRgb kButtonFill = 0xFFFF9544;
constexpr double kButtonHighlightOpacity = 0.08;
constexpr double kMessageDelay = 0.18;
constexpr double kMessageRise = 30;

struct BodyInsets {
  QMargins margins;
  // Taken off the scroll area's height to get the body's minimum height.
  int heightLoss;
};
constexpr int kCompactGap = 16;
constexpr int kWideGap = 72;
// The two flex values split what the gap leaves: of 1000 pixels the scene gets 550 and the message
// 450.
constexpr int kWideSceneFlex = 11;
constexpr int kWideMessageFlex = 9;

BodyInsets insetsFor(bool compact) {
  return compact ? BodyInsets{{24, 24, 24, 32}, 80} : BodyInsets{{64, 40, 64, 48}, 88};
}

QFont numberFont() {
  QFont font = notFoundWordmarkFont(kNumberSize, kNumberWeight);
  font.setLetterSpacing(QFont::AbsoluteSpacing, kNumberSpacing);
  return font;
}

// The glyphs of "404" with the box its line height gives them, origin at the box's top left.
struct NumberShape {
  QPainterPath path;
  QSizeF box;
};

// Built at the first paint and kept from then on, since the number's text and font do not change.
const NumberShape& numberShape() {
  static const NumberShape shape = [] {
    const QFont font = numberFont();
    const QFontMetricsF metrics(font);
    QPainterPath path;
    const double boxHeight = kNumberSize * kNumberLineHeight;
    // Glyphs centred vertically in their shortened line.
    const double baseline = (boxHeight - metrics.height()) / 2 + metrics.ascent();
    path.addText(QPointF(0, baseline), font, kNumber);
    // The last letter's spacing is not part of the text's box.
    const double width = metrics.horizontalAdvance(kNumber) - kNumberSpacing;
    return NumberShape{path, QSizeF(width, boxHeight)};
  }();
  return shape;
}

// Replaces the alpha outright, so the alpha byte of `rgb` has no effect.
QColor faded(QRgb rgb, double opacity) {
  QColor color = QColor::fromRgba(rgb);
  color.setAlphaF(opacity);
  return color;
}

// Clamps first, because the message's delayed progress is negative until its delay is over.
double easeOutQuart(double t) {
  return Curves::easeOutQuart().valueForProgress(std::clamp(t, 0.0, 1.0));
}

}  // namespace

NotFoundNumberScene::NotFoundNumberScene(int maxSide, QWidget* parent)
    : QWidget(parent), m_maxSide(maxSide) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_TranslucentBackground);
}

void NotFoundNumberScene::setMaxSide(int side) {
  if (side == m_maxSide) return;
  m_maxSide = side;
  // The side limit affects the wanted size, so the layout has to measure the scene again.
  updateGeometry();
}

// Runs on each orbit step; the changed copy is compared with the current painter, and a repaint is
// asked for only if something differs.
void NotFoundNumberScene::setProgress(double progress) {
  LostTimePainter next = m_painter;
  next.progress = progress;
  if (!next.shouldRepaint(m_painter)) return;
  m_painter = next;
  update();
}

void NotFoundNumberScene::paintEvent(QPaintEvent*) {
  // A square of at most maxSide, centred in whatever the layout gave.
  const double side = std::min({double(width()), double(height()), double(m_maxSide)});
  const QPointF origin((width() - side) / 2, (height() - side) / 2);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(origin);
  m_painter.paint(painter, QSizeF(side, side));

  const NumberShape& shape = numberShape();
  // Shrinks the number to fit but never enlarges it: a box 300 wide in a square of 240 is drawn at
  // 0.8.
  const double scale = std::min({1.0, side / shape.box.width(), side / shape.box.height()});
  // The painter's origin is already the square's corner. This shift comes before the scaling, so
  // it is in unscaled pixels and uses the scaled box size.
  painter.translate((side - shape.box.width() * scale) / 2,
                    (side - shape.box.height() * scale) / 2);
  painter.scale(scale, scale);
  QPointF shadowOrigin;
  const QPixmap shadow =
      ShadowCache::shadowFor("not-found-404", shape.path, kNumberShadowBlur,
                             faded(kNumberShadow, kNumberShadowOpacity), &shadowOrigin);
  // Drawn before the glyphs so that it lies beneath them; its offset of 10 shrinks along with the
  // number.
  painter.drawPixmap(shadowOrigin + QPointF(0, kNumberShadowOffset), shadow);
  painter.fillPath(shape.path, Qt::white);
}

// Nothing here looks up texts, theme or clock, since those come from widgets above the page. The
// scroll area has no parent yet; it gets one when showEvent hands it to the scaffold.
NotFoundPage::NotFoundPage(Box& settings, std::function<void()> onAction, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_onAction(std::move(onAction)) {
  const QColor night = gradient(SkyPhase::night).bottom().toQColor();
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, night);
  setPalette(palette);

  m_content = new QWidget;
  m_content->setMaximumWidth(kMaxContentWidth);
  m_scene = new NotFoundNumberScene(kCompactSide);
  m_message = new QWidget;
  m_sceneEffect = new TransformEffect(m_scene);
  // The widget takes ownership of its effect; the pointer is kept so that applyEntrance can update
  // it.
  m_scene->setGraphicsEffect(m_sceneEffect);
  m_messageEffect = new TransformEffect(m_message);
  m_message->setGraphicsEffect(m_messageEffect);

  m_body = new QWidget;
  auto* centring = new QHBoxLayout(m_body);
  centring->setSpacing(0);
  centring->addStretch();
  // The content has the only stretch factor, so it takes the full width up to its maximum, and
  // what remains is shared by the empty sides.
  centring->addWidget(m_content, 1);
  centring->addStretch();
  m_scroll = new QScrollArea;
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setWidgetResizable(true);
  m_scroll->setWidget(m_body);
  // Comes after setWidget, which switches background filling on for the body and would hide the
  // sky.
  for (QWidget* clear : {static_cast<QWidget*>(m_scroll), m_scroll->viewport(), m_body, m_content})
    clear->setAutoFillBackground(false);
  // The arrangement depends on the scroll area's size rather than the page's, so its resizes are
  // the ones to watch.
  m_scroll->installEventFilter(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
}

NotFoundPage::~NotFoundPage() = default;

// The controllers exist only after the first successful show, so until then the value reads as 0.
double NotFoundPage::entranceValue() const {
  return m_entranceController ? m_entranceController->value() : 0.0;
}

double NotFoundPage::orbitValue() const {
  return m_orbitController ? m_orbitController->value() : 0.0;
}

bool NotFoundPage::isOrbiting() const {
  return m_orbitController && m_orbitController->isAnimating();
}

void NotFoundPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A show without localizations leaves m_started false, so a later show can try again; once
  // started, nothing is built twice.
  if (m_started || !LocalizationScope::find(this)) return;
  m_started = true;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  CustomScaffold::Options options;
  options.body = m_scroll;
  options.systemTitle = l10n.notFoundSystemTitle();
  // Clear, so the sky shows through; the page's own fill behind it is the night's bottom colour.
  options.backgroundColor = QColor(Qt::transparent);
  options.titleColor = QColor(255, 255, 255, int(std::lround(0.7 * 255)));
  options.transparentTitleStrip = true;
  auto* scaffold = new CustomScaffold(m_settings, std::move(options));
  SkyParams sky;
  sky.phase = SkyPhase::night;
  sky.opacity = 1.0;
  layout()->addWidget(new Sky(scaffold, sky));
  // Must come before placeBody, whose layouts align the texts and the button made here.
  buildMessage();
  placeBody();

  AnimationClock* clock = AnimationClock::of(this);
  // Reduced motion is handled here, so the controllers keep their durations.
  m_entranceController =
      std::make_unique<AnimationController>(clock, kEntranceMs, AnimationBehavior::preserve, this);
  m_orbitController =
      std::make_unique<AnimationController>(clock, kOrbitMs, AnimationBehavior::preserve, this);
  // Both signals are connected before either animation starts, so no early value is missed.
  connect(m_entranceController.get(), &AnimationController::valueChanged, this,
          &NotFoundPage::applyEntrance);
  connect(m_orbitController.get(), &AnimationController::valueChanged, m_scene,
          &NotFoundNumberScene::setProgress);
  // Starts the next turn as soon as one ends. The dot stands at the same place at 1 and at 0, so
  // the restart cannot be seen.
  connect(m_orbitController.get(), &AnimationController::runCompleted, this,
          [this] { m_orbitController->forward(0.0); });
  // Goes straight to the finished entrance and leaves the orbit unstarted, so the dot rests at
  // progress 0.
  if (clock->reducedMotion()) {
    m_entranceController->setValue(1.0);
    applyEntrance(1.0);
    return;
  }
  // Puts scene and message in their transparent, lowered starting state before the animation's
  // first step.
  applyEntrance(0.0);
  m_entranceController->forward(0.0);
  m_orbitController->forward(0.0);
}

// Fills m_message and records the texts and the button, which the two arrangements later realign.
// Called once, from the first successful show.
void NotFoundPage::buildMessage() {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const AppTheme& theme = ThemeProvider::themeOf(this);

  const QFont eyebrowFont = spacedFor(notFoundWordmarkFont(11, 600), 4, l10n.notFoundEyebrow());
  auto* eyebrow =
      new LineHeightText(l10n.notFoundEyebrow(), eyebrowFont, QColor::fromRgba(kEyebrowColor), 1.2);
  const QFont headlineFont =
      spacedFor(notFoundWordmarkFont(42, 700), -1.5, l10n.notFoundHeadline());
  auto* headline = new LineHeightText(l10n.notFoundHeadline(), headlineFont, Qt::white, 0.95);
  auto* description =
      new LineHeightText(l10n.notFoundDescription(), notFoundBodyFont(theme.fontFamily, 16),
                         QColor(255, 255, 255, int(std::lround(0.76 * 255))), 1.45);
  m_texts = {eyebrow, headline, description};

  auto* label = new QLabel(l10n.notFoundHomeAction());
  QFont labelFont(theme.fontFamily);
  labelFont.setPixelSize(14);
  labelFont.setWeight(QFont::DemiBold);
  label->setFont(labelFont);
  VellTextButton::Options button;
  button.icon = "wb_sunny_outlined";
  button.iconSize = 18;
  // The action may be empty, in which case a press does nothing.
  button.onPressed = [this] {
    if (m_onAction) m_onAction();
  };
  button.foregroundColor = QColor::fromRgba(kButtonInk);
  button.backgroundColor = QColor::fromRgba(kButtonFill);
  button.highlightColor = faded(kButtonInk, kButtonHighlightOpacity);
  button.insets = QMargins(20, 14, 20, 14);
  button.borderRadius = allCorners(8);
  m_button = new VellTextButton(label, std::move(button));

  auto* column = new QVBoxLayout(m_message);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(eyebrow);
  column->addSpacing(18);
  column->addWidget(headline);
  column->addSpacing(22);
  column->addWidget(description);
  column->addSpacing(30);
  // This alignment is provisional: compactLayout and wideLayout each set their own.
  column->addWidget(m_button, 0, Qt::AlignHCenter);

  // The digits are painted as a shape, so without this name assistive tools would find no text in
  // the scene.
  m_scene->setAccessibleName(l10n.notFoundSemanticsLabel());
}

// Flex cells share the row's width in proportion, whatever their contents ask for.
static void setFlexCell(QWidget* widget, bool flexible) {
  // An ignored width hint leaves the split to the stretch factors alone.
  QSizePolicy policy(flexible ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                     QSizePolicy::Preferred);
  // A new policy starts without height-for-width, so the flag is carried over; otherwise wrapped
  // text would lose its height.
  policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
  widget->setSizePolicy(policy);
}

// Stacks scene over message, with equal stretches above and below to centre them vertically.
// m_content must have no layout at this point, which placeBody sees to.
void NotFoundPage::compactLayout() {
  m_scene->setMaxSide(kCompactSide);
  setFlexCell(m_scene, false);
  setFlexCell(m_message, false);
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch();
  column->addWidget(m_scene, 0, Qt::AlignHCenter);
  column->addSpacing(kCompactGap);
  column->addWidget(m_message);
  column->addStretch();
  for (LineHeightText* text : m_texts) text->setAlignment(Qt::AlignHCenter);
  m_message->layout()->setAlignment(m_button, Qt::AlignHCenter);
}

// Sets scene and message side by side in the 11 to 9 split. It undoes each setting compactLayout
// makes on the shared widgets, so the two can follow each other in either order.
void NotFoundPage::wideLayout() {
  m_scene->setMaxSide(kWideSide);
  setFlexCell(m_scene, true);
  setFlexCell(m_message, true);
  auto* row = new QHBoxLayout(m_content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(m_scene, kWideSceneFlex);
  row->addSpacing(kWideGap);
  row->addWidget(m_message, kWideMessageFlex, Qt::AlignVCenter);
  for (LineHeightText* text : m_texts) text->setAlignment(Qt::AlignLeading);
  m_message->layout()->setAlignment(m_button, Qt::AlignLeading);
}

// Updates margins and minimum height on each call, but rearranges the widgets only when the width
// crosses kWideFrom.
void NotFoundPage::placeBody() {
  if (!m_started) return;
  const QSize available = m_scroll->size();
  const bool compact = available.width() < kWideFrom;
  const BodyInsets insets = insetsFor(compact);
  m_body->layout()->setContentsMargins(insets.margins);
  // A compact area 700 high gives 620; one smaller than the loss gives 0 instead of a negative
  // height.
  m_body->setMinimumHeight(std::max(0, available.height() - insets.heightLoss));
  // m_laidOut makes the first call go through even if m_compact already holds the right value.
  if (m_laidOut && compact == m_compact) return;
  m_laidOut = true;
  m_compact = compact;
  // A widget accepts no second layout while it has one. Deleting the layout leaves its widgets
  // alive as children of m_content, and on the first call there is none to delete.
  delete m_content->layout();
  if (compact)
    compactLayout();
  else
    wideLayout();
}

// Only watches: the event is passed on, so the scroll area still handles its own resize.
bool NotFoundPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_scroll && event->type() == QEvent::Resize) placeBody();
  return QWidget::eventFilter(watched, event);
}

// Both parts fade in while rising to their place, the scene from 24 pixels below and the message
// from 30.
void NotFoundPage::applyEntrance(double value) {
  const double t = easeOutQuart(value);
  TransformEffect::Values scene;
  scene.opacity = t;
  scene.translation = QPointF(0, (1 - t) * kSceneRise);
  m_sceneEffect->setValues(scene);
  // The message uses the remaining 82% of the run: at 0.18 it is still at 0, and at 0.59 it is
  // halfway, (0.59 - 0.18) / 0.82 = 0.5, before easing.
  const double u = easeOutQuart((value - kMessageDelay) / (1 - kMessageDelay));
  TransformEffect::Values message;
  message.opacity = u;
  message.translation = QPointF(0, (1 - u) * kMessageRise);
  m_messageEffect->setValues(message);
}

}  // namespace meridale

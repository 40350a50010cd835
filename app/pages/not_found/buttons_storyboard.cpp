/*
 * Fills a scrolling column with button variants when the widget is first shown, and wires up the
 * few that react to a press. The constructor only makes an empty layout; showEvent calls build,
 * which collects the buttons in m_buttons, lays them out in that order and places the scroller in
 * a scaffold. The two loading buttons share m_loading through setLoading, while the asynchronous
 * one runs a coroutine that can still be waiting when the widget is gone.
 */
#include "app/pages/not_found/buttons_storyboard.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/elements/vell_async_button.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/elements/vell_loading_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

namespace {

constexpr int kStoryboardInset = 32;
constexpr int kStoryboardGap = 16;

// Presses that do nothing still show the button as enabled.
void noAction() {}

// Sets a border and corner radii only, leaving the rest of the decoration at its defaults.
WellDecoration bordered(const QColor& color, double width, double radius) {
  WellDecoration decoration;
  decoration.border = Decoration::Border{.color = color, .width = width};
  decoration.radii = allCorners(radius);
  return decoration;
}

}  // namespace

ButtonsStoryboard::ButtonsStoryboard(Box& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
  // The page's contents wait for showEvent, because their colours are looked up from the widgets
  // above this one.
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
}

void ButtonsStoryboard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again after each hide, so a filled list marks the work as done and keeps a
  // second set from being added.
  if (m_buttons.isEmpty()) build();
}

void ButtonsStoryboard::build() {
  // Built once shown, in the colours of the theme above.
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
  const auto label = [](const char* text) { return new QLabel(QString::fromLatin1(text)); };

  VellWell::Options well;
  well.onTap = noAction;
  well.borderRadius = allCorners(16);
  auto* wellLabel = label("VellWell");
  wellLabel->setContentsMargins(12, 16, 12, 16);
  m_buttons.append(new VellWell(wellLabel, std::move(well)));

  m_buttons.append(new VellTextButton(label("VellTextButton"), {.onPressed = noAction}));

  VellTextButton::Options withIcon;
  withIcon.icon = "add";
  withIcon.onPressed = noAction;
  withIcon.foregroundColor = colors.onPrimary;
  withIcon.backgroundColor = colors.primary;
  m_buttons.append(new VellTextButton(label("VellTextButton.icon"), std::move(withIcon)));

  // Both loading buttons get a copy of this handler, so a press on either one changes the two
  // together.
  const auto flip = [this] { setLoading(!m_loading); };
  m_loadingButtons[0] = new VellLoadingButton(label("VellLoadingButton"), {.onPressed = flip});
  m_buttons.append(m_loadingButtons[0]);

  VellAsyncButton::Options async;
  // The handler hands the coroutine's task to the button, which learns from it how the press
  // ended.
  async.onPressed = [this] { return onAsyncButton(); };
  m_asyncButton = new VellAsyncButton(label("VellAsyncButton"), std::move(async));
  m_buttons.append(m_asyncButton);

  m_buttons.append(new VellIconButton({.icon = "add", .onPressed = noAction}));

  VellTextButton::Options outlined;
  outlined.onPressed = noAction;
  outlined.decoration = bordered(colors.primary, 1, 12);
  m_buttons.append(new VellTextButton(label("VellTextButton Outlined"), std::move(outlined)));

  VellTextButton::Options outlinedIcon;
  outlinedIcon.icon = "add";
  outlinedIcon.onPressed = noAction;
  outlinedIcon.decoration = bordered(Qt::red, 3, 50);
  // The outline takes its radius from the decoration, so the button's own radius is given the same
  // 50 to keep the two shapes in step.
  outlinedIcon.borderRadius = allCorners(50);
  m_buttons.append(
      new VellTextButton(label("VellTextButton.icon Outlined"), std::move(outlinedIcon)));

  VellLoadingButton::Options outlinedLoading;
  outlinedLoading.onPressed = flip;
  outlinedLoading.foregroundColor = colors.secondary;
  outlinedLoading.decoration = bordered(colors.secondary, 1, 50);
  m_loadingButtons[1] =
      new VellLoadingButton(label("VellLoadingButton Outlined"), std::move(outlinedLoading));
  m_buttons.append(m_loadingButtons[1]);

  VellIconButton::Options bigIcon;
  bigIcon.icon = "add";
  bigIcon.onPressed = noAction;
  bigIcon.iconSize = 56;
  bigIcon.iconColor = colors.tertiaryContainer;
  bigIcon.decoration = bordered(colors.tertiaryContainer, 1, 50);
  m_buttons.append(new VellIconButton(std::move(bigIcon)));

  auto* column = new QWidget;
  auto* buttons = new QVBoxLayout(column);
  buttons->setContentsMargins(kStoryboardInset, kStoryboardInset, kStoryboardInset,
                              kStoryboardInset);
  buttons->setSpacing(kStoryboardGap);
  // Adding a button to the layout makes column its parent and owner; m_buttons keeps plain
  // pointers for lookup.
  for (QWidget* button : m_buttons) buttons->addWidget(button);
  // Takes up spare height, so the buttons stay together at the top of a tall window.
  buttons->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(column);
  // This has to follow setWidget, which turns background filling on for the widget it is given.
  for (QWidget* clear : {static_cast<QWidget*>(scroll), scroll->viewport(), column})
    clear->setAutoFillBackground(false);

  layout()->addWidget(new CustomScaffold(m_settings, {.body = scroll}));
}

// Copies each button's current options and changes only the flag, so handlers, colours and borders
// survive. Both pointers must be set, which holds because this runs from a press on a built
// button.
void ButtonsStoryboard::setLoading(bool loading) {
  m_loading = loading;
  for (VellLoadingButton* button : m_loadingButtons) {
    VellLoadingButton::Options options = button->options();
    options.loading = loading;
    button->setOptions(std::move(options));
  }
}

QCoro::Task<bool> ButtonsStoryboard::onAsyncButton() {
  // Taken before the wait, since `this` may no longer exist when the coroutine resumes; after
  // co_await, members are reached through self alone.
  const QPointer<ButtonsStoryboard> self(this);
  AnimationClock* clock = AnimationClock::of(this);
  Completer<void> waited;
  // The clock, not the page, owns the wait, so a closed page still ends it.
  clock->callAfter(kAsyncWaitMs, clock, [waited]() mutable { waited.complete(); });
  QCoro::Task<void> wait = waited.future();
  co_await std::move(wait);
  // The page was destroyed during the wait, so the answer is false and no member is touched.
  if (!self) co_return false;
  // The stored result starts as false, so the first completed press answers true, the second
  // false, and so on.
  self->m_lastResult = !self->m_lastResult;
  co_return self->m_lastResult;
}

}  // namespace meridale

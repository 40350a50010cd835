/*
 * Builds the welcome page in one pass, without needing its words yet, and brings it to life when
 * it is shown. The constructor puts the body into a scaffold; showEvent then fills in the texts,
 * places the slider over its strip and acquires the animation clock, whose frames move the
 * slider's sun until hideEvent or the destructor releases it. The slider lies outside the column
 * layout, so an event filter on the strip that holds its place keeps the two together. Language
 * and direction changes run the same text and alignment steps again.
 */
#include "app/pages/onboarding/welcome_page.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/onboarding/wordmark_font.h"
#include "app/pages/settings/language_selection_sheet.h"
#include "app/routing/app_routes.h"
#include "app/routing/router_helper.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/elements/ghost_button.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/kit/reader_hidden.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/theme/letter_spacing.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/vell_effects/effect_extensions.h"

namespace meridale {

namespace {

constexpr int kWelcomeSideInset = 32;
constexpr int kWelcomeBottomInset = 32;
constexpr int kLanguageInset = 12;
constexpr double kLanguageButtonSize = 36;
// The eyebrow, tagline and notice sizes are cut to int before they are set, so 14.9 would give 14
// px; the wordmark's goes through wordmarkFont, which rounds.
constexpr double kEyebrowSize = 14;
constexpr double kEyebrowSpacing = 1.5;
constexpr double kWelcomeWordmarkSize = 68;
constexpr double kTaglineSize = 18;
constexpr int kWordmarkGap = 24;
constexpr int kTaglineGap = 20;
constexpr int kButtonGap = 8;
constexpr double kNoticeSize = 15;
constexpr int kNoticePadding = 12;
constexpr double kSliderSunSize = 16;
constexpr double kSliderLine = 8;
const QColor kLinkOnSun(0x3a, 0x3a, 0x3a);

// The entrance of one block: it fades in while sliding up from below.
QWidget* entrance(QWidget* block, qint64 delayMs) {
  // The callers' delays rise down the page, from 600 ms for the slider over 700 and 850 to 1000 ms
  // for the buttons, so the blocks enter one after another.
  OneShotOptions options;
  options.curve = Curves::easeOutBack();
  options.delayMs = delayMs;
  return oneShot(fadeIn(slideInFromBottom(block)), WelcomePage::kEntranceMs, options);
}

// The start edge of the page's direction, whatever the direction of the label's own text: the
// eyebrow (Arabic, say) and the wordmark (Latin) sit as one block.
Qt::Alignment startEdge(Qt::LayoutDirection direction) {
  // AlignAbsolute keeps Qt from mirroring left and right by the label's own direction, which would
  // undo the choice made here.
  return Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

QLabel* welcomeLabel(Qt::Alignment alignment, const QFont& font) {
  auto* label = new QLabel;
  label->setAlignment(alignment);
  label->setWordWrap(true);
  label->setFont(font);
  return label;
}

}  // namespace

WelcomePage::WelcomePage(Box& settings, Reason reason, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_reason(reason) {
  auto* scaffold = new CustomScaffold(
      settings, {.body = buildBody(), .backgroundColor = QColor(Qt::transparent)});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
}

// A page destroyed while still shown has to give back its hold on the clock.
WelcomePage::~WelcomePage() { stopTicker(); }

// Each 8 s is one day and the remainder starts over: 2000 ms gives 0.25, 4000 ms gives 0.5, 8000
// ms is 0 again and 12000 ms is 0.5. The result stays below 1 for times from 0 up. The 8.0 is
// kSliderLoopMs in seconds, so the two must change together.
double WelcomePage::sliderValueAt(qint64 elapsedMs) {
  return std::fmod(double(elapsedMs) / 1000.0 / 8.0, 1.0);
}

// Fills the column from top to bottom and sets the members that retranslate, placeSlider and
// onFrame use without a null check; m_notice is the exception, staying null without a reason.
QWidget* WelcomePage::buildBody() {
  m_body = new QWidget;
  auto* column = new QVBoxLayout(m_body);
  column->setContentsMargins(0, 0, 0, kWelcomeBottomInset);
  column->setSpacing(0);

  GhostButton::Options language;
  language.onPressed = [this] { startDetached(LanguageSelectionSheet::show(this)); };
  language.fixedSize = QSize(kLanguageButtonSize, kLanguageButtonSize);
  language.icon = "language";
  m_language = new GhostButton(std::move(language));
  auto* languageRow = new QHBoxLayout;
  languageRow->setContentsMargins(kLanguageInset, 0, kLanguageInset, 0);
  languageRow->addWidget(m_language);
  languageRow->addStretch();
  column->addLayout(languageRow);

  // The strip keeps the slider's place; the slider itself is taller and wider than it.
  m_sliderStrip = new QWidget;
  m_sliderStrip->setFixedHeight(kSliderStripHeight);
  m_sliderStrip->installEventFilter(this);
  column->addWidget(m_sliderStrip);
  m_slider = new SunlightSlider({.fixedTime = 0,
                                 .height = kSliderHeight,
                                 .sunSize = kSliderSunSize,
                                 .lineThickness = kSliderLine,
                                 .showHorizonLine = false,
                                 .extendOutsideEdges = true},
                                m_settings);
  // The wrapper, not the slider, is what gets parented and moved; m_slider is kept for its
  // parameters. It shares the parent of the strip, so the strip's geometry can be used for it
  // directly.
  m_sliderEntrance = entrance(m_slider, 600);
  m_sliderEntrance->setParent(m_body);
  // The slider reaches over its neighbours and is raised above them, so without this it would take
  // clicks meant for the language button.
  m_sliderEntrance->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Only a picture of the sun's day: nothing a reader could use.
  hideFromReaders(m_sliderEntrance);

  column->addSpacing(kWordmarkGap);
  auto* heading = new QWidget;
  auto* headingColumn = new QVBoxLayout(heading);
  headingColumn->setContentsMargins(kWelcomeSideInset, 0, kWelcomeSideInset, 0);
  headingColumn->setSpacing(0);
  QFont eyebrowFont =
      ThemeProvider::themeOf(this).bodyMedium.font(ThemeProvider::themeOf(this).fontFamily);
  eyebrowFont.setPixelSize(int(kEyebrowSize));
  eyebrowFont.setWeight(QFont::DemiBold);
  // Left to right is only a start value; alignHeading sets the page's real direction when the page
  // is shown.
  m_eyebrow = welcomeLabel(startEdge(Qt::LeftToRight), eyebrowFont);
  headingColumn->addWidget(m_eyebrow);
  m_wordmark = welcomeLabel(startEdge(Qt::LeftToRight), wordmarkFont(kWelcomeWordmarkSize));
  // The only line break in the wordmark is the one twoLineWordmark puts in.
  m_wordmark->setWordWrap(false);
  headingColumn->addWidget(m_wordmark);
  column->addWidget(entrance(heading, 700));

  column->addSpacing(kTaglineGap);
  QFont taglineFont = eyebrowFont;
  taglineFont.setPixelSize(int(kTaglineSize));
  taglineFont.setWeight(QFont::Normal);
  // The font is a copy of the eyebrow's, so the weight and any letter spacing from the theme's
  // body style are reset. The notice starts from this font too.
  taglineFont.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  m_tagline = welcomeLabel(Qt::AlignCenter, taglineFont);
  auto* taglineRow = new QHBoxLayout;
  // The stretches 1, 8 and 1 give the tagline about 80 % of the width: some 320 px of a 400 px
  // page.
  taglineRow->addStretch(1);
  taglineRow->addWidget(entrance(m_tagline, 850), 8);
  taglineRow->addStretch(1);
  column->addLayout(taglineRow);
  // Takes up the spare height, which keeps the buttons at the bottom edge.
  column->addStretch(1);

  auto* buttons = new QWidget;
  auto* buttonColumn = new QVBoxLayout(buttons);
  buttonColumn->setContentsMargins(kWelcomeSideInset, 0, kWelcomeSideInset, 0);
  buttonColumn->setSpacing(kButtonGap);
  if (m_reason != Reason::none) {
    m_notice = welcomeLabel(Qt::AlignCenter, taglineFont);
    QFont noticeFont = taglineFont;
    noticeFont.setPixelSize(int(kNoticeSize));
    m_notice->setFont(noticeFont);
    // Dark glass with white text reads alike over the sky and over the sun.
    m_notice->setStyleSheet(QString("QLabel { background: rgba(0, 0, 0, 150); color: white; "
                                    "border-radius: 12px; padding: %1px; }")
                                .arg(kNoticePadding));
    buttonColumn->addWidget(m_notice);
    buttonColumn->addSpacing(kButtonGap);
  }
  m_getStarted = new PrimaryButton(getStartedOptions());
  buttonColumn->addWidget(m_getStarted);
  // This label is made once and handed to the link in signInOptions, both here and at each
  // retranslation, so it has to exist before the first call.
  m_signInText = new QLabel;
  m_signInText->setTextFormat(Qt::RichText);
  m_signIn = new LinkButton(signInOptions());
  buttonColumn->addWidget(m_signIn, 0, Qt::AlignHCenter);
  column->addWidget(entrance(buttons, 1000));
  return m_body;
}

// Looks the title up at the press, so it is in the language then in use. Nothing waits for the
// pushed page.
void WelcomePage::push(const QString& location) {
  const QString title = AppLocalizations::of(this).onboardingWelcomeLabel();
  startDetached(RouterHelper::pushTitleNamed(this, location, title));
}

// Centres the slider on the strip and lets it stick out at the sides. The height differs by 170 -
// 120 = 50, so it starts 25 px above the strip; a strip 400 px wide at x 0 gives a slider 600 px
// wide at x -100.
void WelcomePage::placeSlider() {
  const QRect strip = m_sliderStrip->geometry();
  const int extra = int(kSliderHeight) - kSliderStripHeight;
  m_sliderEntrance->setGeometry(strip.x() - kSliderOverhang, strip.y() - extra / 2,
                                strip.width() + 2 * kSliderOverhang, int(kSliderHeight));
  m_sliderEntrance->raise();
}

bool WelcomePage::eventFilter(QObject* watched, QEvent* event) {
  // A move counts as well as a resize, since the strip can shift without changing size. The event
  // is passed on, not consumed.
  if (watched == m_sliderStrip &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    placeSlider();
  return QWidget::eventFilter(watched, event);
}

void WelcomePage::startTicker() {
  // The clock doubles as the running flag: a second show without a hide between them must not
  // connect or acquire twice, as stopTicker undoes just one of each.
  if (m_clock) return;
  m_clock = AnimationClock::of(this);
  // Marks that no frame has come yet, so that onFrame takes its start from the next one and the
  // sun begins again at midnight after each hide.
  m_startMs = -1;
  m_tick = connect(m_clock, &AnimationClock::ticked, this, &WelcomePage::onFrame);
  m_clock->acquire();
}

void WelcomePage::stopTicker() {
  // Also covers a clock destroyed before the page: the QPointer is null then and the connection
  // went with its sender.
  if (!m_clock) return;
  disconnect(m_tick);
  m_clock->release();
  m_clock = nullptr;
}

void WelcomePage::onFrame(qint64 nowMs) {
  // Time counts from the first frame, not from the clock's own zero: with a first frame at 5000
  // ms, the one at 9000 ms gives 4000 ms elapsed, which is noon.
  if (m_startMs < 0) m_startMs = nowMs;
  m_elapsedMs = nowMs - m_startMs;
  // Changes a copy of the current parameters, so the size, line and edge settings from buildBody
  // are kept.
  SunlightSliderParams params = m_slider->params();
  params.fixedTime = sliderValueAt(m_elapsedMs);
  m_slider->setParams(std::move(params));
}

void WelcomePage::alignHeading() {
  m_eyebrow->setAlignment(startEdge(layoutDirection()));
  m_wordmark->setAlignment(startEdge(layoutDirection()));
}

void WelcomePage::retranslate() {
  // Alignment needs no translations, so it is done before the return for a page without a
  // localization scope.
  alignHeading();
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  // The globe names itself: it has no words of its own.
  m_language->setToolTip(l10n.settingsLanguageTitle());
  setSpacedText(m_eyebrow, l10n.onboardingWelcomeTo().toUpper(), kEyebrowSpacing);
  m_wordmark->setText(twoLineWordmark(l10n.appName()));
  m_tagline->setText(l10n.onboardingWelcomeTagline());
  // Null unless the page was opened with a reason.
  if (m_notice) m_notice->setText(l10n.onboardingWelcomeSessionEnded());
  // The link always sits on the pale sun, whatever the theme.
  m_signInText->setText(QString("<span style=\"color:%1\">").arg(kLinkOnSun.name()) +
                        l10n.onboardingAlreadyHaveAccount().toHtmlEscaped() + " <b>" +
                        l10n.onboardingSignIn().toHtmlEscaped() + "</b></span>");
  // The label must have the size of its new text before the options hand it to the link again.
  m_signInText->adjustSize();
  m_getStarted->setOptions(getStartedOptions());
  m_signIn->setOptions(signInOptions());
}

PrimaryButton::Options WelcomePage::getStartedOptions() {
  PrimaryButton::Options options;
  options.onPressed = [this] { push(kSetupLocation); };
  options.fillWidth = true;
  // The button is first built when the page may have no localization scope above it; it then stays
  // without a label until retranslate sets these options again.
  if (LocalizationScope::find(this))
    options.label = AppLocalizations::of(this).onboardingGetStarted();
  return options;
}

LinkButton::Options WelcomePage::signInOptions() {
  LinkButton::Options options;
  options.onPressed = [this] { push(kSignInLocation); };
  options.richLabel = m_signInText;
  return options;
}

void WelcomePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Texts come first as they can change the layout. The slider is then placed even if the strip
  // sends no resize or move of its own.
  retranslate();
  placeSlider();
  startTicker();
  // A page that is hidden and shown again, as when the user comes back to it, is logged once.
  if (!m_loggedOpen) {
    m_loggedOpen = true;
    startDetached(StatService::logScreenView("WelcomePage", "Welcome"));
    startDetached(StatService::logOnboardingStarted());
  }
}

void WelcomePage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  stopTicker();
}

void WelcomePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
  // A new direction leaves the words as they are, so only the heading's edge is set again.
  if (event->type() == QEvent::LayoutDirectionChange) alignHeading();
}

}  // namespace meridale

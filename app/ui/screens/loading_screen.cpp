/*
 * Centres an hourglass icon above a line of text, either bare or as the body of a page scaffold.
 * refresh sets the colours from the theme and picks the line at random. It runs at the end of the
 * constructor, on every show and on every language change, so each of these may change the line.
 * The constructor has to create the icon and label before calling it.
 */
#include "app/ui/screens/loading_screen.h"

#include <QEvent>
#include <QLabel>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {
constexpr int kLineGap = 16;
constexpr int kLoadingSideInset = 24;
}  // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QStringList& LoadingScreen::lines() {
  static const QStringList kLines = {
      "Making time work for us...",
      "Taking time by the hands...",
      "Watching the sands of time...",
      "Racing against the clock...",
      "Making up for lost time...",
      "Giving time a piece of our mind...",
      "Living on borrowed time...",
      "Winning the test of time...",
      "Consulting Father Time...",
      "Winding up the time machine...",
      "Calculating time differences in dog years...",
      "Borrowing a minute from tomorrow...",
      "Time traveling to fetch your data...",
      "Consulting the Doctor...",
      "Asking Big Ben for directions...",
      "Untangling the space-time continuum...",
      "Recalibrating the flux capacitor...",
      "Convincing time to fly...",
      "Waiting for the right moment...",
      "Turning back the hands of time...",
      "Searching through yesterday's tomorrow...",
      "Asking the groundhog for six more weeks...",
      "Stealing time in a bottle...",
      "Waiting for time to tell...",
      "Finding where time flies...",
      "Taking a walk down memory lane...",
      "Putting time in a bottle...",
  };
  return kLines;
}

LoadingScreen::LoadingScreen(Box& settings, bool showScaffold, QWidget* parent) : QWidget(parent) {
  // Has no parent yet; the scaffold or the outer layout below takes it over.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kLoadingSideInset, 0, kLoadingSideInset, 0);
  column->setSpacing(0);
  // Together with the stretch after the label, this keeps icon and text in the vertical centre.
  column->addStretch();
  m_icon = new KitIcon("hourglass_bottom", kIconSize, {}, content);
  column->addWidget(m_icon, 0, Qt::AlignHCenter);
  column->addSpacing(kLineGap);
  m_line = new QLabel(content);
  m_line->setAlignment(Qt::AlignCenter);
  // Lets a long line wrap on a narrow page instead of forcing the page wider.
  m_line->setWordWrap(true);
  column->addWidget(m_line);
  column->addStretch();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  if (showScaffold) {
    CustomScaffold::Options scaffold;
    scaffold.body = content;
    outer->addWidget(new CustomScaffold(settings, std::move(scaffold), this));
  } else {
    outer->addWidget(content);
  }
  // Gives the label a text before the first show, so size hints already count it; showEvent then
  // draws again.
  refresh();
}

void LoadingScreen::refresh() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  m_icon->setColor(withOpacity(theme.colors.primary, 0.7));
  applyTextStyle(m_line, {14, 500, 0, 1.0, withOpacity(theme.colors.onSurface, 0.7)},
                 theme.fontFamily);
  const QStringList& all = lines();
  // The upper bound is excluded, so 27 lines give indices 0 to 26. The list must not be empty, and
  // the same line can come up twice in a row.
  m_line->setText(all[QRandomGenerator::global()->bounded(int(all.size()))]);
}

void LoadingScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The lines are not translated, so here a language change only restyles the label and draws
  // another line.
  if (event->type() == QEvent::LanguageChange) refresh();
}

void LoadingScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

}  // namespace meridale

/*
 * Puts a page together as a column: title strip, optional app bar with divider, optional URL bar
 * and body, all inside a frame for wide windows. The constructor builds the column once. After
 * that, setting changes add or remove the URL bar, and each show applies the theme again. The
 * window's title is set at construction, when it changes on a visible page and when the page is
 * shown again.
 */
#include "app/ui/scaffold/custom_scaffold.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/scaffold/body_constraints_wrapper.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/scaffold/title_strip_metrics.h"
#include "app/ui/scaffold/url_bar.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/theme/letter_spacing.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/title_bar_strip.h"

namespace meridale {

namespace {

constexpr double kDividerOpacity = 0.1;

// Takes every press that reaches it, which is one no control below took, and ends editing.
class BodyArea : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Presses on empty space take the focus from a text field, wherever in the window it is.
    if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
    event->accept();
  }
};

class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setObjectName("divider");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The colour is looked up at each paint, so the line needs no update of its own when
    // applyTheme runs.
    QPainter(this).fillRect(
        rect(), withOpacity(ThemeProvider::colorSchemeOf(this).onSurface, kDividerOpacity));
  }
};

}  // namespace

TitleStrip::TitleStrip(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  // The strip only paints; presses on it go to the widget underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(scaffoldTitleStripHeight());
}

QString TitleStrip::name() const { return AppLocalizations::of(this).appName().toUpper(); }

QFont TitleStrip::nameFont() const {
  QFont font(ThemeProvider::themeOf(this).fontFamily);
  // A pixel size keeps the name independent of the screen's font scaling; the cast cuts off any
  // fraction.
  font.setPixelSize(int(kNameSize));
  font.setWeight(QFont::Normal);
  return spacedFor(font, kNameSpacing, name());
}

QRect TitleStrip::nameRect() const {
  // Equal insets keep the name centred across the strip. Moving only the top edge lowers the
  // centred text by half the drop, so a drop of 8 would lower it by 4.
  return rect().adjusted(kNameInset, macOS26OrLater() ? kNameDrop : 0, -kNameInset, 0);
}

void TitleStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_options.background) painter.fillRect(rect(), *m_options.background);
  painter.setFont(nameFont());
  painter.setPen(m_options.textColor.value_or(ThemeProvider::colorSchemeOf(this).onSurface));
  painter.drawText(nameRect(), Qt::AlignCenter, name());
}

CustomScaffold::CustomScaffold(Box& settings, Options options, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_options(std::move(options)) {
  m_page = new QWidget;
  // Without this the Window colour that applyTheme sets would not be painted.
  m_page->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(m_page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  TitleStrip::Options strip;
  // A strip without a background shows the page's colour behind it.
  if (!m_options.transparentTitleStrip) strip.background = m_options.titleStripColor;
  strip.textColor = m_options.titleColor;
  m_strip = new TitleStrip(strip, m_page);
  column->addWidget(m_strip);

  if (m_options.appBar) {
    // The bar's hint counts the strip, which lies above it here.
    const int barHeight = m_options.appBar->sizeHint().height() - titleBarStripHeight();
    // An adaptive bar with a hint of 74 and a strip of 34 gets 40; a collapsed one has a hint of
    // 34 and gets 0.
    m_options.appBar->setFixedHeight(std::max(0, barHeight));
    column->addWidget(m_options.appBar);
    if (!m_options.hideAppBarDivider) {
      m_divider = new Divider(m_page);
      column->addWidget(m_divider);
    }
  }

  // The body has a column of its own so that the URL bar can go in at index 0, whether or not an
  // app bar and a divider lie above.
  m_bodyColumn = new QVBoxLayout;
  m_bodyColumn->setSpacing(0);
  column->addLayout(m_bodyColumn, 1);
  m_bodyArea = new BodyArea(m_page);
  auto* insets = new QVBoxLayout(m_bodyArea);
  insets->setContentsMargins(m_options.bodyInsets);
  if (m_options.body) insets->addWidget(m_options.body);
  m_bodyColumn->addWidget(m_bodyArea, 1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The page was made without a parent; the frame takes it over here.
  m_frame = new BodyConstraintsWrapper(m_page, {}, this);
  outer->addWidget(m_frame);

  // Both calls need the finished tree: applyTheme uses the page and the frame, onSettingsChanged
  // the body column.
  applyTheme();
  onSettingsChanged();
  m_settings.listen({SettingsBox::kShowInSystemTray.key, SettingsBox::kShowUrlBar.key}, this,
                    [this] { onSettingsChanged(); });
  // Only when the page starts: a page that opens another gets its title back when that one
  // closes, through whoever pushed it.
  setSystemTitle(m_options.systemTitle);
}

CustomScaffold::~CustomScaffold() = default;

// On a hidden page the title is only stored; showEvent sets it when the page returns.
void CustomScaffold::updateSystemTitle(const std::optional<QString>& title) {
  if (title == m_options.systemTitle) return;
  m_options.systemTitle = title;
  if (isVisible()) setSystemTitle(title);
}

UrlBar* CustomScaffold::urlBar() const { return m_urlBar; }

bool CustomScaffold::showUrlBar() const { return m_settings.get(SettingsBox::kShowUrlBar, false); }

void CustomScaffold::onSettingsChanged() {
  // Each branch also checks whether the bar exists, so repeated calls with the same setting
  // neither add a second one nor delete twice.
  if (showUrlBar() && !m_urlBar) {
    m_urlBar = new UrlBar(m_page);
    m_bodyColumn->insertWidget(0, m_urlBar);
  } else if (!showUrlBar() && m_urlBar) {
    delete m_urlBar;
  }
  update();
}

void CustomScaffold::applyTheme() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const QColor background = m_options.backgroundColor.value_or(theme.pageBackground);
  applyTextColor(m_page, theme.colors.onSurface);
  // The palette is read after applyTextColor, so that anything the call changed in it is kept.
  QPalette palette = m_page->palette();
  palette.setColor(QPalette::Window, background);
  m_page->setPalette(palette);
  // The frame gets the page's own background, so the space beside a narrowed page matches it.
  m_frame->setOptions({background, m_options.limitBodyWidth});
}

// The first show only sets `m_shownBefore`, because the constructor has already set the title.
// Spontaneous shows come from the window system, as when a minimised window is restored, and leave
// both flag and title alone.
void CustomScaffold::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The theme is the one of the tree the page now sits in.
  applyTheme();
  // Shown again when the page above it is popped: nobody else gives the window its title
  // back when this page was reached with the one above it (a link to a page below it).
  if (!event->spontaneous() && std::exchange(m_shownBefore, true))
    setSystemTitle(m_options.systemTitle);
}

}  // namespace meridale

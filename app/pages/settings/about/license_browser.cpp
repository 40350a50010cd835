/*
 * Shows the shipped licences as two stacked pages, a list and one reused detail page. The
 * constructor builds both; openLicense() fills the detail page and switches to it, and showList()
 * switches back and empties it. Rows and openLicense() share the index into m_options.licenses, so
 * that list must keep its order after construction. Fonts and colours are left to applyTheme(),
 * which runs on each show, when the theme can be looked up through the ancestors.
 */
#include "app/pages/settings/about/license_browser.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/pages/settings/about/about_assets.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_nav_tile_section.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr int kBrowserInset = 16;
constexpr int kBrowserHeaderGap = 8;
constexpr int kBrowserListGap = 20;
constexpr double kBrowserNameSize = 20;
constexpr double kBrowserVersionSize = 13;
constexpr double kBrowserLegaleseSize = 12;
constexpr double kBrowserTextSize = 12;
constexpr double kBrowserDimmed = 0.7;

QLabel* browserCentredLabel() {
  auto* label = new QLabel;
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  return label;
}

// The title takes the remaining width; without one a stretch does, which keeps the back button at
// the left.
QWidget* browserBackBar(VellBackButton* back, QWidget* title = nullptr) {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(kBrowserInset / 2, kBrowserInset / 2, kBrowserInset, 0);
  row->setSpacing(kBrowserHeaderGap);
  row->addWidget(back);
  if (title)
    row->addWidget(title, 1);
  else
    row->addStretch(1);
  return bar;
}

}  // namespace

LicenseBrowser::LicenseBrowser(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_pages(new QStackedWidget) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_pages);
  // The order matters: the list is page 0 and the detail page 1, the indexes used by
  // openLicense(), showList() and showsLicense().
  m_pages->addWidget(buildList());
  m_pages->addWidget(buildDetail());
}

QWidget* LicenseBrowser::buildList() {
  // Must come before loadAsset() below, which reads the icon from the application's assets.
  registerAboutAssets();
  auto* content = new QWidget;
  auto* items = new QVBoxLayout(content);
  items->setContentsMargins(kBrowserInset, kBrowserInset, kBrowserInset, kBrowserInset);
  items->setSpacing(0);
  auto* icon = new QLabel;
  icon->setObjectName("applicationIcon");
  const QImage picture = loadAsset(m_options.applicationIcon, kIconSize * 2).image;
  // Scaled to 128 device pixels and marked with a ratio of 2, so it shows as 64 logical pixels.
  // The label has a fixed size, so the header keeps its height even when the picture is null.
  QPixmap pixmap = QPixmap::fromImage(
      picture.scaled(kIconSize * 2, kIconSize * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  pixmap.setDevicePixelRatio(2);
  icon->setPixmap(pixmap);
  icon->setFixedSize(kIconSize, kIconSize);
  items->addWidget(icon, 0, Qt::AlignHCenter);
  items->addSpacing(kBrowserHeaderGap);
  // The header labels are kept as members because applyTheme() styles them later, and the version
  // can still change through setApplicationVersion().
  m_name = browserCentredLabel();
  m_name->setText(m_options.applicationName);
  items->addWidget(m_name);
  m_version = browserCentredLabel();
  m_version->setObjectName("applicationVersion");
  m_version->setText(m_options.applicationVersion);
  items->addWidget(m_version);
  items->addSpacing(kBrowserHeaderGap);
  m_legalese = browserCentredLabel();
  m_legalese->setObjectName("applicationLegalese");
  m_legalese->setText(m_options.applicationLegalese);
  items->addWidget(m_legalese);
  items->addSpacing(kBrowserListGap);

  QList<QWidget*> rows;
  // Each row captures its index, not the package, and openLicense() looks the package up again.
  // The first row rounds the top of the section and the last the bottom; a single row does both.
  for (int i = 0; i < m_options.licenses.size(); ++i) {
    const ShippedLicense& license = m_options.licenses[i];
    auto* version = new QLabel(license.version);
    auto* row = new SettingsNavTile({.title = license.name,
                                     .onTap = [this, i] { openLicense(i); },
                                     .roundTop = i == 0,
                                     .roundBottom = i == m_options.licenses.size() - 1,
                                     .subtitle = version,
                                     .showLeading = false});
    m_rows.append(row);
    rows.append(row);
  }
  // With no packages the section is left out altogether, and the header stands alone.
  if (!rows.isEmpty()) items->addWidget(new SettingsNavTileSection({.children = rows}));
  items->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  makeClearScrollArea(scroll, this);

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // From the list the back control leaves the page.
  column->addWidget(browserBackBar(new VellBackButton));
  column->addWidget(scroll, 1);
  return page;
}

// Builds the detail page with empty labels and an empty text field; nothing is read from the
// resources until a package is opened.
QWidget* LicenseBrowser::buildDetail() {
  auto* heading = new QWidget;
  auto* lines = new QVBoxLayout(heading);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(0);
  m_licenseTitle = new QLabel;
  m_licenseTitle->setObjectName("licenseTitle");
  m_licenseVersion = new QLabel;
  lines->addWidget(m_licenseTitle);
  lines->addWidget(m_licenseVersion);

  m_text = new QPlainTextEdit;
  m_text->setObjectName("licenseText");
  m_text->setReadOnly(true);
  m_text->setFrameShape(QFrame::NoFrame);
  // Lines wrap at the width of the field, so long licence lines need no sideways scrolling.
  m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Both the viewport's own fill and the style sheet background are turned off, so the page behind
  // shows through the text field.
  m_text->viewport()->setAutoFillBackground(false);
  m_text->setStyleSheet("QPlainTextEdit { background: transparent; }");

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kBrowserHeaderGap);
  // Unlike the list's back button, this one gets a handler, so it returns to the list instead of
  // leaving the page.
  column->addWidget(
      browserBackBar(new VellBackButton({.onPressed = [this] { showList(); }}), heading));
  auto* body = new QWidget;
  auto* inset = new QVBoxLayout(body);
  inset->setContentsMargins(kBrowserInset, 0, kBrowserInset / 2, 0);
  inset->addWidget(m_text);
  column->addWidget(body, 1);
  return page;
}

void LicenseBrowser::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Repeated on each show, so a theme changed while the browser was hidden is picked up.
  applyTheme();
}

// Styles the widgets of both pages, including the one not currently shown, so switching pages
// needs no further styling.
void LicenseBrowser::applyTheme() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const QColor on = theme.colors.onSurface;
  applyTextStyle(m_name, {kBrowserNameSize, 600, 0, 1.2, on}, theme.fontFamily);
  applyTextStyle(m_version, {kBrowserVersionSize, 400, 0, 1.3, withOpacity(on, kBrowserDimmed)},
                 theme.fontFamily);
  applyTextStyle(m_legalese, {kBrowserLegaleseSize, 400, 0, 1.3, withOpacity(on, kBrowserDimmed)},
                 theme.fontFamily);
  applyTextStyle(m_licenseTitle, {16, 600, 0, 1.2, on}, theme.fontFamily);
  applyTextStyle(m_licenseVersion,
                 {kBrowserLegaleseSize, 400, 0, 1.2, withOpacity(on, kBrowserDimmed)},
                 theme.fontFamily);
  // The system's fixed-width font keeps the column alignment found in plain text licences.
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(int(kBrowserTextSize));
  m_text->setFont(mono);
  applyTextColor(m_text, on);
  makeClearScrollBar(m_text->verticalScrollBar(), this);
}

void LicenseBrowser::setApplicationVersion(const QString& version) {
  // The options are updated along with the label, so the two stay in step. The label exists from
  // construction on, so this may be called before the first show.
  m_options.applicationVersion = version;
  m_version->setText(version);
}

void LicenseBrowser::openLicense(int index) {
  // An index outside the list changes nothing: the current page and its text stay as they are.
  if (index < 0 || index >= m_options.licenses.size()) return;
  const ShippedLicense& license = m_options.licenses[index];
  m_licenseTitle->setText(license.name);
  m_licenseVersion->setText(license.version);
  // The texts are read from the resource at each opening, not held for all packages. Everything is
  // filled in before the page is switched, so the previous package does not flash up.
  m_text->setPlainText(license.text());
  m_pages->setCurrentIndex(1);
}

void LicenseBrowser::showList() {
  m_pages->setCurrentIndex(0);
  // Drops the text, which can be long, once its page is hidden. The title and version stay until
  // the next opening overwrites them.
  m_text->clear();
}

// Asks the stack itself, so there is no separate flag to keep in step.
bool LicenseBrowser::showsLicense() const { return m_pages->currentIndex() == 1; }

}  // namespace meridale

/*
 * Builds the about card on its first show and refills its version chip once the package
 * information is there. The constructor only creates an empty layout and asks for that
 * information; build() waits for showEvent() because texts and theme are looked up starting from
 * this widget. build() fills the member lists while it creates rows and buttons, and a language
 * change discards the content and runs it again. The answer and the content may come in either
 * order, since both paths end in applyVersion(), which reads the stored answer. Buttons and rows
 * with an address end in open(), while the licences button pushes a route.
 */
#include "app/pages/settings/about/about_tile.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/about/contact_card.h"
#include "app/routing/router_helper.h"
#include "app/ui/elements/ghost_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/kit/gesture_detector_with_cursor.h"
#include "app/ui/kit/url_opener.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/settings_tiles/vell_settings_tile.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

namespace {

// Distances are in logical pixels. The heading gap separates a heading from what it heads, the
// section gap one section from the next.
constexpr int kAboutTileInset = 16;
constexpr int kAboutHeadingGap = 8;
constexpr int kAboutSectionGap = 20;
constexpr int kAboutPersonGap = 12;
constexpr int kAboutRowGap = 8;
constexpr int kAboutButtonGap = 8;
constexpr double kAboutHeadingSize = 11;
constexpr int kAboutHeadingWeight = 300;
constexpr double kAboutHeadingOpacity = 0.7;
constexpr double kAboutChipSize = 12;
constexpr double kAboutChipSpacing = 2;
constexpr int kAboutChipWeight = 600;
constexpr int kAboutChipRadius = 4;
constexpr double kAboutCopyrightSize = 12;
constexpr int kAboutPictureIconSize = 18;

// The line between the card's two parts and between its last buttons.
class AboutDivider : public QWidget {
 public:
  AboutDivider() { setFixedHeight(1); }

 protected:
  // The colour is looked up at each paint instead of being stored, so a repaint is enough to pick
  // up another theme.
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), ThemeProvider::themeOf(this).divider);
  }
};

// `picture` tinted in one colour, keeping its shape.
QPixmap tintedPicture(const QString& assetPath, const QColor& color, qreal ratio) {
  // Decoding is asked for at 36 pixels, twice the shown size of 18. A picture that cannot be read
  // comes back as a null pixmap, which leaves the button with its text.
  QImage image = loadAsset(assetPath, int(kAboutPictureIconSize * 2)).image;
  if (image.isNull()) return {};
  // The alpha channel is needed for the tinting below. Scaling is to device pixels: at a ratio of
  // 1.5 the box is 27 by 27, which the ratio set on the pixmap turns back into 18 logical pixels.
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
              .scaled(QSize(kAboutPictureIconSize, kAboutPictureIconSize) * ratio,
                      Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter painter(&image);
  // SourceIn keeps the alpha already in the image and replaces its colour, so the fill shows only
  // where the picture is opaque.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), color);
  // Painting has to end before the image is converted to a pixmap.
  painter.end();
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

// A secondary button whose icon is a tinted picture of the application's assets.
class PictureSecondaryButton : public SecondaryButton {
 public:
  // The row of picture and text is built once, with the tint and pixel ratio known at
  // construction. A later change of either needs a new button, as happens when the card is
  // rebuilt.
  PictureSecondaryButton(Options options, const QString& assetPath, const QColor& tint,
                         const QColor& labelColor)
      : SecondaryButton(options), m_label(new QWidget(this)) {
    auto* row = new QHBoxLayout(m_label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ButtonBase::kGap);
    auto* picture = new QLabel;
    picture->setPixmap(tintedPicture(assetPath, tint, devicePixelRatioF()));
    picture->setFixedSize(kAboutPictureIconSize, kAboutPictureIconSize);
    auto* text = new QLabel(options.label);
    text->setFont(labelFont(std::nullopt));
    applyTextColor(text, labelColor);
    row->addWidget(picture);
    row->addWidget(text);
    // Without this the row and its labels would take the mouse events meant for the button below
    // them.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Virtual calls made during the base constructor cannot reach content() of this class, so the
    // options are set again now that m_label is complete. This comes last because the label text
    // is still read from `options` above.
    setOptions(std::move(options));
  }

 protected:
  // Starts from the base's content and swaps in the prepared row. The icon is cleared because the
  // picture is already part of that row.
  Content content() const override {
    Content c = SecondaryButton::content();
    c.richLabel = m_label;
    c.icon.clear();
    return c;
  }

 private:
  QWidget* m_label;
};

}  // namespace

AboutTile::AboutTile(AboutLinks links, std::function<QCoro::Task<PackageInfo>()> packageInfo,
                     QWidget* parent)
    : QWidget(parent), m_links(std::move(links)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The answer is stored before it is applied, so it survives when the chip does not exist yet and
  // when the card is rebuilt later.
  askPackageInfo(this, std::move(packageInfo), [this](PackageInfoState answer) {
    m_version = std::move(answer);
    applyVersion();
  });
}

void AboutTile::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A null m_content also covers a build() that gave up for want of a localization scope; the next
  // show then tries again.
  if (!m_content) build();
}

void AboutTile::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange && m_content) {
    // The old card leaves the layout at once but is destroyed later from the event loop, so the
    // new one does not have to share the space with it. build() resets the lists that still point
    // into the old card.
    layout()->removeWidget(m_content);
    m_content->deleteLater();
    m_content = nullptr;
    build();
  }
}

// The label has no parent yet; the layout it is added to takes it over. Its colour is fixed here
// from the current theme.
QWidget* AboutTile::heading(const QString& text) {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  auto* label = new QLabel(text);
  applyTextStyle(label,
                 {kAboutHeadingSize, kAboutHeadingWeight, 0, 1.0,
                  withOpacity(theme.colors.onSurface, kAboutHeadingOpacity)},
                 theme.fontFamily);
  return label;
}

void AboutTile::open(const QString& url) {
  if (!url.isEmpty()) UrlOpener::of(this)->open(QUrl(url));
}

// Adds one card and one row per call, which keeps m_cards and m_personRows parallel: index 0 is
// the maker, index 1 the first author.
QWidget* AboutTile::personRow(const ContactImage& image, const QString& name, const QString& url) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(kAboutPersonGap);
  auto* card = new ContactCard(image, QUrl(url));
  m_cards.append(card);
  line->addWidget(card);
  auto* text = new QLabel(name);
  text->setObjectName("personName");
  line->addWidget(text, 1);
  // Without an address the bare row is returned, so it gets neither a pointing cursor nor a tap
  // handler.
  if (url.isEmpty()) {
    m_personRows.append(row);
    return row;
  }
  // The detector wraps the row and is what the list and the caller receive. A click on the picture
  // is accepted by the card itself, so it does not open the address a second time here.
  auto* tappable = new GestureDetectorWithCursor(row, [this, url] { open(url); });
  m_personRows.append(tappable);
  return tappable;
}

// Fills m_contactButtons and lays them out. The grid is returned even when no address is set, so
// the caller must check the list before using it.
QWidget* AboutTile::contactGrid() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  const ColorScheme& scheme = ThemeProvider::colorSchemeOf(this);
  const QColor tint =
      scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
  const auto options = [this](const QString& label, const QString& url) {
    SecondaryButton::Options o;
    o.label = label;
    o.fillWidth = true;
    // The address is captured by value because the handler outlives this call.
    o.onPressed = [this, url] { open(url); };
    return o;
  };
  if (!m_links.contactEmail.isEmpty()) {
    SecondaryButton::Options mail =
        options(texts.settingsAboutEmailAction(), "mailto:" + m_links.contactEmail);
    mail.icon = "mail";
    m_contactButtons.append(new SecondaryButton(std::move(mail)));
  }
  const struct {
    const char* label;
    const char* picture;
    QString url;
  } pictured[] = {{"Discord", "assets/discord_white_256x.png", m_links.discord},
                  {"Bluesky", "assets/bluesky.png", m_links.bluesky},
                  {"Twitter / X", "assets/x_logo_148x.png", m_links.x}};
  for (const auto& link : pictured) {
    if (link.url.isEmpty()) continue;
    m_contactButtons.append(new PictureSecondaryButton(options(link.label, link.url), link.picture,
                                                       tint, scheme.onSurface));
  }
  auto* grid = new QWidget;
  auto* cells = new QGridLayout(grid);
  cells->setContentsMargins(0, 0, 0, 0);
  cells->setSpacing(kAboutButtonGap);
  cells->setColumnStretch(0, 1);
  cells->setColumnStretch(1, 1);
  // Two equal columns, filled row by row: with four buttons, index 2 lands in row 1, column 0 and
  // index 3 in row 1, column 1. A left-out link makes the following ones move up.
  for (int i = 0; i < m_contactButtons.size(); ++i)
    cells->addWidget(m_contactButtons[i], i / 2, i % 2);
  return grid;
}

void AboutTile::build() {
  // Texts cannot be resolved without a scope. Returning before anything is touched keeps m_content
  // null.
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  // These pointers belong to the previous content and must go before the helpers below append to
  // the lists.
  m_cards.clear();
  m_personRows.clear();
  m_contactButtons.clear();
  m_legalButtons.clear();

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* first = new QWidget;
  auto* items = new QVBoxLayout(first);
  items->setContentsMargins(kAboutTileInset, kAboutTileInset, kAboutTileInset, kAboutTileInset);
  items->setSpacing(0);
  items->addWidget(heading(texts.settingsAboutDevelopedByHeading()));
  items->addSpacing(kAboutHeadingGap);
  items->addWidget(personRow({.assetPath = kMakerPicture}, kMakerName, m_links.makerWebsite));
  if (!m_links.authors.isEmpty()) {
    items->addSpacing(kAboutSectionGap);
    items->addWidget(heading(texts.settingsAboutAuthorsHeading()));
    for (int i = 0; i < m_links.authors.size(); ++i) {
      const AboutAuthor& author = m_links.authors[i];
      items->addSpacing(i == 0 ? kAboutHeadingGap : kAboutRowGap);
      items->addWidget(personRow({.networkUrl = author.pictureUrl}, author.name, author.website));
    }
  }
  // Has to run before the check, since it is what fills m_contactButtons.
  QWidget* contacts = contactGrid();
  if (!m_contactButtons.isEmpty()) {
    items->addSpacing(kAboutSectionGap);
    items->addWidget(heading(texts.settingsAboutContactHeading()));
    items->addSpacing(kAboutHeadingGap);
    items->addWidget(contacts);
  } else {
    // The empty grid was never given a parent, so nothing else would free it.
    delete contacts;
  }
  items->addSpacing(kAboutSectionGap);
  items->addWidget(heading(texts.settingsAboutAppInfoHeading()));
  items->addSpacing(kAboutHeadingGap);
  auto* versionRow = new QHBoxLayout;
  versionRow->setSpacing(kAboutRowGap);
  versionRow->addWidget(new QLabel(texts.settingsAboutVersionLabel()));
  m_versionChip = new QLabel;
  m_versionChip->setObjectName("versionChip");
  QFont chip(theme.fontFamily);
  chip.setPixelSize(int(kAboutChipSize));
  chip.setLetterSpacing(QFont::AbsoluteSpacing, kAboutChipSpacing);
  chip.setWeight(QFont::Weight(kAboutChipWeight));
  m_versionChip->setFont(chip);
  // The two-argument arg() replaces %1 and %2 in one pass, then the radius takes %3. name() gives
  // the colour as #rrggbb, without alpha.
  m_versionChip->setStyleSheet(
      QString("QLabel { background: %1; color: %2; border-radius: %3px;"
              " padding: 2px 6px; }")
          .arg(theme.colors.tertiaryContainer.name(), theme.colors.onTertiaryContainer.name())
          .arg(kAboutChipRadius));
  versionRow->addWidget(m_versionChip);
  versionRow->addStretch(1);
  items->addLayout(versionRow);
  items->addSpacing(kAboutRowGap);
  auto* copyright = new QLabel(texts.settingsAboutCopyright());
  copyright->setWordWrap(true);
  QFont small(theme.fontFamily);
  small.setPixelSize(int(kAboutCopyrightSize));
  copyright->setFont(small);
  items->addWidget(copyright);
  column->addWidget(first);
  column->addWidget(new AboutDivider);

  // Makes a full-width row with square corners and a trailing icon, and records it, so the order
  // of the calls below is the order of legalButtons().
  const auto legal = [this](const QString& label, const QString& icon,
                            std::function<void()> onPressed) {
    GhostButton::Options o;
    o.label = label;
    o.icon = icon;
    o.iconAtEnd = true;
    o.mainAxisAlignment = Qt::AlignLeft;
    o.fillWidth = true;
    o.shape = CornerRadii{0, 0, 0, 0};
    o.onPressed = std::move(onPressed);
    auto* button = new GhostButton(std::move(o));
    m_legalButtons.append(button);
    return button;
  };
  if (!m_links.productWebsite.isEmpty()) {
    const QString site = m_links.productWebsite;
    column->addWidget(legal(texts.commonPrivacyPolicyAction(), "open_in_new",
                            [this, site] { open(site + "/privacy-policy"); }));
    column->addWidget(new AboutDivider);
    column->addWidget(legal(texts.settingsAboutTermsAction(), "open_in_new",
                            [this, site] { open(site + "/terms-and-conditions"); }));
    column->addWidget(new AboutDivider);
  }
  // Shown whatever links are set, with no trailing icon. The push is a coroutine that the handler
  // cannot await, so it is started detached; the title is looked up at the tap, in the language
  // then in use.
  column->addWidget(legal(texts.settingsAboutViewLicensesAction(), {}, [this] {
    startDetached(RouterHelper::pushTitleNamed(this, "/licenses",
                                               AppLocalizations::of(this).settingsAboutTitle()));
  }));

  // The tile gets no margins, so dividers and legal buttons reach its edges; the upper part brings
  // its own inset.
  auto* card = new VellSettingsTile(content, QMargins(0, 0, 0, 0));
  m_content = card;
  layout()->addWidget(card);
  applyVersion();
}

void AboutTile::applyVersion() {
  // The answer may arrive before the first build, when there is no chip. Version 1.2.3 with build
  // 45 reads "v1.2.3 (45)".
  if (m_versionChip) m_versionChip->setText(packageVersionText(this, m_version, true));
}

}  // namespace meridale

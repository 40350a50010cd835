/*
 * Builds a vertically centred column of picture, texts and optional buttons, then fills it in
 * separately. The constructor decides once, from the options, which parts exist; parts left out
 * keep null pointers. refresh supplies the texts, colours and button actions, and runs on every
 * show and on a language change while visible. It therefore has to check the optional parts before
 * touching them, and it leaves the layout alone.
 */
#include "app/ui/screens/error_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/kit/decorated_box.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr int kSideInset = 24;
constexpr int kPictureGap = 16;
constexpr int kTitleGap = 8;
constexpr int kDetailGap = 16;
constexpr int kButtonsGap = 24;
constexpr int kButtonSpacing = 8;
constexpr double kDetailRadius = 8;
constexpr int kDetailInset = 12;

// The pointer form of any_cast gives null on a mismatch instead of throwing. Only the exact types
// match: a const char* or an empty any yields no text, and so no detail box.
std::optional<QString> errorText(const std::any& error) {
  if (const auto* text = std::any_cast<QString>(&error)) return *text;
  if (const auto* text = std::any_cast<std::string>(&error)) return QString::fromStdString(*text);
  return std::nullopt;
}

QLabel* centredLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// m_options is declared before m_variants, so it is already filled when the variants are read from
// it. Keeping the variants as a member is what holds the same title and message through later
// refreshes.
ErrorScreen::ErrorScreen(Box& settings, Options options, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_options(std::move(options)),
      m_variants(m_options.variants.value_or(ErrorScreenVariants())) {
  // Has no parent yet; the scaffold or the outer layout takes it over at the end of the
  // constructor.
  m_column = new QWidget;
  auto* column = new QVBoxLayout(m_column);
  column->setContentsMargins(kSideInset, 0, kSideInset, 0);
  column->setSpacing(0);
  // Shares the spare height with the stretch added after the last part, which centres the content.
  column->addStretch();

  m_picture = new QLabel(m_column);
  m_picture->setFixedSize(kPictureSize, kPictureSize);
  column->addWidget(m_picture, 0, Qt::AlignHCenter);
  column->addSpacing(kPictureGap);
  m_title = centredLabel(m_column);
  column->addWidget(m_title);
  column->addSpacing(kTitleGap);
  m_message = centredLabel(m_column);
  column->addWidget(m_message);

  if (const std::optional<QString> text = errorText(m_options.error)) {
    // Each optional part brings its own gap, so leaving it out leaves no hole in the column.
    column->addSpacing(kDetailGap);
    m_detail = new DecoratedBox({}, m_column);
    auto* inset = new QVBoxLayout(m_detail);
    inset->setContentsMargins(kDetailInset, kDetailInset, kDetailInset, kDetailInset);
    m_detailText = centredLabel(m_detail);
    m_detailText->setText(*text);
    inset->addWidget(m_detailText);
    column->addWidget(m_detail);
  }

  if (m_options.onGoBack || m_options.onRetry) {
    column->addSpacing(kButtonsGap);
    m_buttons = new QWidget(m_column);
    m_buttons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kButtonSpacing);
    row->addStretch();
    if (m_options.onGoBack) {
      m_goBackLabel = new QLabel;
      // Starts with empty options; refresh sets its icon, action and colour before it can be used.
      m_goBack = new VellTextButton(m_goBackLabel, {}, m_buttons);
      row->addWidget(m_goBack);
    }
    if (m_options.onRetry) {
      m_retryLabel = new QLabel;
      m_retry = new VellTextButton(m_retryLabel, {}, m_buttons);
      row->addWidget(m_retry);
    }
    row->addStretch();
    column->addWidget(m_buttons);
  }
  column->addStretch();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  if (m_options.showScaffold) {
    CustomScaffold::Options scaffold;
    scaffold.body = m_column;
    outer->addWidget(new CustomScaffold(settings, std::move(scaffold), this));
  } else {
    outer->addWidget(m_column);
  }
}

// Works in device pixels: size 84 at a ratio of 1.5 gives a 126 by 126 pixmap, which still shows
// as 84 logical pixels.
QPixmap ErrorScreen::tintedPicture(const QColor& color, int size, double devicePixelRatio) {
  const int pixels = int(std::lround(size * devicePixelRatio));
  QPixmap pixmap(pixels, pixels);
  // A new pixmap's content is undefined, and leftover coverage would be coloured along with the
  // drawing.
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pixmap.rect(), QImage(kPicture));
    // The drawing is a mask: keep its coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
  }
  // Set only after painting. Set earlier, it would scale the painter's coordinates while
  // pixmap.rect() still counts device pixels, and the drawing would overrun the pixmap.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

// Texts and colours are read again on every rebuild; the two variant indices stay.
void ErrorScreen::refresh() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const ColorScheme& colors = theme.colors;
  const AppLocalizations& l10n = AppLocalizations::of(this);

  // The tint is baked into the pixels, so a new theme colour or screen ratio needs a new picture.
  m_picture->setPixmap(tintedPicture(colors.error, kPictureSize, devicePixelRatioF()));
  applyTextStyle(m_title, {18, 600, 0, 1.0, colors.error}, theme.fontFamily);
  m_title->setText(m_variants.title(l10n));
  applyTextStyle(m_message, {14, 400, 0, 1.0, withOpacity(colors.onSurface, 0.7)},
                 theme.fontFamily);
  const AppNumberFormat numbers = AppNumberFormat::of(this, &m_settings);
  m_message->setText(
      m_variants.message(l10n, [&numbers](const QString& text) { return numbers.digits(text); }));

  if (m_detail) {
    Decoration box;
    box.color = withOpacity(colors.error, 0.1);
    box.radii = {kDetailRadius, kDetailRadius, kDetailRadius, kDetailRadius};
    // The cast holds because the constructor puts nothing but a DecoratedBox in m_detail.
    static_cast<DecoratedBox*>(m_detail)->setDecoration(box);
    applyTextStyle(m_detailText, {12, 400, 0, 1.0, colors.onSurface}, theme.fontFamily);
  }
  if (m_goBack) {
    m_goBackLabel->setText(l10n.onboardingGoBackActionTitleCase());
    VellTextButton::Options back;
    back.icon = "arrow_back";
    // Copied, not moved: the next refresh needs the action again.
    back.onPressed = m_options.onGoBack;
    back.foregroundColor = colors.onSurface;
    m_goBack->setOptions(std::move(back));
  }
  if (m_retry) {
    m_retryLabel->setText(l10n.shellErrorRetryAction());
    VellTextButton::Options retry;
    retry.icon = "refresh";
    retry.onPressed = m_options.onRetry;
    m_retry->setOptions(std::move(retry));
  }
}

void ErrorScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A hidden screen can skip the change, since showEvent refreshes it before it is seen again.
  if (event->type() == QEvent::LanguageChange && isVisible()) refresh();
}

void ErrorScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

}  // namespace meridale

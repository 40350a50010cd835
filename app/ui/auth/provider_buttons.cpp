/*
 * Draws the provider sign-in buttons and ties them to AuthFlow. VellAuthButton and
 * VellPhoneVerificationButton own a flow and start it when pressed; VellOAuthProviderButtonBase
 * starts nothing itself, but calls onTap and follows a flow attached from outside. For
 * VellAuthButton and the base button, a statusChanged signal updates the spinner, which shows
 * while the flow is working. Both take their glyph from resolveProviderButtonGlyph, so a provider
 * without one cannot be drawn.
 */
#include "app/ui/auth/provider_buttons.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/ui/auth/auth_flow.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/settings_tiles/vell_icon_loading_button.h"
#include "app/ui/theme/theme_provider.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {

constexpr char16_t kGoogleGlyph = 0xf1a0;
constexpr char16_t kAppleGlyph = 0xf179;
constexpr const char* kAppleProvider = "apple.com";
constexpr const char* kPhoneProvider = "phone";
const QColor kGoogleBlue(0x42, 0x85, 0xf4);

bool showsSpinner(const AuthFlowStatus& status) { return status.isWorking(); }

}  // namespace

// An id without a glyph throws: "apple.com" gives a one-character string, while "phone" ends in
// the exception. VellAuthButton calls this from its constructor, so a wrong id fails there, but
// the base button calls it only while painting.
QString resolveProviderButtonGlyph(const std::string& providerId) {
  if (providerId == AuthService::kGoogleProvider) return QString(QChar(kGoogleGlyph));
  if (providerId == kAppleProvider) return QString(QChar(kAppleGlyph));
  throw std::invalid_argument("Unknown providerId " + providerId);
}

QFont providerGlyphFont(int pixelSize) {
  QFont font(QStringLiteral("FontAwesome"));
  font.setPixelSize(pixelSize);
  // Stops Qt from filling in a missing glyph from some other font.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

// The flow takes its action and provider id from m_options, not from the moved-from parameter, so
// m_options must be declared ahead of m_flow in the class.
VellAuthButton::VellAuthButton(AuthService& auth, Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_flow(new AuthFlow(auth, m_options.action, m_options.provider.providerId, this)),
      m_button(nullptr) {
  setObjectName(QString::fromStdString(m_options.provider.providerId));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The icon is made from the options the button starts with.
  m_button = new VellIconLoadingButton(buttonOptions(), this);
  layout->addWidget(m_button);
  // Connected last, because refresh() uses m_button.
  connect(m_flow, &AuthFlow::statusChanged, this, &VellAuthButton::refresh);
}

void VellAuthButton::setBusy(bool busy) {
  // Busy blocks presses but shows no spinner: loading follows the flow alone.
  m_options.isBusy = busy;
  refresh();
}

void VellAuthButton::refresh() { m_button->setOptions(buttonOptions()); }

VellIconLoadingButton::Options VellAuthButton::buttonOptions() {
  const QString glyph = resolveProviderButtonGlyph(m_options.provider.providerId);
  QPointer<VellAuthButton> self = this;
  return {
      .icon =
          [glyph] {
            auto* icon = new QLabel(glyph);
            icon->setObjectName("logo");
            icon->setFont(providerGlyphFont(kIconSize));
            icon->setAlignment(Qt::AlignCenter);
            icon->setFixedSize(kIconSize, kIconSize);
            QPalette palette = icon->palette();
            palette.setColor(QPalette::WindowText, Qt::black);
            icon->setPalette(palette);
            // Inside the button the label would draw in the page's button text colour, white
            // on the sky: blank on the white square.
            icon->setForegroundRole(QPalette::WindowText);
            return icon;
          },
      .loading = showsSpinner(m_flow->status()),
      .onPressed =
          [self] {
            // isBusy and the status are read at press time, so a second press while the flow is
            // working starts nothing.
            if (!self || self->m_options.isBusy || showsSpinner(self->m_flow->status())) return;
            self->m_flow->signInWithProvider();
          },
      .color = QColor(Qt::black),
      .backgroundColor = QColor(Qt::white),
      .insets = m_options.insets,
  };
}

VellOAuthProviderButtonBase::VellOAuthProviderButtonBase(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_isLoading(m_options.isLoading),
      m_spinner(new Spinner(kGoogleBlue, this)) {
  setObjectName(QString::fromStdString(m_options.provider.providerId));
  setFixedSize(side(), side());
  setCursor(Qt::PointingHandCursor);
  const int spinner = m_options.compact ? kCompactSpinnerBox : kSpinnerBox;
  // Centres the spinner: a 20 box in a 40 button would start at (40 - 20) / 2 = 10 on both axes.
  m_spinner->setGeometry((side() - spinner) / 2, (side() - spinner) / 2, spinner, spinner);
  m_spinner->setVisible(m_isLoading);
}

void VellOAuthProviderButtonBase::attach(AuthFlow* flow) {
  // The old flow is cut off first, so it can no longer drive the spinner. Passing null just
  // detaches and leaves the loading state as it is.
  disconnect(m_flowConnection);
  m_flow = flow;
  if (flow)
    m_flowConnection =
        connect(flow, &AuthFlow::statusChanged, this, &VellOAuthProviderButtonBase::onFlowChanged);
}

void VellOAuthProviderButtonBase::onFlowChanged() {
  if (!m_flow) return;
  // An error only ends the spinner: the flow's owner shows it.
  setLoading(showsSpinner(m_flow->status()));
}

void VellOAuthProviderButtonBase::setLoading(bool loading) {
  m_isLoading = loading;
  m_spinner->setVisible(loading);
  // paintEvent leaves the glyph out while loading, so the button needs a repaint as well as the
  // spinner change.
  update();
}

void VellOAuthProviderButtonBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (m_options.compact) {
    const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
    // An invalid surfaceContainer means the theme gives none, and surface takes its place.
    const QColor box = colors.surfaceContainer.isValid() ? colors.surfaceContainer : colors.surface;
    const QRectF square(rect());
    painter.fillPath(Shapes::roundedRect(
                         square, {kCompactRadius, kCompactRadius, kCompactRadius, kCompactRadius}),
                     box);
    if (m_isLoading) return;
    painter.setFont(providerGlyphFont(kCompactGlyph));
    painter.setPen(colors.onSurface);
    painter.drawText(square, Qt::AlignCenter,
                     resolveProviderButtonGlyph(m_options.provider.providerId));
    return;
  }
  // A surface of lightness 0.2 counts as dark, one of 0.5 does not. Only Google reacts: a blue
  // square with a white glyph on dark, a white square with a blue glyph otherwise. Other providers
  // keep a black glyph on white.
  const bool dark = ThemeProvider::colorSchemeOf(this).surface.lightnessF() < 0.5;
  const bool google = m_options.provider.providerId == AuthService::kGoogleProvider;
  const QColor background = dark && google ? kGoogleBlue : QColor(Qt::white);
  // Leaves room for the shadow drawn one pixel lower: in a button 40 pixels high the square ends
  // at 39 and the shadow at 40, still inside the widget.
  const QRectF square = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.0);
  // Elevation 1: a soft edge under the square.
  painter.fillPath(
      Shapes::roundedRect(square.translated(0, 1), {kRadius, kRadius, kRadius, kRadius}),
      QColor(0, 0, 0, 40));
  painter.fillPath(Shapes::roundedRect(square, {kRadius, kRadius, kRadius, kRadius}), background);
  if (m_isLoading) return;
  painter.setFont(providerGlyphFont(kSize / 2));
  painter.setPen(dark && google ? QColor(Qt::white) : (google ? kGoogleBlue : QColor(Qt::black)));
  painter.drawText(square, Qt::AlignCenter,
                   resolveProviderButtonGlyph(m_options.provider.providerId));
}

void VellOAuthProviderButtonBase::mouseReleaseEvent(QMouseEvent* event) {
  // Checking the position lets a user cancel by dragging off the button before letting go; an
  // unset onTap is skipped.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      m_options.onTap)
    m_options.onTap();
}

VellPhoneVerificationButton::VellPhoneVerificationButton(AuthService& auth, AuthAction action,
                                                         QString label, QWidget* parent)
    : QWidget(parent), m_flow(new AuthFlow(auth, action, kPhoneProvider, this)) {
  setObjectName("phone");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const QColor primary = ThemeProvider::colorSchemeOf(this).primary;
  WellDecoration border;
  border.border = Decoration::Border{.color = primary};
  // Presses go straight to the flow; its status is not watched here, so this button shows no
  // spinner.
  QPointer<AuthFlow> flow = m_flow;
  layout->addWidget(new VellTextButton(new QLabel(label), {.onPressed =
                                                               [flow] {
                                                                 if (flow)
                                                                   flow->signInWithProvider();
                                                               },
                                                           .decoration = border,
                                                           .insets = QMargins(12, 16, 12, 16)}));
}

}  // namespace meridale

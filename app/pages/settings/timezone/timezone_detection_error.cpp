/*
 * Draws a rounded error card and fills it with a title, an explanation, an optional raw value and
 * an optional report button. The constructor decides once which of the optional parts exist and
 * lays them out without text. Texts, fonts and colours come later from applyTexts, which runs on
 * each show and on a language change. Painting reads the colour scheme again by itself, so the
 * background does not depend on applyTexts.
 */
#include "app/pages/settings/timezone/timezone_detection_error.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr int kErrorCardPadding = 16;
constexpr int kErrorCardGap = 8;
constexpr int kErrorCardValueLines = 2;

// Gives the fallback when the theme leaves a colour unset, because a default-built QColor is
// invalid.
QColor errorCardColor(const QColor& color, const QColor& fallback) {
  return color.isValid() ? color : fallback;
}

}  // namespace

TimezoneDetectionError::TimezoneDetectionError(DeviceTimezoneFailure failure,
                                               std::function<void()> onReport, QWidget* parent)
    : QWidget(parent),
      m_failure(std::move(failure)),
      m_onReport(std::move(onReport)),
      m_title(new QLabel),
      m_description(new QLabel) {
  setObjectName("timezoneDetectionError");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kErrorCardPadding, kErrorCardPadding, kErrorCardPadding,
                             kErrorCardPadding);
  column->setSpacing(kErrorCardGap);
  m_title->setWordWrap(true);
  m_description->setWordWrap(true);
  column->addWidget(m_title);
  column->addWidget(m_description);
  // The label exists only when there is a raw value, so a non-null m_systemValue later guarantees
  // that the optional may be dereferenced.
  if (m_failure.systemValue) {
    m_systemValue = new QLabel;
    m_systemValue->setObjectName("systemValue");
    m_systemValue->setWordWrap(true);
    m_systemValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_systemValue);
  }
  if (m_onReport) {
    // Starts with empty options; its label, colours and action are set in applyTexts.
    m_report = new PrimaryButton({});
    m_report->setObjectName("reportTimezoneIssue");
    column->addWidget(m_report, 0, Qt::AlignLeading);
  }
}

void TimezoneDetectionError::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyTexts();
}

void TimezoneDetectionError::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) applyTexts();
}

void TimezoneDetectionError::applyTexts() {
  // Texts are looked up through the widget's surroundings, so a card outside a localization scope
  // stays blank until a later show or language change finds one.
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const ColorScheme& scheme = theme.colors;
  const QColor onCard = errorCardColor(scheme.onErrorContainer, scheme.onError);
  applyTextColor(this, onCard);

  QFont body = theme.bodyMedium.font(theme.fontFamily);
  QFont title = body;
  title.setWeight(QFont::Bold);
  m_title->setFont(title);
  m_title->setText(texts.settingsTimezoneAutoDetectErrorTitle());
  m_description->setFont(body);
  m_description->setText(texts.settingsTimezoneAutoDetectErrorDescription());
  if (m_systemValue) {
    QFont value = body;
    value.setWeight(QFont::DemiBold);
    m_systemValue->setFont(value);
    // Caps the label at two lines of its own font: with a line spacing of 18 the limit is 36
    // pixels, so a long value cannot stretch the card.
    m_systemValue->setMaximumHeight(QFontMetrics(value).lineSpacing() * kErrorCardValueLines);
    m_systemValue->setText(texts.settingsTimezoneAutoDetectSystemValue(
        QString::fromStdString(*m_failure.systemValue)));
  }

  if (!m_report) return;
  PrimaryButton::Options report;
  report.label = texts.settingsTimezoneAutoDetectReportIssue();
  // Calling m_onReport unchecked is fine here, since the button is created only when that function
  // is set.
  report.onPressed = [this] { m_onReport(); };
  report.foregroundColor = scheme.onError;
  report.gradientColors = {scheme.error, scheme.error};
  m_report->setOptions(std::move(report));
}

void TimezoneDetectionError::paintEvent(QPaintEvent*) {
  const ColorScheme& scheme = ThemeProvider::colorSchemeOf(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor border = scheme.error;
  border.setAlphaF(kBorderOpacity);
  // A pen one unit wide is centred on its path, so the half-unit inset keeps the whole border
  // inside the widget: at width 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to
  // 200.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(border, 1));
  painter.setBrush(errorCardColor(scheme.errorContainer, scheme.error));
  painter.drawRoundedRect(card, kRadius, kRadius);
}

}  // namespace meridale

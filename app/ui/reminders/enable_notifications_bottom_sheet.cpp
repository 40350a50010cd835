/*
 * Shows a sheet that invites the user to turn notifications on and reports the choice. show()
 * builds it through the shared bottom sheet and waits; the buttons close it with true or false,
 * and any end without a value becomes nullopt. The sheet only reports the answer and changes no
 * notification setting itself. Headings, picture and description sit in a scroll area, with the
 * buttons below it so that they stay in view in a short window. The picture is composed by hand on
 * each paint, because its tile blurs what was drawn behind it.
 */
#include "app/ui/reminders/enable_notifications_bottom_sheet.h"

#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/reminders/svg_id_color_mapper.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

const QString kPreviewPicture = QStringLiteral(":/assets/notifications_preview.svg");
const QString kBellPicture = QStringLiteral(":/meridale/ui/vectors/bell.svg");
constexpr int kEnableHeadingGap = 24;
constexpr int kHeadlineGap = 32;
constexpr int kHeadlineSize = 32;
constexpr int kDescriptionGap = 24;
constexpr int kDescriptionSize = 16;
constexpr int kNotNowGap = 12;
constexpr int kSheetButtonsGap = 20;
constexpr int kEnableMinBottom = 20;
constexpr int kEnableSideMin = 24;
constexpr int kEnableTopGap = 28;
constexpr double kPreviewTileRadius = 18;
constexpr int kTileBlurRadius = 10;

QLabel* enableSheetText(const QString& text, const QFont& font, const QColor& color,
                        Qt::Alignment alignment = Qt::AlignLeft) {
  auto* label = new QLabel(text);
  // Wrapping makes the label's height depend on its width, which EnableSheetScroll passes on to
  // the sheet's layout.
  label->setWordWrap(true);
  label->setFont(font);
  label->setAlignment(alignment);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// A cheap blur: down-scaling smooths over about the radius, up-scaling spreads it back.
QImage blurred(const QImage& image, int radius) {
  // With radius 10 the divisor is 5, so a 100 x 100 image shrinks to 20 x 20 and is stretched
  // back. The lower bounds keep a radius under 2 from dividing by zero and a tiny image from
  // shrinking to nothing.
  const QSize small = (image.size() / std::max(1, radius / 2)).expandedTo({1, 1});
  return image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The preview fading out towards its bottom, with the frosted bell tile over its lower edge.
class NotificationsPicture : public QWidget {
 public:
  NotificationsPicture(QColor badge, QColor onSurface) : m_onSurface(onSurface) {
    setObjectName("NotificationsPicture");
    setFixedHeight(EnableNotificationsBottomSheet::kPictureHeight +
                   EnableNotificationsBottomSheet::kTileOverhang);
    QFile bell(kBellPicture);
    bell.open(QIODevice::ReadOnly);
    // The badge colour comes from the theme, so the drawing is recoloured as bytes before the
    // renderer parses it; the preview is loaded as it stands.
    m_bell.load(SvgIdColorMapper({{QStringLiteral("badge"), badge}}).apply(bell.readAll()));
    m_preview.load(kPreviewPicture);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const qreal dpr = devicePixelRatioF();
    // The preview needs an image of its own: the fade erases pixels, which must not touch what the
    // window has already painted, and the tile copies its backdrop from here. The image is sized
    // in device pixels, and its ratio lets the painter go on using logical coordinates.
    QImage layer(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    paintPreview(layer);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPoint(0, 0), layer);
    const QRectF tile = tileRect();
    QPainterPath outline;
    outline.addRoundedRect(tile, kPreviewTileRadius, kPreviewTileRadius);
    painter.save();
    painter.setClipPath(outline);
    // QImage::copy counts device pixels, so the tile's logical place is scaled: at a ratio of 2, x
    // = 100 becomes 200. The blur radius grows likewise, from 10 to 20, to look the same on each
    // screen.
    const QRect source(QPoint(int(tile.x() * dpr), int(tile.y() * dpr)),
                       tile.size().toSize() * dpr);
    QImage behind = blurred(layer.copy(source), int(kTileBlurRadius * dpr));
    behind.setDevicePixelRatio(dpr);
    painter.drawImage(tile.topLeft(), behind);
    QColor frost = m_onSurface;
    frost.setAlphaF(0.2f);
    painter.fillPath(outline, frost);
    // Ends the clip before the border is drawn, since the pen straddles the outline and its outer
    // half would be cut off.
    painter.restore();
    QColor border = m_onSurface;
    border.setAlphaF(0.4f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(outline);
    const int bell = EnableNotificationsBottomSheet::kBellSize;
    m_bell.render(&painter,
                  QRectF(tile.center() - QPointF(bell / 2.0, bell / 2.0), QSizeF(bell, bell)));
  }

 private:
  QRectF tileRect() const {
    const int size = EnableNotificationsBottomSheet::kTileSize;
    const int bottom = EnableNotificationsBottomSheet::kPictureHeight +
                       EnableNotificationsBottomSheet::kTileOverhang;
    // Centred, with its lower edge on the widget's own, so the tile reaches below the picture by
    // the overhang.
    return QRectF((width() - size) / 2.0, bottom - size, size, size);
  }

  void paintPreview(QImage& layer) const {
    const int height = EnableNotificationsBottomSheet::kPictureHeight;
    const QSizeF natural = m_preview.defaultSize();
    // Fits the preview to the picture's height and lets the width follow. A drawing with no
    // height, as when loading failed, keeps scale 1 instead of dividing by zero.
    const double scale = natural.height() > 0 ? height / natural.height() : 1;
    const QSizeF fitted = natural * scale;
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    // A preview wider than the widget starts left of it and loses the same amount on both sides:
    // 500 wide in 400 starts at -50.
    m_preview.render(&painter, QRectF(QPointF((width() - fitted.width()) / 2, 0), fitted));
    // Opaque to 60 %, 80 % at 70 %, gone from 95 %.
    QLinearGradient fade(0, 0, 0, height);
    fade.setColorAt(0, Qt::black);
    fade.setColorAt(0.6, Qt::black);
    // An alpha of 204 out of 255 is the 80 %.
    fade.setColorAt(0.7, QColor(0, 0, 0, 204));
    fade.setColorAt(0.95, Qt::transparent);
    fade.setColorAt(1, Qt::transparent);
    // Keeps the pixels already drawn and multiplies them by the gradient's alpha, so its black
    // never shows.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // Fills the widget's full height, not just the picture's; below the last stop the gradient
    // stays transparent, so the overhang is cleared too.
    painter.fillRect(QRect(0, 0, width(), this->height()), fade);
  }

  QColor m_onSurface;
  mutable QSvgRenderer m_bell;
  // Mutable because QSvgRenderer::render is not const while paintPreview is.
  mutable QSvgRenderer m_preview;
};

// Asks for its whole content, so the sheet grows to it and scrolls only in a short window.
class EnableSheetScroll : public QScrollArea {
 public:
  QSize sizeHint() const override {
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
  }
  // False until a widget is set, which heightForWidth relies on: it uses the widget without a
  // test.
  bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
  int heightForWidth(int width) const override { return widget()->heightForWidth(width); }
};

}  // namespace

EnableNotificationsBottomSheet::EnableNotificationsBottomSheet(QWidget* context,
                                                               QMargins viewPadding) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const ColorScheme& colors = theme.colors;
  const AppLocalizations& texts = AppLocalizations::of(context);
  // The larger inset serves both sides, so the content stays centred: insets of 10 and 30 give 30
  // each, and none give the minimum of 24.
  const int side = std::max({viewPadding.left(), viewPadding.right(), kEnableSideMin});

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(side, 0, side, std::max(viewPadding.bottom(), kEnableMinBottom));
  column->setSpacing(0);

  auto* content = new QWidget;
  auto* scrolled = new QVBoxLayout(content);
  scrolled->setContentsMargins(0, kEnableTopGap, 0, 0);
  scrolled->setSpacing(0);
  QFont headingFont(theme.fontFamily);
  headingFont.setPixelSize(int(theme.titleLarge.size));
  headingFont.setWeight(QFont::Bold);
  auto* heading = enableSheetText(texts.servicesUiEnableNotifications(), headingFont,
                                  colors.onSurface, Qt::AlignHCenter);
  heading->setObjectName("EnableHeading");
  scrolled->addWidget(heading);
  scrolled->addSpacing(kEnableHeadingGap);
  scrolled->addWidget(new NotificationsPicture(theme.badge, colors.onSurface));
  scrolled->addSpacing(kHeadlineGap);
  QFont headlineFont(theme.fontFamily);
  headlineFont.setPixelSize(kHeadlineSize);
  headlineFont.setWeight(QFont::DemiBold);
  auto* headline = enableSheetText(texts.servicesUiTimelyReliable(), headlineFont, colors.onSurface,
                                   Qt::AlignHCenter);
  headline->setObjectName("EnableHeadline");
  scrolled->addWidget(headline);
  scrolled->addSpacing(kDescriptionGap);
  QFont descriptionFont(theme.fontFamily);
  descriptionFont.setPixelSize(kDescriptionSize);
  descriptionFont.setWeight(QFont::Light);
  auto* description =
      enableSheetText(texts.servicesUiNotificationDescription(), descriptionFont, colors.onSurface);
  description->setObjectName("EnableDescription");
  scrolled->addWidget(description);
  // Takes up spare height at the end, so the texts keep their set gaps.
  scrolled->addStretch(1);

  auto* scroll = new EnableSheetScroll;
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, so the labels wrap to it; with the horizontal bar
  // off, wider content could not be reached.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  // Must come after setWidget, which turns the fill on. With both fills off, the sheet's own
  // surface shows through.
  content->setAutoFillBackground(false);
  column->addWidget(scroll, 1);

  column->addSpacing(kSheetButtonsGap);
  PrimaryButton::Options enable;
  enable.label = texts.servicesUiEnableNotifications();
  enable.fillWidth = true;
  enable.onPressed = [this] { ModalEntry::closeFrom(this, true); };
  auto* enableButton = new PrimaryButton(std::move(enable));
  enableButton->setObjectName("EnableNotificationsButton");
  column->addWidget(enableButton);
  column->addSpacing(kNotNowGap);
  LinkButton::Options notNow;
  notNow.label = texts.servicesUiNotNow();
  notNow.onPressed = [this] { ModalEntry::closeFrom(this, false); };
  auto* notNowButton = new LinkButton(std::move(notNow));
  notNowButton->setObjectName("NotNowButton");
  column->addWidget(notNowButton, 0, Qt::AlignHCenter);
}

QCoro::Task<std::optional<bool>> EnableNotificationsBottomSheet::show(QWidget* context) {
  // A desktop window has no system insets; the margins stay for platforms that do.
  const QMargins viewPadding = context->window()->contentsMargins();
  // Captures by value, so the builder does not depend on the locals here.
  std::function<QWidget*()> build = [context, viewPadding] {
    return new EnableNotificationsBottomSheet(context, viewPadding);
  };
  const QVariant result = co_await showStupidBottomSheet(std::move(build), context);
  // Tells a sheet closed without a choice from "not now"; toBool alone would turn both into false.
  if (!result.isValid()) co_return std::nullopt;
  co_return result.toBool();
}

}  // namespace meridale

/*
 * Asks which parts of a newly linked contact become defaults and returns the answer through the
 * sheet's closing value. flipPhoto and flipName change the two switches, update the matching
 * choice widget and call refreshDefaultsButton, which decides whether the confirming button has a
 * handler. Both buttons close the sheet with an int of bits that show() unpacks, so zero is an
 * answer with nothing chosen, while an invalid value means no answer. ContactPhotoChoice paints
 * its animated ring and badge on top of what CirclePicture draws.
 */
#include "app/pages/entity/editors/contact_import_filter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/editors/circle_picture.h"
#include "app/pages/entity/editors/editor_sheet_heading.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/kit/gesture_detector_with_cursor.h"
#include "app/ui/kit/selection_card.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/animated_value.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

namespace {

const QColor kImportedGreen(0x4C, 0xAF, 0x50);
constexpr int kImportChoiceGap = 16;
constexpr int kImportLabelGap = 8;
constexpr int kImportButtonGap = 8;
constexpr double kPhotoBorder = 2;
constexpr double kPhotoBadgeIcon = 14;
constexpr double kPhotoBadgeInset = 2;
constexpr int kImportNamePadding = 16;

// The answer as the sheet closes with it: one bit per switch.
constexpr int kNameBit = 1;
// Separate powers of two, so both switches fit in one int: name and photo together give 1 | 2 = 3.
// A further switch would need 4, and show() would have to unpack it too.
constexpr int kPhotoBit = 2;

QLabel* importLabel(const QString& text, const AppTheme& theme) {
  auto* label = new QLabel(text);
  label->setFont(theme.labelMedium.font(theme.fontFamily));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, withOpacity(theme.colors.onSurface, 0.7));
  label->setPalette(palette);
  return label;
}

}  // namespace

/// The contact's picture as a 56 px circle with a primary ring and a check badge in its top
/// end corner while the photo switch is on.
class ContactPhotoChoice : public CirclePicture {
 public:
  ContactPhotoChoice(const QString& url, bool on, const AppTheme& theme)
      : CirclePicture({.radius = ContactImportFilter::kPhotoSize / 2.0,
                       .fill = withOpacity(theme.colors.onSurface, 0.1),
                       .glyph = QStringLiteral("person"),
                       .glyphColor = withOpacity(theme.colors.onSurface, 0.5),
                       .pictureUrl = url}),
        m_on(on) {}

  bool isOn() const { return m_on; }
  /// 0 while off, 1 while on; in between while it changes.
  double emphasis() const { return m_emphasis ? m_emphasis->value() : (m_on ? 1.0 : 0.0); }

  void setOn(bool on) {
    // A repeated state is dropped here, so the animation is created or restarted only for a real
    // change.
    if (on == m_on) return;
    // From here on m_on holds the new state, so an animation made below starts at the opposite
    // end: switching off for the first time runs from 1.0 to 0.0 over 200 ms.
    m_on = on;
    if (!m_emphasis) {
      // Made at the first change, when the choice sits below the clock it should follow.
      m_emphasis = std::make_unique<AnimatedValue<double>>(
          AnimationClock::of(this), on ? 0.0 : 1.0,
          [](double a, double b, double t) { return a + (b - a) * t; },
          ContactImportFilter::kSwitchMs, Curves::fastLinearToSlowEaseIn());
      m_emphasis->onChanged([this](double) { update(); });
    }
    m_emphasis->animateTo(on ? 1.0 : 0.0);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base call has to finish first: its painter ends on return, and Qt allows only one active
    // painter per widget. The order also puts the ring and badge above the picture.
    CirclePicture::paintEvent(event);
    const double shown = emphasis();
    if (shown <= 0) return;
    const QColor primary = ThemeProvider::colorSchemeOf(this).primary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = primary;
    ring.setAlphaF(ring.alphaF() * shown);
    painter.setPen(QPen(ring, kPhotoBorder));
    painter.setBrush(Qt::NoBrush);
    // Qt centres a stroke on its outline, so the ellipse is pulled in by half the border. In the
    // 56 px circle it becomes 54 px wide, and the 2 px stroke ends exactly at the circle's edge.
    const double half = kPhotoBorder / 2;
    painter.drawEllipse(circle().adjusted(half, half, -half, -half));

    // Set after the ring is drawn, because the ring's colour already carries the fade in its
    // alpha; set earlier, it would fade the ring twice.
    painter.setOpacity(shown);
    const double side = kPhotoBadgeIcon + 2 * kPhotoBadgeInset;
    const QRectF badge(width() - side, 0, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primary);
    painter.drawEllipse(badge);
    MaterialIcon::paint(
        painter, QStringLiteral("check"),
        badge.adjusted(kPhotoBadgeInset, kPhotoBadgeInset, -kPhotoBadgeInset, -kPhotoBadgeInset),
        ThemeProvider::colorSchemeOf(this).onPrimary);
  }

 private:
  bool m_on;
  std::unique_ptr<AnimatedValue<double>> m_emphasis;
};

// The link must not be null, as the initialiser of m_setPhoto reads it. That read goes through
// m_link, not the moved-from parameter, and relies on m_link being declared before m_setPhoto.
ContactImportFilter::ContactImportFilter(std::shared_ptr<const ContactLink> link, QWidget* parent)
    : QWidget(parent), m_link(std::move(link)), m_setPhoto(m_link->photoUrl().has_value()) {
  const AppTheme& theme = ThemeProvider::themeOf(parent);
  const AppLocalizations& texts = AppLocalizations::of(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kEditorSheetPadding, kEditorSheetPadding, kEditorSheetPadding,
                             kEditorSheetPadding);
  column->setSpacing(0);
  addEditorSheetHeading(column, this, QStringLiteral("check_circle"),
                        texts.servicesUiContactImported(), texts.shellContactDefaultsDescription(),
                        kImportedGreen);
  column->addSpacing(kImportChoiceGap);

  auto* choices = new QHBoxLayout;
  choices->setSpacing(0);
  // Without a picture there is nothing to take over, so the photo switch stays off.
  if (m_link->photoUrl()) {
    auto* photoColumn = new QVBoxLayout;
    photoColumn->setSpacing(kImportLabelGap);
    photoColumn->addWidget(importLabel(texts.servicesUiAvatar(), theme));
    m_photo =
        new ContactPhotoChoice(QString::fromStdString(*m_link->photoUrl()), m_setPhoto, theme);
    m_photo->setObjectName("ImportPhoto");
    photoColumn->addWidget(new GestureDetectorWithCursor(m_photo, [this] { flipPhoto(); }));
    photoColumn->addStretch();
    choices->addLayout(photoColumn);
    choices->addSpacing(kImportChoiceGap);
  }

  auto* nameColumn = new QVBoxLayout;
  nameColumn->setSpacing(kImportLabelGap);
  auto* label = new GestureDetectorWithCursor(importLabel(texts.servicesUiName(), theme),
                                              [this] { flipName(); });
  label->setObjectName("ImportNameLabel");
  m_nameLabel = label;
  nameColumn->addWidget(label);
  auto* name = new QLabel(QString::fromStdString(m_link->name()));
  name->setObjectName("ImportName");
  name->setFont(theme.bodyMedium.font(theme.fontFamily));
  QPalette palette = name->palette();
  palette.setColor(QPalette::WindowText, theme.colors.onSurface);
  name->setPalette(palette);
  name->setContentsMargins(kImportNamePadding, 0, kImportNamePadding, 0);
  m_name = new SelectionCard(name, m_setName, [this] { flipName(); });
  m_name->setFixedHeight(kPhotoSize);
  // The layout's own alignment is cleared, then the name label alone is centred vertically in the
  // card, whose height is fixed to the picture's 56 px.
  m_name->layout()->setAlignment(Qt::Alignment());
  m_name->layout()->setAlignment(name, Qt::AlignVCenter);
  nameColumn->addWidget(m_name);
  nameColumn->addStretch();
  choices->addLayout(nameColumn, 1);
  column->addLayout(choices);
  column->addSpacing(2 * kImportChoiceGap);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(kImportButtonGap);
  SecondaryButton::Options skip;
  skip.label = texts.servicesUiContinue();
  skip.fillWidth = true;
  // Zero is still a valid QVariant, so show() reports a choice with both parts false rather than
  // no answer.
  skip.onPressed = [this] { ModalEntry::closeFrom(this, 0); };
  auto* continueButton = new SecondaryButton(std::move(skip));
  continueButton->setObjectName("ImportContinue");
  m_continue = continueButton;
  buttons->addWidget(continueButton, 1);
  PrimaryButton::Options defaults;
  defaults.label = texts.servicesUiSetAsDefaults();
  defaults.fillWidth = true;
  m_setAsDefaults = new PrimaryButton(std::move(defaults));
  m_setAsDefaults->setObjectName("ImportSetAsDefaults");
  buttons->addWidget(m_setAsDefaults, 1);
  column->addLayout(buttons);
  // Gives the button its handler for the starting switches; it has to run after m_setAsDefaults is
  // created, since it writes through that pointer.
  refreshDefaultsButton();
}

QCoro::Task<std::optional<ContactImportChoice>> ContactImportFilter::show(
    QWidget* context, std::shared_ptr<const ContactLink> link) {
  // The builder captures by reference, which holds because the parameters live in the coroutine
  // frame until show() finishes. It moves the link out, so it can serve only one call.
  auto showing = showStupidBottomSheet(
      [&] { return new ContactImportFilter(std::move(link), context); }, context);
  const QVariant result = co_await std::move(showing);
  if (!result.isValid()) co_return std::nullopt;
  const int bits = result.toInt();
  co_return ContactImportChoice{.setName = (bits & kNameBit) != 0,
                                .setPhoto = (bits & kPhotoBit) != 0};
}

QWidget* ContactImportFilter::photoChoice() const { return m_photo; }

void ContactImportFilter::flipPhoto() {
  // Without a picture the switch keeps its initial false, so the photo bit cannot get into the
  // answer.
  if (!m_photo) return;
  m_setPhoto = !m_setPhoto;
  m_photo->setOn(m_setPhoto);
  refreshDefaultsButton();
}

void ContactImportFilter::flipName() {
  m_setName = !m_setName;
  m_name->setSelected(m_setName);
  refreshDefaultsButton();
}

// With both switches off onPressed stays empty, so this button cannot close the sheet with 0. The
// handler reads the switches when it is pressed, not when it is set.
void ContactImportFilter::refreshDefaultsButton() {
  PrimaryButton::Options defaults;
  defaults.label =
      AppLocalizations::of(parentWidget() ? parentWidget() : this).servicesUiSetAsDefaults();
  defaults.fillWidth = true;
  if (m_setName || m_setPhoto) {
    defaults.onPressed = [this] {
      ModalEntry::closeFrom(this, (m_setName ? kNameBit : 0) | (m_setPhoto ? kPhotoBit : 0));
    };
  }
  m_setAsDefaults->setOptions(std::move(defaults));
}

}  // namespace meridale

/*
 * Lays out the screen as one column: a rounded sky picture, the texts, a package-manager line that
 * starts hidden, and the update and exit buttons held at the bottom by a stretch. The constructor
 * builds all of it once; later work is driven by events. A resize of the screen sets the picture's
 * height, the frame then re-cuts its mask and stretches its direct children, and the icon layer
 * recentres its glyph. Pointer events that no child accepts end at the screen itself.
 */
#include "app/ui/update/forced_update_screen.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/sky/sky.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/title_bar_strip.h"

namespace meridale {

namespace {

constexpr int kSideMargin = 20;
constexpr double kPictureRadius = 16;
constexpr double kForcedUpdateIconSize = 100;

// The sky is always the same summer morning, whatever the time.
const QDateTime kSkyMoment(QDate(2025, 6, 19), QTime(7, 0));

// The label has no parent yet; adding it to a layout or button gives it one. Content is escaped
// before newlines become <br>, since the other order would show the tags as text. It is also
// inserted last, so a "%1" inside a translation is left alone. A `lineHeight` of 1.2 becomes
// "line-height:120%".
QLabel* text(const QString& content, int px, int weight, double lineHeight, const QColor& color) {
  auto* label = new QLabel;
  label->setWordWrap(true);
  label->setTextFormat(Qt::RichText);
  // A rich-text label would take presses for its links; these have none.
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A rich-text line height keeps the title's 1.2 spacing; the text itself stays plain.
  label->setText(QString("<div style=\"line-height:%1%\">%2</div>")
                     .arg(qRound(lineHeight * 100))
                     .arg(content.toHtmlEscaped().replace('\n', "<br>")));
  QFont font = label->font();
  font.setPixelSize(px);
  font.setWeight(QFont::Weight(weight));
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// Clips the sky to its rounded picture frame.
class RoundedFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The mask is rebuilt on a size change because it is a fixed region and does not scale with the
  // widget. Only direct children are stretched; deeper widgets are left to their own parents.
  void resizeEvent(QResizeEvent*) override {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kPictureRadius, kPictureRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      child->setGeometry(rect());
  }
};

// The update glyph centred at 40 % of the picture's height.
class IconLayer : public QWidget {
 public:
  explicit IconLayer(QWidget* parent)
      : QWidget(parent),
        m_icon(new KitIcon("system_update", kForcedUpdateIconSize, Qt::white, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  // In a layer 360 wide and 225 high the glyph's box starts at x = 180 - 50 = 130 and y = 90 - 50
  // = 40. Below a height of 125 the top goes negative and the parent's edge cuts the glyph.
  void resizeEvent(QResizeEvent*) override {
    m_icon->setGeometry(QRectF(width() / 2.0 - kForcedUpdateIconSize / 2,
                               height() * 0.4 - kForcedUpdateIconSize / 2, kForcedUpdateIconSize,
                               kForcedUpdateIconSize)
                            .toRect());
  }

 private:
  KitIcon* m_icon;
};

}  // namespace

ForcedUpdateScreen::ForcedUpdateScreen(std::function<void()> onUpdate, std::function<void()> onExit,
                                       QWidget* parent)
    : QWidget(parent) {
  const AppLocalizations& l10n = AppLocalizations::of(parent);
  const AppTheme& theme = ThemeProvider::themeOf(parent);
  setFont(QFont(theme.fontFamily));
  setAutoFillBackground(false);
  auto* column = new QVBoxLayout(this);
  // The title-bar strip is the top of the safe area on this desktop.
  column->setContentsMargins(kSideMargin, titleBarStripHeight(), kSideMargin, 20);
  column->setSpacing(0);

  // resizeEvent() finds this widget by its object name, so the two strings must change together.
  auto* picture = new RoundedFrame;
  picture->setObjectName("forcedUpdatePicture");
  // The sky's one child fills it.
  m_sky = new Sky(new IconLayer(nullptr),
                  SkyParams{.time = kSkyMoment, .transition = NoneSkyTransition{}}, picture);
  column->addWidget(picture);
  column->addSpacing(24);

  auto* title = text(l10n.shellForceUpdateTitle(), 34, 700, 1.2, theme.colors.onSurface);
  title->setObjectName("forcedUpdateTitle");
  column->addWidget(title);
  column->addSpacing(16);
  column->addWidget(text(l10n.shellForceUpdateDescription(), 16, 400, 1.3, theme.colors.onSurface));
  column->addSpacing(16);
  column->addWidget(text(l10n.shellForceUpdateInstruction(), 16, 400, 1.3, theme.colors.onSurface));
  column->addSpacing(16);
  m_packageManagerHint =
      text(l10n.shellForceUpdatePackageManager(), 16, 600, 1.3, theme.colors.onSurface);
  m_packageManagerHint->setObjectName("forcedUpdatePackageManager");
  // The layout gives a hidden widget no room, though the spacing above it stays.
  m_packageManagerHint->hide();
  column->addWidget(m_packageManagerHint);
  // Takes the spare height, so showing the hint shrinks this gap and leaves the buttons in place
  // while there is room.
  column->addStretch(1);

  PrimaryButton::Options updateOptions;
  // An empty `onUpdate` selects the fallback, so it is tested before being moved from. The
  // fallback may capture `this` because the button becomes a child of the screen.
  if (onUpdate)
    updateOptions.onPressed = std::move(onUpdate);
  else
    updateOptions.onPressed = [this] { m_packageManagerHint->show(); };
  updateOptions.label = l10n.shellUpdateAction();
  updateOptions.fillWidth = true;
  auto* update = new PrimaryButton(std::move(updateOptions));
  update->setObjectName("forcedUpdateAction");
  column->addWidget(update);
  column->addSpacing(8);
  // The label ignores the mouse, so presses on the words reach the button around it.
  auto* exitLabel = text(l10n.shellForceUpdateExitAction(), 14, 600, 1.0, theme.colors.onSurface);
  exitLabel->setAlignment(Qt::AlignCenter);
  auto* exit = new VellTextButton(exitLabel, {.onPressed = std::move(onExit)});
  exit->setObjectName("forcedUpdateExit");
  column->addWidget(exit);
}

// The height comes from the window, not from this widget: 900 gives 225. The lower bound of 1
// covers windows under 4 pixels high, where the integer division gives 0.
void ForcedUpdateScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A picture a quarter of the window high.
  if (auto* picture = findChild<QWidget*>("forcedUpdatePicture"))
    picture->setFixedHeight(qMax(1, window()->height() / 4));
}

void ForcedUpdateScreen::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), ThemeProvider::colorSchemeOf(this).surface);
}

bool ForcedUpdateScreen::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      // Nothing under the screen can be reached.
      event->accept();
      return true;
    default:
      return QWidget::event(event);
  }
}

}  // namespace meridale

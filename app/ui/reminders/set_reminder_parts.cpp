/*
 * Builds the widgets a reminder sheet is put together from: rounded boxes, wrapping labels,
 * notices, a message field that sizes itself and a scroll area with faded edges. The functions
 * return their widget without a parent, so the caller must place it in a layout or parent that
 * takes it over. Colours and fonts are taken from the theme when a widget is built, and nothing
 * here refreshes them later. The field and the scroll area keep themselves current through signals
 * and overridden events.
 */
#include "app/ui/reminders/set_reminder_parts.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr double kPartFieldRadius = 12;
constexpr QMargins kPartFieldPadding(12, 10, 12, 10);
constexpr QMargins kPartNoticePadding(14, 12, 14, 12);
constexpr double kPartNoticeRadius = 12;
constexpr int kPartNoticeIconSize = 20;
constexpr int kPartNoticeIconGap = 10;
constexpr int kPartNoticeLineGap = 2;

// Labels paint with WindowText and text editors with Text, so both roles are set; the other roles
// keep their values.
void setReminderTextColor(QWidget* widget, QColor color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

}  // namespace

ReminderBox::ReminderBox(QColor fill, double radius, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)), m_radius(radius) {}

void ReminderBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Without this the default pen would draw an outline around the box.
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_fill);
  painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

QLabel* reminderText(const AppTheme& theme, const QString& text, double size, int weight,
                     QColor color) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  // A label otherwise detects rich text by itself and would render tags in the text as markup.
  label->setTextFormat(Qt::PlainText);
  AppTheme::TextStyle style = theme.bodyMedium;
  style.size = size;
  style.weight = weight;
  style.lineHeight = 1.0;
  label->setFont(style.font(theme.fontFamily));
  setReminderTextColor(label, color);
  return label;
}

ReminderBox* reminderNotice(const AppTheme& theme, const ReminderNoticeLook& look,
                            const QString& heading, const QString& text) {
  auto* box = new ReminderBox(look.fill, kPartNoticeRadius);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(kPartNoticePadding);
  row->setSpacing(kPartNoticeIconGap);
  row->addWidget(new KitIcon(look.icon, kPartNoticeIconSize,
                             look.iconColor.isValid() ? look.iconColor : look.foreground),
                 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(kPartNoticeLineGap);
  auto* title = reminderText(theme, heading, look.headingSize, look.headingWeight, look.foreground);
  title->setObjectName("NoticeHeading");
  lines->addWidget(title);
  auto* body = reminderText(theme, text, look.textSize, look.textWeight, look.foreground);
  body->setObjectName("NoticeText");
  lines->addWidget(body);
  // The two labels get the box as their parent only here, when their layout joins the row. The
  // stretch of 1 gives them the width the icon leaves.
  row->addLayout(lines, 1);
  return box;
}

ReminderMessageEdit::ReminderMessageEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The default margin would take room that the height in fitLines does not count.
  document()->setDocumentMargin(0);
  // Typing and a new width both change the number of wrapped lines, so the height follows the
  // layout and not the text.
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { fitLines(); });
  fitLines();
}

int ReminderMessageEdit::shownLines() const {
  // The plain-text layout measures its document in wrapped lines.
  const int lines = int(document()->documentLayout()->documentSize().height());
  // Seven wrapped lines give 3, and the rest is reached by scrolling.
  return std::clamp(lines, 1, kMaxLines);
}

// With a line spacing of 18, two lines give 2 * 18 + 2 = 38. The minimum height is compared too,
// because the widget may happen to have the right height before it was ever fixed.
void ReminderMessageEdit::fitLines() {
  const int height = shownLines() * fontMetrics().lineSpacing() + 2;
  if (this->height() != height || minimumHeight() != height) setFixedHeight(height);
}

QWidget* reminderFieldBox(const AppTheme& theme, QWidget* field) {
  auto* box = new ReminderBox(theme.textField.fill, kPartFieldRadius);
  box->setObjectName("FieldBox");
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(kPartFieldPadding);
  layout->addWidget(field);
  field->setAutoFillBackground(false);
  QPalette palette = field->palette();
  // The editor's own background has to be clear for the rounded fill of the box to show through.
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, theme.colors.onSurface);
  palette.setColor(QPalette::PlaceholderText, theme.hint.color.isValid()
                                                  ? theme.hint.color
                                                  : withOpacity(theme.colors.onSurface, 0.5));
  field->setPalette(palette);
  AppTheme::TextStyle style = theme.bodyMedium;
  style.size = 15;
  field->setFont(style.font(theme.fontFamily));
  return box;
}

// Gradients of the background colour over the viewport's edges that still hide content.
class EdgeFadeScrollArea::Fades : public QWidget {
 public:
  // The parent is the scroll area and not its content, so the fades stay in place while the
  // content moves.
  Fades(EdgeFadeScrollArea* area, QColor background)
      : QWidget(area), m_area(area), m_background(std::move(background)) {
    // Clicks and wheel turns must reach the content under the overlay.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QScrollBar* bar = m_area->verticalScrollBar();
    QPainter painter(this);
    QColor clear = m_background;
    clear.setAlpha(0);
    // In a viewport 200 high, the top strip runs from opaque at 0 to clear at 16, the bottom one
    // from clear at 184 to opaque at 200.
    auto fade = [&](int top, bool towardsTop) {
      QLinearGradient gradient(0, top, 0, top + kFade);
      gradient.setColorAt(towardsTop ? 0 : 1, m_background);
      gradient.setColorAt(towardsTop ? 1 : 0, clear);
      painter.fillRect(QRect(0, top, width(), kFade), gradient);
    };
    // With a range of 0 to 100, value 0 fades the bottom only, 40 both edges and 100 the top only.
    // Content that fits has an empty range and gets no fade.
    if (bar->value() > bar->minimum()) fade(0, true);
    if (bar->value() < bar->maximum()) fade(height() - kFade, false);
  }

 private:
  EdgeFadeScrollArea* m_area;
  QColor m_background;
};

EdgeFadeScrollArea::EdgeFadeScrollArea(QColor background, QWidget* parent)
    : QScrollArea(parent), m_fades(new Fades(this, std::move(background))) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  // Content that grows or shrinks changes the range without necessarily scrolling, so
  // scrollContentsBy alone would leave a stale fade.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, m_fades, qOverload<>(&QWidget::update));
}

void EdgeFadeScrollArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // Viewport and overlay are both children of the area, so the geometry carries over as it is; the
  // overlay must stay above the viewport.
  m_fades->setGeometry(viewport()->geometry());
  m_fades->raise();
}

void EdgeFadeScrollArea::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  m_fades->update();
}

}  // namespace meridale

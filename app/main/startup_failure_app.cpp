#include "app/main/startup_failure_app.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/theme/material_icon.h"

namespace meridale {

namespace {

const QColor kBackground(0x10, 0x10, 0x14);
const QColor kIconColor(0xFF, 0x6B, 0x6B);
const QColor kErrorColor(0xFF, 0xB4, 0xB4);
constexpr int kMargin = 24;
constexpr int kIconSize = 48;

class ErrorIcon : public QWidget {
 public:
  ErrorIcon() { setFixedSize(kIconSize, kIconSize); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    MaterialIcon::paint(painter, "error_outline", rect(), kIconColor);
  }
};

// Asks for the whole height of its text, so a short error sits in the centred column and a
// long one takes what is left and scrolls.
class ErrorTextArea : public QScrollArea {
 public:
  explicit ErrorTextArea(QLabel* text) : m_text(text) {
    setWidget(text);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    text->setAutoFillBackground(false);
  }
  QSize sizeHint() const override {
    const int width = viewport()->width() > 0 ? viewport()->width() : 320;
    return {width, m_text->heightForWidth(width)};
  }
  QSize minimumSizeHint() const override { return {0, m_text->fontMetrics().height() * 2}; }

 private:
  QLabel* m_text;
};

QLabel* makeText(const QString& text, int pixelSize, bool bold, QColor color) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  label->setFont(font);
  label->setWordWrap(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace

StartupFailureApp::StartupFailureApp(const QString& error, QWidget* parent) : QWidget(parent) {
  setWindowTitle("Meridale");
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kBackground);
  setPalette(palette);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(new ErrorIcon, 0, Qt::AlignLeft);
  column->addSpacing(16);
  column->addWidget(makeText(kTitle, 22, true, Qt::white));
  column->addSpacing(8);
  QColor explanationColor(Qt::white);
  explanationColor.setAlphaF(0.7);
  column->addWidget(makeText(kExplanation, 14, false, explanationColor));
  column->addSpacing(16);
  // Rich text for the line height; the error is escaped and keeps its line breaks.
  auto* errorText = makeText(
      QString("<div style=\"line-height:140%; white-space:pre-wrap;\">%1</div>")
          .arg(error.toHtmlEscaped()),
      13, false, kErrorColor);
  errorText->setTextFormat(Qt::RichText);
  errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  errorText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(new ErrorTextArea(errorText));
  column->addStretch(1);
}

}  // namespace meridale

#include "app/main/startup_failure_app.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QtMath>

#include "app/ui/elements/focus_ring.h"
#include "app/ui/theme/material_icon.h"

namespace meridale {

namespace {

const QColor kBackground(0x10, 0x10, 0x14);
const QColor kIconColor(0xFF, 0x6B, 0x6B);
const QColor kErrorColor(0xFF, 0xB4, 0xB4);
constexpr int kMargin = 24;
constexpr int kIconSize = 48;
// The keyboard focus ring is drawn inside the focused widget: the error keeps this much room
// round its text for the ring, its halo and a little air.
constexpr int kRingRoom = int(FocusRing::kWidth) + 4;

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

// The error's text at 1.4 line height, kRingRoom inside the widget's edges. It asks for its
// whole height, so a short error sits in the centred column and a long one takes what is left
// and scrolls.
class ErrorText : public QTextBrowser {
 public:
  explicit ErrorText(const QString& error) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    viewport()->setAutoFillBackground(false);
    setViewportMargins(kRingRoom, kRingRoom, kRingRoom, kRingRoom);
    setStyleSheet(
        "QTextBrowser { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 4px;"
        " min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
    QFont font = this->font();
    font.setPixelSize(13);
    document()->setDefaultFont(font);
    document()->setDocumentMargin(0);
    QTextCursor cursor(document());
    QTextBlockFormat block;
    block.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
    QTextCharFormat characters;
    characters.setForeground(kErrorColor);
    cursor.setBlockFormat(block);
    cursor.setCharFormat(characters);
    // Plain text: an error may hold markup that must show as it is.
    cursor.insertText(error);
    moveCursor(QTextCursor::Start);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    QTextDocument measure;
    measure.setDefaultFont(document()->defaultFont());
    measure.setDocumentMargin(0);
    measure.setTextWidth(width - 2 * kRingRoom);
    QTextCursor(&measure).insertFragment(QTextDocumentFragment(document()));
    return qCeil(measure.size().height()) + 2 * kRingRoom;
  }
  QSize sizeHint() const override {
    const int width = 352 + 2 * kRingRoom;
    return {width, heightForWidth(width)};
  }
  QSize minimumSizeHint() const override { return {0, fontMetrics().height() * 2 + 2 * kRingRoom}; }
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

StartupFailureApp::StartupFailureApp(const QString& error, std::optional<Recovery> recovery,
                                     QWidget* parent)
    : QWidget(parent) {
  setWindowTitle("Meridale");
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kBackground);
  setPalette(palette);

  // The column reaches kRingRoom past the margin, where the error's focus ring goes; the other
  // rows are inset back to the margin, in line with the error's text.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kMargin - kRingRoom, kMargin, kMargin - kRingRoom, kMargin);
  column->setSpacing(0);
  const auto insetRows = [column] {
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(kRingRoom, 0, kRingRoom, 0);
    rows->setSpacing(0);
    column->addLayout(rows);
    return rows;
  };
  column->addStretch(1);
  QVBoxLayout* head = insetRows();
  head->addWidget(new ErrorIcon, 0, Qt::AlignLeft);
  head->addSpacing(16);
  head->addWidget(makeText(kTitle, 22, true, Qt::white));
  head->addSpacing(8);
  QColor explanationColor(Qt::white);
  explanationColor.setAlphaF(0.7);
  head->addWidget(makeText(kExplanation, 14, false, explanationColor));
  column->addSpacing(16 - kRingRoom);
  column->addWidget(new ErrorText(error));
  if (recovery) {
    column->addSpacing(16 - kRingRoom);
    QVBoxLayout* tail = insetRows();
    tail->addWidget(makeText(recovery->explanation, 14, false, explanationColor));
    tail->addSpacing(12);
    auto* button = new QPushButton(recovery->action);
    button->setObjectName(kRecoveryButtonName);
    button->setStyleSheet(
        "QPushButton { color: #101014; background: #E8E8EC; border: none; border-radius: 6px;"
        " padding: 8px 16px; font-size: 14px; }"
        "QPushButton:focus { outline: 2px solid white; }");
    // Once: a second press would set aside the new files.
    connect(button, &QPushButton::clicked, this, [button, run = std::move(recovery->run)] {
      button->setEnabled(false);
      if (run) run();
    });
    tail->addWidget(button, 0, Qt::AlignLeft);
  }
  column->addStretch(1);
}

}  // namespace meridale

/*
 * Keeps an editable field in step with the router and sends typed locations back to it.
 * bindNavigator looks for a navigator above the bar, subscribes to its changes and fills the
 * field; each change then runs handleRouteChange. Enter runs submit, which looks a navigator up
 * afresh instead of using the stored one. UrlField paints the border and icon itself and leaves
 * the text to QLineEdit.
 */
#include "app/ui/scaffold/url_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>

#include "app/ui/scaffold/location_navigator.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

namespace {

constexpr int kIconBox = 36;
constexpr int kUrlIconSize = 16;
constexpr int kContentInset = 8;
constexpr double kRadius = 4;

// A one-line field with an outlined border that brightens with focus and the open-in-browser
// icon at its start.
class UrlField : public QLineEdit {
 public:
  explicit UrlField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setFixedHeight(UrlBar::kFieldHeight);
    QPalette palette = this->palette();
    // QLineEdit paints after the border and icon, so an opaque background would cover them.
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Text margins name absolute sides, so right-to-left swaps them by hand: 36 left and 8 right
    // become 8 left and 36 right.
    setTextMargins(rtl ? kContentInset : kIconBox, 0, rtl ? kIconBox : kContentInset, 0);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The enclosing block ends this painter before QLineEdit opens its own on the same widget.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(withOpacity(Qt::white, hasFocus() ? 0.7 : 0.3), 1));
      painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
      const bool rtl = layoutDirection() == Qt::RightToLeft;
      // In the 38-high field the box starts at y = 1. Left to right its centre is (18, 19), so the
      // 16-pixel icon spans x 10 to 26 and y 11 to 27.
      const QRectF box(rtl ? width() - kIconBox : 0, (height() - kIconBox) / 2.0, kIconBox,
                       kIconBox);
      const QRectF icon(box.center() - QPointF(kUrlIconSize, kUrlIconSize) / 2.0,
                        QSizeF(kUrlIconSize, kUrlIconSize));
      MaterialIcon::paint(painter, "open_in_browser", icon, palette().color(QPalette::Text));
    }
    QLineEdit::paintEvent(event);
  }
  void changeEvent(QEvent* event) override {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
      const bool rtl = layoutDirection() == Qt::RightToLeft;
      setTextMargins(rtl ? kContentInset : kIconBox, 0, rtl ? kIconBox : kContentInset, 0);
    }
  }
};

}  // namespace

UrlBar::UrlBar(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kMargin, 0, kMargin, 0);
  m_field = new UrlField(this);
  QFont font = m_field->font();
  font.setPixelSize(13);
  m_field->setFont(font);
  row->addWidget(m_field);
  connect(m_field, &QLineEdit::returnPressed, this, &UrlBar::submit);
  bindNavigator();
}

UrlBar::~UrlBar() { disconnect(m_routeChanges); }

QString UrlBar::pathOf(const QString& location) {
  // Cuts at whichever mark comes first: "/a?b=1#c" gives "/a".
  const qsizetype end = location.indexOf(QRegularExpression("[?#]"));
  return end < 0 ? location : location.left(end);
}

void UrlBar::setUrl(const QString& url) { m_field->setText(url); }

void UrlBar::handleRouteChange() {
  // Null until a navigator is bound, and again once the bound one is destroyed.
  if (!m_navigator) return;
  const QString path = pathOf(m_navigator->currentLocation());
  // Setting equal text would still move the cursor to the end and clear the undo history.
  if (path != m_field->text()) setUrl(path);
}

// The navigator is the one above the bar once it sits in its page.
void UrlBar::bindNavigator() {
  auto* navigator = AncestorLookup::nearest<LocationNavigator>(this);
  // Showing the bar again under the same navigator stops here, so half-typed text survives.
  if (!navigator || navigator == m_navigator) return;
  disconnect(m_routeChanges);
  m_navigator = navigator;
  m_routeChanges =
      connect(navigator, &LocationNavigator::locationChanged, this, &UrlBar::handleRouteChange);
  setUrl(pathOf(navigator->currentLocation()));
}

void UrlBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The constructor's attempt finds nothing when the bar is not yet placed in its page, so every
  // show tries again.
  bindNavigator();
}

void UrlBar::submit() {
  const QString text = m_field->text();
  if (text.isEmpty()) return;
  // A location without a route is the route table's affair.
  if (auto* navigator = AncestorLookup::nearest<BackNavigator>(this)) navigator->go(text);
}

}  // namespace meridale

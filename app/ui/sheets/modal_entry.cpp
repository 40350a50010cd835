#include "app/ui/sheets/modal_entry.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/elements/focus_ring.h"
#include "app/ui/overlay/covered_page_accessible.h"
#include "app/ui/overlay/focus_trap.h"
#include "app/ui/overlay/overlay_host.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

namespace {
constexpr int kModalZ = 100;

// A modal whose content names no control for the keys holds them itself: readers then hear a
// dialog named by its content, the name given to it or else the first text it shows (its
// title), not an unnamed pane.
class ModalAccessible : public QAccessibleWidget {
 public:
  explicit ModalAccessible(ModalEntry* modal) : QAccessibleWidget(modal, QAccessible::Dialog) {}

  QString text(QAccessible::Text t) const override {
    const QString own = QAccessibleWidget::text(t);
    if (t != QAccessible::Name || !own.isEmpty()) return own;
    return layerName(static_cast<ModalEntry*>(widget())->content());
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.modal = true;
    return s;
  }
};

QAccessibleInterface* modalAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(ModalEntry::staticMetaObject.className()))
    return new ModalAccessible(static_cast<ModalEntry*>(object));
  return nullptr;
}

}  // namespace

// Paints the decoration behind the content.
class ModalEntry::Panel : public QWidget {
 public:
  Panel(const Decoration& decoration, QWidget* parent) : QWidget(parent), m_decoration(decoration) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    m_decoration.paint(p, rect());
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }

 private:
  Decoration m_decoration;
};

ModalEntry::ModalEntry(QWidget* content, Options options)
    : m_options(std::move(options)), m_content(content) {
  static const bool accessibleRegistered = [] {
    QAccessible::installFactory(modalAccessible);
    return true;
  }();
  (void)accessibleRegistered;
  setFocusPolicy(Qt::StrongFocus);
  // It holds the focus for Escape; a ring round it would frame the whole window, as when the
  // focus comes back to it from a file dialog.
  FocusRing::setKeysOnly(this);
  m_panel = new Panel(m_options.panel, this);
  if (content) m_panel->layout()->addWidget(content);
}

ModalEntry::~ModalEntry() {
  // Nobody awaiting the result may wait forever.
  if (!m_finished) {
    m_finished = true;
    emit finished(QVariant());
  }
}

void ModalEntry::open(QWidget* context) {
  OverlayHost* host = OverlayHost::of(context);
  setGeometry(host->rect());
  host->insert(this, {.logicalParent = context, .captureInput = true, .z = kModalZ});
  // The barrier covers the window at every size.
  host->installEventFilter(this);
  m_controller = std::make_unique<AnimationController>(AnimationClock::of(this), m_options.enterMs);
  connect(m_controller.get(), &AnimationController::valueChanged, this, [this] {
    layoutPanel(progress());
    update();
  });
  connect(m_controller.get(), &AnimationController::runCompleted, this, [this] {
    if (m_closing) OverlayHost::of(this)->remove(this);
  });
  layoutPanel(0.0);
  m_focusBefore = QApplication::focusWidget();
  // Content that names a control for the keys (its focus proxy) gets them at once.
  if (m_content && m_content->focusProxy())
    m_content->setFocus(Qt::PopupFocusReason);
  else
    setFocus();
  m_controller->forward(0.0);
}

QCoro::Task<QVariant> ModalEntry::openForResult(ModalEntry* entry, QWidget* context) {
  QVariant result;
  // The resumption must not be bound to the entry: it may be destroyed open, and a
  // call queued on it would then never run. The relay lives as long as this frame.
  QTimer relay;
  relay.setSingleShot(true);
  connect(entry, &ModalEntry::finished, &relay, [&result, &relay](const QVariant& r) {
    result = r;
    relay.start(0);
  });
  entry->open(context);
  co_await qCoro(&relay, &QTimer::timeout);
  co_return result;
}

int ModalEntry::panelHeightForWidth(int width) const {
  const QLayout* layout = m_panel->layout();
  if (layout->hasHeightForWidth()) return layout->totalHeightForWidth(width);
  return m_panel->sizeHint().height();
}

double ModalEntry::progress() const { return m_controller ? m_controller->value() : 0.0; }

void ModalEntry::close(const QVariant& result) {
  if (m_closing) return;
  m_closing = true;
  m_finished = true;
  emit finished(result);
  if (m_focusBefore) m_focusBefore->setFocus();
  if (!m_controller) return;
  m_controller->setDurationMs(m_options.exitMs);
  m_controller->reverse();
}

bool ModalEntry::closeFrom(QWidget* inside, const QVariant& result) {
  auto* entry = AncestorLookup::nearest<ModalEntry>(inside);
  if (!entry) return false;
  entry->close(result);
  return true;
}

void ModalEntry::paintEvent(QPaintEvent*) {
  QColor barrier = m_options.barrierColor;
  barrier.setAlphaF(float(barrier.alphaF() * progress()));
  QPainter(this).fillRect(rect(), barrier);
}

void ModalEntry::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (m_options.dismissible) close();
}

void ModalEntry::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_options.dismissible) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ModalEntry::resizeEvent(QResizeEvent*) { layoutPanel(progress()); }

bool ModalEntry::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

bool ModalEntry::focusNextPrevChild(bool next) {
  // Tab cycles through the modal only, never to the page under the barrier.
  return moveFocusWithin(this, next);
}

}  // namespace meridale

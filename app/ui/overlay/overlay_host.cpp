/*
 * Keeps one child widget stretched over a window and stacks entries such as pop-overs and sheets
 * inside it. Inserting, removing, moving, resizing, showing or hiding an entry leads to
 * updateInputRegion, which works out afresh whether the layer is shown and which part of it takes
 * the pointer. The same path, and each change of focus, goes through updateReaders, so that screen
 * readers learn which entry covers the page. The entry list is kept sorted from bottom to top, and
 * coveringEntry relies on that order.
 */
#include "app/ui/overlay/overlay_host.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QRegion>
#include <algorithm>

#include "app/ui/overlay/covered_page_accessible.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

OverlayHost::OverlayHost(QWidget* window) : QWidget(window) {
  setObjectName("OverlayHost");
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(window->rect());
  window->installEventFilter(this);
  keepReadersOnTheOpenLayer();
  // An entry that does not capture input covers the page only while the focus is inside it, so a
  // focus change alone can change the covering entry.
  connect(qApp, &QApplication::focusChanged, this, &OverlayHost::updateReaders);
  hide();
}

OverlayHost::~OverlayHost() {
  // The entries die after this object's members, and the focus leaves them; neither may call
  // back into it.
  disconnect(qApp, nullptr, this, nullptr);
  for (QWidget* entry : entries()) {
    disconnect(entry, nullptr, this, nullptr);
    entry->removeEventFilter(this);
  }
}

OverlayHost* OverlayHost::of(QWidget* widget) {
  QWidget* window = widget->window();
  if (auto* host = window->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly))
    return host;
  return new OverlayHost(window);
}

void OverlayHost::insert(QWidget* entry, const EntryOptions& options) {
  auto known = std::find_if(m_entries.begin(), m_entries.end(),
                            [entry](const Entry& e) { return e.widget == entry; });
  if (known != m_entries.end()) {
    // Inserting again only restacks the entry: it must not be hidden or deleted.
    known->options = options;
    // A fresh number puts the entry above its peers of equal z, as a new one would be.
    known->order = m_order++;
  } else {
    entry->setParent(this);
    entry->installEventFilter(this);
    connect(entry, &QObject::destroyed, this, [this](QObject* gone) {
      // QPointers to a dying object are cleared before destroyed is emitted, so the null test is
      // what finds its entry.
      m_entries.removeIf([gone](const Entry& e) { return e.widget.isNull() || e.widget == gone; });
      updateInputRegion();
    });
    m_entries.append({entry, options, m_order++});
  }
  AncestorLookup::setLogicalParent(entry, options.logicalParent);
  restack();
  entry->show();
  updateInputRegion();
}

void OverlayHost::remove(QWidget* entry) {
  const auto before = m_entries.size();
  m_entries.removeIf([entry](const Entry& e) { return e.widget == entry; });
  if (m_entries.size() == before) return;
  // Done before hiding, so that the hide event does not come back through eventFilter. Deleting
  // later lets an entry ask for its own removal from one of its handlers.
  disconnect(entry, nullptr, this, nullptr);
  entry->removeEventFilter(this);
  entry->hide();
  entry->deleteLater();
  updateInputRegion();
}

QList<QWidget*> OverlayHost::entries() const {
  QList<QWidget*> out;
  for (const auto& e : m_entries)
    if (e.widget) out.append(e.widget);
  return out;
}

void OverlayHost::restack() {
  // For example, (z 0, order 7), (z 1, order 2), (z 0, order 5) becomes orders 5, 7, 2; raising
  // them in turn leaves order 2 on top.
  std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
    return a.options.z != b.options.z ? a.options.z < b.options.z : a.order < b.order;
  });
  for (const auto& e : m_entries)
    if (e.widget) e.widget->raise();
}

bool OverlayHost::capturesInput(const QWidget* entry) const {
  for (const auto& e : m_entries)
    if (e.widget == entry) return e.options.captureInput;
  return false;
}

QWidget* OverlayHost::coveringEntry() const {
  const QWidget* focus = QApplication::focusWidget();
  for (auto e = m_entries.crbegin(); e != m_entries.crend(); ++e) {
    if (!e->widget || e->widget->isHidden()) continue;
    if (e->options.captureInput || (focus && e->widget->isAncestorOf(focus))) return e->widget;
  }
  return nullptr;
}

void OverlayHost::updateReaders() {
  QWidget* covering = coveringEntry();
  if (covering == m_covering) return;
  m_covering = covering;
  if (!QAccessible::isActive()) return;
  QAccessibleEvent window(parentWidget(), QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&window);
  QAccessibleEvent layer(this, QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&layer);
}

void OverlayHost::updateInputRegion() {
  updateReaders();
  QRegion region;
  bool capture = false;
  for (const auto& e : m_entries) {
    // isHidden rather than !isVisible: while the layer itself is hidden no entry is visible, and
    // the layer would never be shown again.
    if (!e.widget || e.widget->isHidden()) continue;
    capture = capture || e.options.captureInput;
    region += e.widget->geometry();
  }
  // A capturing entry keeps the layer up even when its own geometry is empty.
  if (region.isEmpty() && !capture) {
    hide();
    return;
  }
  // The mask is where the layer paints and takes the pointer; elsewhere the
  // content underneath gets it.
  if (capture)
    clearMask();
  else
    setMask(region);
  show();
  raise();
}

void OverlayHost::mousePressEvent(QMouseEvent* event) { event->accept(); }

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // New content widgets must stay under the layer.
    if (event->type() == QEvent::ChildAdded && isVisible()) raise();
    return false;
  }
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      updateInputRegion();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace meridale

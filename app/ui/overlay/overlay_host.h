#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace meridale {

// The one transparent layer over a window's content where pop-overs, sign posts,
// dropdown menus, sheets and snack bars live as child widgets, never as native
// windows, so window()->grab() shows them. Outside its entries (and unless an entry
// captures input) the layer lets the pointer through to the content below.
class OverlayHost : public QWidget {
  Q_OBJECT
 public:
  struct EntryOptions {
    // Where ancestor lookups from the entry continue: usually the opener.
    QWidget* logicalParent = nullptr;
    // The whole window stops taking pointer input while this entry is shown.
    bool captureInput = false;
    // Higher entries stack above lower ones; equal ones in insertion order.
    int z = 0;
  };

  ~OverlayHost() override;

  // The layer of the window that holds `widget`, made on first use.
  static OverlayHost* of(QWidget* widget);

  // Takes `entry` into the layer (reparenting it) and shows it above its peers.
  void insert(QWidget* entry, const EntryOptions& options);
  // Takes `entry` out of the layer and deletes it later; unknown entries are ignored.
  void remove(QWidget* entry);
  // The entries from bottom to top.
  QList<QWidget*> entries() const;
  // Whether `entry` was inserted to take all pointer input (a modal one).
  bool capturesInput(const QWidget* entry) const;
  // The shown entry that keeps the keys, and with them screen readers, inside it: the topmost
  // that takes all pointer input or holds the focus. Null while the page is open to them.
  QWidget* coveringEntry() const;

 protected:
  // Reached only where a capturing entry covers the window: the press stops here.
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit OverlayHost(QWidget* window);
  struct Entry {
    QPointer<QWidget> widget;
    EntryOptions options;
    quint64 order;
  };
  void restack();
  void updateInputRegion();
  // Tells readers that the window's and the layer's children changed when the covering entry
  // did.
  void updateReaders();

  QList<Entry> m_entries;
  quint64 m_order = 0;
  QPointer<QWidget> m_covering;
};

}  // namespace meridale

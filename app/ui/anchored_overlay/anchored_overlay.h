#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/ui/anchored_overlay/anchored_overlay_entry.h"
#include "app/ui/anchored_overlay/overlay_positioning_controller.h"

namespace meridale {

// The kit's pop-over: shows its child (the anchor view) and, once the child calls
// `show`, a floating body beside it with an arrow pointing at it. The body lives in
// the window's overlay layer, or inside this view in inline mode.
class AnchoredOverlay : public QWidget {
  Q_OBJECT
 public:
  using ChildBuilder = std::function<QWidget*(QWidget* context, std::function<bool()> show)>;

  struct Settings {
    ChildBuilder childBuilder;
    // What the entry shows; see AnchoredOverlayEntrySettings.
    AnchoredOverlayEntrySettings entry;
    // A controller owned by someone else; absent makes one owned by this view.
    AnchoredOverlayController* controller = nullptr;
    AnchoredSide side = AnchoredSide::bottom;
    // The child's box is the spawn box.
    bool markChildAsSpawnBox = true;
    // The entry is a child of this view instead of the overlay layer; it opens by
    // itself after the first frame.
    bool inlineMode = false;
  };

  explicit AnchoredOverlay(Settings settings, QWidget* parent = nullptr);
  ~AnchoredOverlay() override;

  AnchoredOverlayController* controller() const { return m_controller; }
  // The shown entry, or null.
  AnchoredOverlayEntry* entry() const { return m_entry; }
  // A new fixed body width, used from the next placement on.
  void setWidth(std::optional<double> width);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void viewStateListener(bool shown);
  void createOverlay();
  void destroyOverlay();

  Settings m_settings;
  QPointer<AnchoredOverlayController> m_controller;
  bool m_ownsController = false;
  QWidget* m_child = nullptr;
  QPointer<AnchoredOverlayEntry> m_entry;
  // What had the focus when the entry opened; it gets it back when the entry closes with it.
  QPointer<QWidget> m_opener;
  QMetaObject::Connection m_viewStateConnection;
};

}  // namespace meridale

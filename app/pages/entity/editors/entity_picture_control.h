#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "app/pages/entity/editors/circle_picture.h"
#include "app/ui/elements/button_accessibility.h"

class QMenu;
class QMimeData;

namespace meridale {

class PictureDropTarget;

/// The 48 px picture circle of the add and edit pages: the entity's colour as a gradient, its
/// icon (or a camera), its picture on top, and a dark cover with an upload icon while an
/// accepted drag hovers. A click, Space or Enter opens the picture options; the context menu
/// (also the Menu key and Shift+F10) pastes or picks. Readers hear a button.
class EntityPictureControl : public CirclePicture, public KitButtonTarget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 24;

  struct Actions {
    std::function<void()> onTap;
    std::function<void()> onPaste;
    std::function<void()> onPick;
    std::function<bool(const QMimeData& data, Qt::DropActions allowed)> acceptsDrop;
    std::function<void(const QMimeData& data)> onDrop;
    /// An accepted drag entered (true), or left or was dropped (false).
    std::function<void(bool)> onDragHighlight;
  };

  /// What the circle shows: the keys name the flavours, the address the picture.
  struct Look {
    std::optional<QString> colorKey;
    std::optional<QString> iconKey;
    std::optional<QString> pictureUrl;
  };

  explicit EntityPictureControl(QWidget* parent = nullptr);

  void setActions(Actions actions) { m_actions = std::move(actions); }
  void setLook(Look look);
  const Look& look() const { return m_look; }
  /// Shows or hides the drag cover.
  void setHighlighted(bool highlighted);
  bool isHighlighted() const { return m_highlighted; }
  /// The context menu: "Paste", then the pick action; the caller owns it.
  QMenu* createContextMenu();

  bool hasAction() const override { return bool(m_actions.onTap); }
  void simulateTap() override {
    if (m_actions.onTap) m_actions.onTap();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void applyLook();

  Actions m_actions;
  Look m_look;
  bool m_highlighted = false;
  bool m_pressed = false;
};

}  // namespace meridale

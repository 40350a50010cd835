/*
 * Draws the round picture button and turns clicks, keys, menu choices and drags into calls on the
 * callbacks given through setActions. The stored look becomes the circle's drawing options in
 * applyLook, which runs at construction, on a new look and on every show; the drag cover is a
 * separate flag painted over the result. Keyboard input joins the mouse's paths: the tap keys end
 * in onTap as a click does, and the menu keys in contextMenuEvent. An unset callback makes its
 * gesture do nothing.
 */
#include "app/pages/entity/editors/entity_picture_control.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/entity/editors/picture_drop_target.h"
#include "app/ui/elements/focus_ring.h"
#include "app/ui/theme/entity_flavours.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/menu_palette.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {
constexpr double kDragCoverOpacity = 0.8;
constexpr double kControlGlyphSize = 20;
}  // namespace

EntityPictureControl::EntityPictureControl(QWidget* parent)
    : CirclePicture({.radius = kRadius}, parent) {
  setObjectName("EntityPictureControl");
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  FocusRing::setRadius(this, -1);
  installKitButtonAccessibility();
  // The lambdas look into m_actions on each call instead of copying it, because the owner sets the
  // actions only after construction. Until acceptsDrop is set, every drag is refused.
  new PictureDropTarget(this, {.accepts =
                                   [this](const QMimeData& data, Qt::DropActions allowed) {
                                     return m_actions.acceptsDrop &&
                                            m_actions.acceptsDrop(data, allowed);
                                   },
                               .onHighlight =
                                   [this](bool on) {
                                     if (m_actions.onDragHighlight) m_actions.onDragHighlight(on);
                                   },
                               .onDrop =
                                   [this](const QMimeData& data) {
                                     if (m_actions.onDrop) m_actions.onDrop(data);
                                   }});
  applyLook();
}

void EntityPictureControl::setLook(Look look) {
  m_look = std::move(look);
  applyLook();
}

void EntityPictureControl::showEvent(QShowEvent* event) {
  // The theme and the texts are only known once the control sits in its window.
  applyLook();
  if (LocalizationScope::find(this))
    setAccessibleName(AppLocalizations::of(this).entityUiPhotoOptions());
  CirclePicture::showEvent(event);
}

void EntityPictureControl::applyLook() {
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
  const auto* flavour = m_look.colorKey ? EntityFlavours::colorForKey(*m_look.colorKey) : nullptr;
  // A missing colour key and a lookup that finds nothing both leave flavour null and end in the
  // on-surface colour.
  const QColor color = flavour ? flavour->primary() : colors.onSurface;
  QLinearGradient gradient = flavourGradient(color, {0, 0}, {0, 1});
  // In this mode the points (0, 0) and (0, 1) are fractions of the painted shape, so the gradient
  // runs from its top to its bottom at any size; read as pixels it would be one pixel long.
  gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
  // Starts from the current options so that what is not set below, such as the radius from the
  // constructor, is kept.
  Options options = this->options();
  options.fill = QBrush(gradient);
  const auto glyph = m_look.iconKey ? EntityFlavours::glyphForKey(*m_look.iconKey) : std::nullopt;
  options.glyph = glyph.value_or(QStringLiteral("photo_camera"));
  options.glyphSize = kControlGlyphSize;
  options.glyphColor = flavour ? getContrastingColor(color).value_or(colors.onSurface)
                               : withOpacity(colors.onSurface, 0.5);
  options.pictureUrl = m_look.pictureUrl;
  setOptions(std::move(options));
}

void EntityPictureControl::setHighlighted(bool highlighted) {
  if (m_highlighted == highlighted) return;
  m_highlighted = highlighted;
  update();
}

QMenu* EntityPictureControl::createContextMenu() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* menu = new QMenu(this);
  applyMenuPalette(menu, ThemeProvider::colorSchemeOf(this));
  menu->addAction(texts.entityPasteAction(), this, [this] {
    if (m_actions.onPaste) m_actions.onPaste();
  });
  menu->addAction(texts.authUploadAction(), this, [this] {
    if (m_actions.onPick) m_actions.onPick();
  });
  return menu;
}

void EntityPictureControl::paintEvent(QPaintEvent* event) {
  CirclePicture::paintEvent(event);
  if (!m_highlighted) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withOpacity(Qt::black, kDragCoverOpacity));
  const QRectF area = circle();
  painter.drawEllipse(area);
  // The box is centred by stepping back half its side: around a centre at (24, 24) it runs from
  // (14, 14) to (34, 34).
  const QRectF box(area.center() - QPointF(kControlGlyphSize / 2, kControlGlyphSize / 2),
                   QSizeF(kControlGlyphSize, kControlGlyphSize));
  MaterialIcon::paint(painter, QStringLiteral("upload"), box,
                      ThemeProvider::colorSchemeOf(this).onSecondaryContainer);
}

void EntityPictureControl::mousePressEvent(QMouseEvent* event) {
  // Pressing another button clears the flag, so a tap needs a left press and a left release inside
  // the widget with no other press between.
  m_pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void EntityPictureControl::mouseReleaseEvent(QMouseEvent* event) {
  const bool tapped = m_pressed && event->button() == Qt::LeftButton &&
                      rect().contains(event->position().toPoint());
  m_pressed = false;
  event->accept();
  if (tapped && m_actions.onTap) m_actions.onTap();
}

void EntityPictureControl::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createContextMenu();
  // popup() returns at once and createContextMenu leaves the menu to its caller, so it must delete
  // itself on closing; otherwise each opening would leave one more child on the control.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // From the keyboard the menu opens under the circle, not where the pointer happens to be.
  const bool byKeys = event->reason() == QContextMenuEvent::Keyboard;
  menu->popup(byKeys ? mapToGlobal(rect().center()) : event->globalPos());
}

void EntityPictureControl::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // A held key counts as one tap, since its repeats are passed on to the base class.
  if (!event->isAutoRepeat() &&
      (key == Qt::Key_Space || key == Qt::Key_Enter || key == Qt::Key_Return)) {
    simulateTap();
    return;
  }
  if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, rect().center(),
                           mapToGlobal(rect().center()));
    contextMenuEvent(&menu);
    return;
  }
  CirclePicture::keyPressEvent(event);
}

}  // namespace meridale

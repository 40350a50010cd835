#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <optional>

namespace meridale {

class ElidingLabel;

/// What one row of the details box shows. A given view wins over the text of its side.
struct EntityInfoTileOptions {
  /// Taken over by the tile.
  QWidget* labelView = nullptr;
  std::optional<QString> labelText{};
  /// Taken over by the tile; end-aligned.
  QWidget* valueView = nullptr;
  std::optional<QString> valueText{};
  /// Fixed height in pixels; none lets the content decide.
  std::optional<int> height{};
  /// Vertical placement of label and value.
  Qt::Alignment alignment = Qt::AlignVCenter;
};

/// The label-and-value row of the entity details box and the share card: the label takes the
/// remaining width, then 8 pixels, then the value in the on-surface colour at 70 %, inset 16 at
/// both sides.
class EntityInfoTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kInset = 16;
  static constexpr int kGap = 8;
  static constexpr int kRowHeight = 42;

  explicit EntityInfoTile(EntityInfoTileOptions options, QWidget* parent = nullptr);

  QWidget* labelView() const { return m_label; }
  QWidget* valueView() const { return m_value; }
  /// The text of a text label or value; empty for a view.
  QString labelText() const;
  QString valueText() const;

 private:
  QWidget* m_label;
  QWidget* m_value;
};

/// A plain one-line label in the theme's body style of `context`, in `color` (invalid: the
/// on-surface colour).
QLabel* detailsTextLabel(const QString& text, const QWidget* context, QColor color = {},
                         QWidget* parent = nullptr);
/// The same, cut with an ellipsis where the row is narrower than the text (a name).
ElidingLabel* detailsElidedLabel(const QString& text, const QWidget* context, QColor color = {});

}  // namespace meridale

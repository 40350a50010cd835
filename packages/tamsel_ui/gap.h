#pragma once

#include <QWidget>
#include <optional>

namespace meridale {

// Empty space of `mainAxisExtent` logical pixels along the row or column that holds
// it and none across. Outside a row or column it follows the nearest scroll area
// (vertical unless that area never scrolls vertically).
class Gap : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kOutsideFlexMessage =
      "Gap widget can only be used inside a Flex widget.";

  explicit Gap(double mainAxisExtent, QWidget* parent = nullptr);

  double mainAxisExtent() const { return m_extent; }
  // Asks for a new layout only when the extent changes.
  void setMainAxisExtent(double extent);
  // The axis the gap extends along; nothing outside any row, column or scroll area.
  std::optional<Qt::Orientation> axis() const;

  // Outside a row, column or scroll area the gap takes no space and logs
  // kOutsideFlexMessage.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  double m_extent;
};

}  // namespace meridale

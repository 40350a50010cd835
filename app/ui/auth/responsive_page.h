#pragma once

#include <QWidget>
#include <optional>

class QScrollArea;

namespace meridale {

/// Shows its child as it is up to a breakpoint width; wider, it centres the child (at most
/// the breakpoint wide) in a scrollable cell of a row at most `maxWidth` wide. The child is the
/// same widget in both layouts, so it keeps its state across the switch.
class ResponsivePage : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    double breakpoint = 800;
    int contentFlex = 1;
    std::optional<double> maxWidth;  // none = the available width
  };

  /// Takes ownership of `child`.
  ResponsivePage(QWidget* child, Options options, QWidget* parent = nullptr);

  QWidget* child() const { return m_child; }
  /// Wider than the breakpoint: the centred, scrollable layout.
  bool isWide() const { return m_wide; }
  QScrollArea* scrollArea() const { return m_scroll; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyLayout(bool wide);

  Options m_options;
  QWidget* m_child;
  QWidget* m_narrowCell;
  QWidget* m_wideRow;
  QWidget* m_wideCell;
  QScrollArea* m_scroll;
  bool m_wide = false;
};

}  // namespace meridale

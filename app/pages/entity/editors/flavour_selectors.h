#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace meridale {

class VellWell;

/// Reports a chosen key, or none when the chosen button was tapped again.
using FlavourKeyChanged = std::function<void(const std::optional<QString>& key)>;

/// A wrapping row of round choice buttons, one per key in table order, built again whenever
/// it shows and when the language changes.
class FlavourSelector : public QWidget {
  Q_OBJECT
 public:
  /// The button of each key, in table order.
  const std::vector<VellWell*>& buttons() const { return m_buttons; }

 protected:
  using QWidget::QWidget;
  // The theme is only known once the selector sits in its window.
  void showEvent(QShowEvent*) override { rebuild(); }
  // The choices' names follow the language.
  void changeEvent(QEvent* event) override;
  virtual void rebuild() = 0;

  std::vector<VellWell*> m_buttons;
};

/// The icon keys as round glyph buttons in a wrapping row, 8 px apart, in table order. Keeps
/// no choice of its own: the page passes the chosen key and rebuilds after a change.
class EntityIconSelector : public FlavourSelector {
  Q_OBJECT
 public:
  struct Options {
    std::optional<QString> selectedIconKey;
    /// The chosen button's tint; none = the theme's primary colour.
    std::optional<QColor> color;
    FlavourKeyChanged onChanged;
  };

  explicit EntityIconSelector(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);

  /// The key shown as chosen, or none.
  std::optional<QString> chosenKey() const;

 private:
  void rebuild() override;

  Options m_options;
  std::vector<class VellIconButton*> m_iconButtons;
};

/// The colour keys as round gradient swatches in a wrapping row, 8 px apart, in table order;
/// the chosen swatch wears a solid on-surface ring.
class EntityColorSelector : public FlavourSelector {
  Q_OBJECT
 public:
  struct Options {
    std::optional<QString> selectedColorKey;
    FlavourKeyChanged onChanged;
  };

  explicit EntityColorSelector(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);

  std::optional<QString> chosenKey() const;

 private:
  void rebuild() override;

  Options m_options;
};

}  // namespace meridale

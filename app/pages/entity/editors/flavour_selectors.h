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

/// The icon keys as round glyph buttons in a wrapping row, 8 px apart, in table order. Keeps
/// no choice of its own: the page passes the chosen key and rebuilds after a change.
class EntityIconSelector : public QWidget {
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

  /// The button of each icon key, in table order.
  const std::vector<VellWell*>& buttons() const { return m_buttons; }
  /// The key shown as chosen, or none.
  std::optional<QString> chosenKey() const;

 protected:
  // The theme is only known once the selector sits in its window.
  void showEvent(QShowEvent*) override { rebuild(); }
  // The choices' names follow the language.
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  Options m_options;
  std::vector<VellWell*> m_buttons;
  std::vector<class VellIconButton*> m_iconButtons;
};

/// The colour keys as round gradient swatches in a wrapping row, 8 px apart, in table order;
/// the chosen swatch wears a solid on-surface ring.
class EntityColorSelector : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::optional<QString> selectedColorKey;
    FlavourKeyChanged onChanged;
  };

  explicit EntityColorSelector(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);

  /// The button of each colour key, in table order.
  const std::vector<VellWell*>& buttons() const { return m_buttons; }
  std::optional<QString> chosenKey() const;

 protected:
  void showEvent(QShowEvent*) override { rebuild(); }
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  Options m_options;
  std::vector<VellWell*> m_buttons;
};

}  // namespace meridale

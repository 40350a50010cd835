#pragma once

#include <optional>

#include "meridale_export.h"

class QAccessibleInterface;
class QObject;
class QString;

namespace meridale {

// What the accessibility layer asks of a kit button. A kit button without an action
// stays an enabled widget (it still follows the mouse), so the accessible node reads
// its disabled state from here instead.
class MERIDALE_EXPORT KitButtonTarget {
 public:
  virtual ~KitButtonTarget() = default;
  virtual bool hasAction() const = 0;
  // Runs the action as a tap would.
  virtual void simulateTap() = 0;
  // For one choice of a group (an icon, a colour): whether it is the chosen one; none for a
  // plain button.
  virtual std::optional<bool> selectedChoice() const { return std::nullopt; }
  // For an on/off control (a switch row): whether it is on; none for a plain button.
  virtual std::optional<bool> checkedState() const { return std::nullopt; }
};

// Registers, once per process, the accessible node of every widget that is a
// KitButtonTarget: a button (a radio button for a choice, a check box for an on/off control),
// disabled without an action, pressable with one, named by its accessible name, else its tooltip,
// else the texts it shows.
void installKitButtonAccessibility();

// The texts a screen reader reads inside `node`: the names of its shown texts and pictures in
// tree order, joined by ", ", leaving out the controls nested in it.
QString shownTextsOf(QAccessibleInterface* node);

}  // namespace meridale

#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace meridale {

// What the accessibility layer asks of a kit button. A kit button without an action
// stays an enabled widget (it still follows the mouse), so the accessible node reads
// its disabled state from here instead.
class KitButtonTarget {
 public:
  virtual ~KitButtonTarget() = default;
  virtual bool hasAction() const = 0;
  // Runs the action as a tap would.
  virtual void simulateTap() = 0;
};

// Registers, once per process, the accessible node of every widget that is a
// KitButtonTarget: a button, disabled without an action, pressable with one.
void installKitButtonAccessibility();

}  // namespace meridale

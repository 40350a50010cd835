/*
 * Picks the kit's push button sizes from two fixed sets, mobile or not, by the theme found at a
 * widget.
 */
#include "app/ui/elements/button_metrics.h"

#include "app/ui/theme/theme_provider.h"

namespace meridale {

ButtonMetrics ButtonMetrics::forPlatform(bool mobile) {
  if (mobile) return {20, 24, 16, {48, 48}, {20, 12, 20, 12}};
  return {16, 20, 14, {40, 40}, {16, 12, 16, 12}};
}

ButtonMetrics ButtonMetrics::of(const QWidget* widget) {
  return forPlatform(ThemeProvider::themeOf(widget).mobilePlatform);
}

}  // namespace meridale

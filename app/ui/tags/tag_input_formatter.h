#pragma once

#include "app/ui/formatted_input/text_input_formatter.h"

namespace meridale {

/// Keeps a typed tag in its stored form: spaces become dashes, everything is lower case and a
/// run of dashes collapses to one. Tabs and other white space are left as typed.
class TagInputFormatter : public TextInputFormatter {
 public:
  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                    const TextEditingValue& newValue) const override;
};

}  // namespace meridale

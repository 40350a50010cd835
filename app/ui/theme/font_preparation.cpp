/*
 * Runs MaterialIcon::prepareFont on a worker from construction on; wait() and the destructor block
 * on its future.
 */
#include "app/ui/theme/font_preparation.h"

#include <system_error>

#include "app/ui/theme/material_icon.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

FontPreparation::FontPreparation() {
  try {
    // If no thread starts, std::async throws and m_done stays invalid, which is how wait() and the
    // destructor recognise that case.
    m_done = std::async(std::launch::async, &MaterialIcon::prepareFont);
  } catch (const std::system_error& error) {
    VellLogger::warning<FontPreparation>("No thread for the fonts; the first text readies them.",
                                         {.data = nlohmann::ordered_json{{"error", error.what()}}});
  }
}

FontPreparation::~FontPreparation() {
  if (m_done.valid()) m_done.wait();
}

void FontPreparation::wait() {
  if (m_done.valid()) {
    m_done.wait();
    return;
  }
  // Repeated calls are cheap, as prepareFont does its work once.
  MaterialIcon::prepareFont();
}

}  // namespace meridale

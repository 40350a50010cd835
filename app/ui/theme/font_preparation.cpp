#include "app/ui/theme/font_preparation.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

#include "app/ui/theme/material_icon.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

FontPreparation::FontPreparation() {
  try {
    m_done = std::async(std::launch::async, [application = m_application.get_future()]() mutable {
      if (!FcInit())
        VellLogger::warning<FontPreparation>(
            "fontconfig could not read its configuration; the first text reads it again.");
      if (application.get()) MaterialIcon::prepareFont();
    });
  } catch (const std::system_error& error) {
    VellLogger::warning<FontPreparation>(
        std::string("No thread for the fonts; they are readied at the first text: ") +
        error.what());
  }
}

FontPreparation::~FontPreparation() {
  if (!m_applicationMade) m_application.set_value(false);
  if (m_done.valid()) m_done.wait();
}

void FontPreparation::applicationMade() {
  if (m_applicationMade) return;
  m_applicationMade = true;
  m_application.set_value(true);
}

void FontPreparation::wait() {
  applicationMade();
  if (m_done.valid()) {
    m_done.wait();
    return;
  }
  MaterialIcon::prepareFont();
}

}  // namespace meridale

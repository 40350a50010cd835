#pragma once

namespace meridale {

/// Makes the about page's pictures ("assets/…") readable from the resources; idempotent.
void registerAboutAssets();

}  // namespace meridale

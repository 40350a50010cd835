/*
 * Gathers the about page's links and authors from the deployment settings. deployed() looks up
 * each value by name with the build's own as the second argument, and passes the author text
 * through parseAuthors().
 */
#include "app/pages/settings/about/about_links.h"

#include "app/services/crash_reporting/package_info.h"
#include "meridale_config.h"

namespace meridale {

QList<AboutAuthor> AboutLinks::parseAuthors(const QString& text) {
  QList<AboutAuthor> authors;
  // "Ana|a.png;|x;Bo" gives two authors: Ana with a picture and no website, and Bo with a name
  // alone. The middle entry has no name and is dropped.
  for (const QString& entry : text.split(';', Qt::SkipEmptyParts)) {
    const QStringList fields = entry.split('|');
    // Fields missing at the end read as empty, so a short entry needs no trailing bars.
    const auto field = [&fields](int i) { return i < fields.size() ? fields[i].trimmed() : ""; };
    if (field(0).isEmpty()) continue;
    authors.append({field(0), field(1), field(2)});
  }
  return authors;
}

AboutLinks AboutLinks::deployed() {
  return {
      .makerWebsite = deploymentSetting("MERIDALE_MAKER_WEBSITE", MERIDALE_MAKER_WEBSITE),
      .authors = parseAuthors(deploymentSetting("MERIDALE_ABOUT_AUTHORS", MERIDALE_ABOUT_AUTHORS)),
      .contactEmail = deploymentSetting("MERIDALE_CONTACT_EMAIL", MERIDALE_CONTACT_EMAIL),
      .discord = deploymentSetting("MERIDALE_DISCORD_URL", MERIDALE_DISCORD_URL),
      .bluesky = deploymentSetting("MERIDALE_BLUESKY_URL", MERIDALE_BLUESKY_URL),
      .x = deploymentSetting("MERIDALE_X_URL", MERIDALE_X_URL),
      .productWebsite = deploymentSetting("MERIDALE_PRODUCT_WEBSITE", MERIDALE_PRODUCT_WEBSITE)};
}

}  // namespace meridale

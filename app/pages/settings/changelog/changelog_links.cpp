/*
 * Decides which release-note links may be opened and hands those to the URL opener; a refused link
 * that is not empty leaves a warning with its scheme in the log.
 */
#include "app/pages/settings/changelog/changelog_links.h"

#include "app/ui/kit/url_opener.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {
struct ChangelogLinks {};
}  // namespace

bool isOpenableChangelogLink(const QUrl& url) {
  if (!url.isValid() || url.isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  // A mail address sits in the path of the URL, which has no host to check.
  if (scheme == "mailto") return !url.path().isEmpty();
  return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

bool openChangelogLink(const QWidget* context, const QUrl& url) {
  if (!isOpenableChangelogLink(url)) {
    if (!url.isEmpty())
      VellLogger::warning<ChangelogLinks>("Refused to open a release-notes link of scheme \"" +
                                          url.scheme().toStdString() + "\".");
    return false;
  }
  // The opener's answer is not checked.
  UrlOpener::of(context)->open(url);
  return true;
}

}  // namespace meridale

/*
 * Opens URLs through a supplied function, or through the desktop when there is none. Widgets get
 * their opener from of(), which prefers one provided by an ancestor.
 */
#include "app/ui/kit/url_opener.h"

#include <QDesktopServices>

#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

UrlOpener::UrlOpener(Open open, QObject* parent) : QObject(parent), m_open(std::move(open)) {}

bool UrlOpener::open(const QUrl& url) const {
  return m_open ? m_open(url) : QDesktopServices::openUrl(url);
}

UrlOpener* UrlOpener::of(const QWidget* widget) {
  if (auto* provided = AncestorLookup::find<UrlOpener>(widget)) return provided;
  // One shared fallback, created on first need and never deleted.
  static UrlOpener* desktop = new UrlOpener();
  return desktop;
}

}  // namespace meridale

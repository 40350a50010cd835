#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <vector>

#include "tests/e2e/app_process.h"

namespace meridale::e2e {

/// A state the crawl starts from, and how to reach it from a fresh home.
struct CrawlState {
  QString name;
  /// From the app's first page to the state; false when a step failed. Long set-ups stop
  /// adding when `halfTime` has passed, to leave time for the crawl.
  std::function<bool(AppProcess&, const QDeadlineTimer& halfTime)> reach;
  /// Its share of the crawl's time.
  double share;
  /// The routes the crawl opens by their location first; it explores on from the last.
  QStringList routes = {};
};

/// The states worth crawling from: signed out on the welcome page, a guest with nothing, a
/// guest on the add page, a guest with places, a guest whose cloud is offline, and a guest with a
/// reminder set on a place. With `locale` other than English the guest states choose that language
/// in the settings, as a person would.
std::vector<CrawlState> crawlStates(const QString& locale, int places);

/// Every route a shortcut, a menu or a link can open by its location.
QStringList crawlRoutes();

}  // namespace meridale::e2e

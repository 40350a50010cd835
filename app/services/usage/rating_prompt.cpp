/*
 * Decides when to ask the user for a rating and carries the request out. registerRatingTriggers
 * passes the conditions of ratingTriggers to triggerOnEvents, with showInAppRatingDialog as the
 * callback unless another prompt is given. The triggers may fire often, so the dialog function
 * keeps the limit itself with a time stamp in VellStorage. The recorder must exist at
 * registration, and VellStorage by the time the prompt runs.
 */
#include "app/services/usage/rating_prompt.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QUrl>
#include <cstdio>

#include "app/services/crash_reporting/package_info.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "meridale_config.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/standard_output.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"

namespace meridale {
namespace {

// 15 days are 1,296,000,000 ms. The comparison is a strict less-than, so a prompt exactly 15 days
// after the last one is shown.
constexpr qint64 kRatingGapMs = 15LL * 24 * 60 * 60 * 1000;

void printLine(const char* line) { debugPrint(line); }

/// Both slider counters together: moving one's own or another entity's slider counts alike.
class SliderTrigger : public MinimumEventRecordedTrigger {
 public:
  // The event name only feeds the base class's log here, because getCount reads both counters
  // itself; the minimum of 8 applies to their sum.
  SliderTrigger() : MinimumEventRecordedTrigger(usage_events::kSliderSlid, 8) {}

  QCoro::Task<qint64> getCount() override {
    EventsRecorder& recorder = EventsRecorder::instance();
    const auto own = co_await recorder.getRecordFor(usage_events::kSliderSlid);
    const auto other = co_await recorder.getRecordFor(usage_events::kOtherSliderSlid);
    // Five moves of one kind and three of the other give 8, which fires; a counter never recorded
    // adds 0.
    co_return (own ? own->count : 0) + (other ? other->count : 0);
  }
};

}  // namespace

// Only an absent value falls back to the deployment setting; an empty string is kept and later
// means no listing.
DesktopInAppReview::DesktopInAppReview(std::optional<QString> listingUrl)
    : m_listingUrl(listingUrl ? *listingUrl
                              : deploymentSetting("MERIDALE_STORE_LISTING_URL",
                                                  MERIDALE_STORE_LISTING_URL)) {}

// The false answer sends showInAppRatingDialog on to openStoreListing, so requestReview has
// nothing to do.
QCoro::Task<bool> DesktopInAppReview::isAvailable() { co_return false; }

QCoro::Task<> DesktopInAppReview::requestReview() { co_return; }

QCoro::Task<> DesktopInAppReview::openStoreListing() {
  const QUrl url(m_listingUrl);
  // An address with another scheme ends in the same log line as an empty one, and nothing is
  // opened.
  if (m_listingUrl.isEmpty() || url.scheme() != QLatin1String("https")) {
    VellLogger::info<DesktopInAppReview>("No store listing is configured.");
    co_return;
  }
  QDesktopServices::openUrl(url);
}

QCoro::Task<> showInAppRatingDialog(std::shared_ptr<InAppReview> review,
                                    std::function<qint64()> nowMs) {
  VellStorage& storage = VellStorage::instance();
  const qint64 now = nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch();
  const std::optional<qint64> last = co_await storage.getInt(kLastRatingDialogShownKey);
  // A stamp from the future counts as recent too.
  if (last && now - *last < kRatingGapMs) {
    printLine("[RATING] Rating dialog was shown less than 15 days ago. Skipping...");
    co_return;
  }
  // Stored before the review is asked, so a prompt that fails midway still counts, and a call that
  // starts while this one waits for isAvailable is skipped. Opening the store listing uses up the
  // 15 days too.
  co_await storage.setInt(kLastRatingDialogShownKey, now);
  printLine("[RATING] Showing rating dialog...");
  if (!review) review = std::make_shared<DesktopInAppReview>();
  if (co_await review->isAvailable()) {
    // Logged for the in-app review only, and not awaited, so the request does not wait for the
    // log.
    startDetached(StatService::logShowRatingDialog());
    co_await review->requestReview();
  } else {
    printLine("[RATING] In-app review is not available. Opening store listing...");
    co_await review->openStoreListing();
  }
}

// One true answer is enough, since evaluate joins them with or. The slider trigger is an object of
// its own because it adds two counters.
std::vector<std::shared_ptr<EventTrigger>> ratingTriggers() {
  return {std::make_shared<SliderTrigger>(),
          std::make_shared<MinimumEventRecordedTrigger>(usage_events::kEntityEdited, 2),
          std::make_shared<MinimumEventRecordedTrigger>(usage_events::kTagsFiltered, 3)};
}

std::function<void()> registerRatingTriggers(std::function<QCoro::Task<>()> prompt,
                                             DelayedCall delayedCall) {
  // The default arguments apply at each prompt: a new DesktopInAppReview and the system clock.
  if (!prompt) prompt = [] { return showInAppRatingDialog(); };
  return triggerOnEvents(ratingTriggers(), std::move(prompt), "Rating Trigger",
                         std::move(delayedCall));
}

}  // namespace meridale

#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

#include "app/services/usage/event_trigger.h"

namespace meridale {

/// The platform's review prompt. Linux has none: the default opens the store listing.
class InAppReview {
 public:
  virtual ~InAppReview() = default;
  virtual QCoro::Task<bool> isAvailable() = 0;
  virtual QCoro::Task<> requestReview() = 0;
  /// Opens the application's page in its store.
  virtual QCoro::Task<> openStoreListing() = 0;
};

/// No in-app review; the store listing is the deployment's MERIDALE_STORE_LISTING_URL
/// (https only), opened with the desktop's browser. Without one it is only logged.
class DesktopInAppReview : public InAppReview {
 public:
  /// `listingUrl` none takes the deployment setting.
  explicit DesktopInAppReview(std::optional<QString> listingUrl = std::nullopt);

  QCoro::Task<bool> isAvailable() override;
  QCoro::Task<> requestReview() override;
  QCoro::Task<> openStoreListing() override;

 private:
  QString m_listingUrl;
};

/// Key of the last prompt's time in VellStorage, ms since the epoch.
inline constexpr const char* kLastRatingDialogShownKey = "last_rating_dialog_shown";

/// The rating prompt: at most once in 15 days (the time is stored before anything is
/// shown); asks for an in-app review when `review` offers one, else opens the store listing.
/// Fails "VellStorage not initialized. Call VellStorage.init() first." without VellStorage.
/// `review` null means `DesktopInAppReview`; `nowMs` empty the system clock.
QCoro::Task<> showInAppRatingDialog(std::shared_ptr<InAppReview> review = nullptr,
                                    std::function<qint64()> nowMs = {});

/// The rating triggers: both slider counters together reaching 8, "event_entity_edited" 2,
/// "event_tags_filtered" 3.
std::vector<std::shared_ptr<EventTrigger>> ratingTriggers();

/// The account store's call at each initialisation: the rating triggers on the current
/// recorder, calling `showInAppRatingDialog` (or `prompt` when given). Returns the remover.
std::function<void()> registerRatingTriggers(std::function<QCoro::Task<>()> prompt = {},
                                             DelayedCall delayedCall = qtDelayedCall());

}  // namespace meridale

#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace meridale {

// What sign posts need of the user's onboarding record: which sign ids were seen. The
// account's onboarding manager answers it; tests use a fake.
class SignPostOnboarding {
 public:
  virtual ~SignPostOnboarding() = default;

  // Completes once the seen list has been loaded, also when the load failed. The first
  // call starts the load; later calls wait for the same one.
  virtual QCoro::Task<> initialized() = 0;
  // False for an id already seen, and for every id once the load failed.
  virtual bool shouldShowSign(const QString& id) const = 0;
  // Records `id` as seen and starts saving the list, without waiting for it. Does nothing
  // more when nothing is loaded.
  virtual void markSignAsShown(const QString& id) = 0;
};

}  // namespace meridale

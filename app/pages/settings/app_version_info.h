#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

#include "app/services/crash_reporting/package_info.h"

class QLabel;

namespace meridale {

/// Where a request for the package information stands.
struct PackageInfoState {
  enum class Status { pending, answered, failed };
  Status status = Status::pending;
  PackageInfo info;
};

/// The version text of the running application: "Unavailable" after a failed request,
/// "Checking..." before the answer, else "v" + version, with " (" + build number + ")" when
/// `includeBuildNumber` asks for it and the build number is not empty. Texts come from the
/// catalogue above `context`.
QString packageVersionText(const QWidget* context, const PackageInfoState& state,
                           bool includeBuildNumber = false);

/// Asks `packageInfo` once and hands the answer to `apply` unless `owner` is gone by then: the
/// information, or a failure when the request throws. Without `packageInfo` the failure is
/// handed over at once.
void askPackageInfo(QObject* owner, std::function<QCoro::Task<PackageInfo>()> packageInfo,
                    std::function<void(PackageInfoState)> apply);

/// The hub's footer: "MERIDALE" and the version over the maker's rights notice. It asks for
/// the package information once, when made.
class AppVersionInfo : public QWidget {
  Q_OBJECT
 public:
  explicit AppVersionInfo(std::function<QCoro::Task<PackageInfo>()> packageInfo,
                          QWidget* parent = nullptr);

  const PackageInfoState& state() const { return m_state; }
  QLabel* versionLabel() const { return m_version; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyTexts();

  PackageInfoState m_state;
  QLabel* m_version;
  QLabel* m_copyright;
};

}  // namespace meridale

#pragma once

#include "app/settings_boxes/typed_box.h"

namespace meridale {

/// The box "general": the first-run markers and the last run's version.
class GeneralBox : public TypedBox {
 public:
  static constexpr const char* kBoxName = "general";

  /// Absent until the first successful service initialisation; absence means a first run.
  static inline const BoxSetting<bool> kIsFirstRun{"is_first_run", std::nullopt};
  /// Whether the onboarding demo is scheduled and not yet shown.
  static inline const BoxSetting<bool> kOnboardingDemoPending{"onboarding_demo_pending", false};

  /// The version of the last run; absent before the first. Another one means an update.
  static inline const BoxSetting<QString> kLastRunVersion{"last_run_version", std::nullopt};

  using TypedBox::TypedBox;
};

}  // namespace meridale

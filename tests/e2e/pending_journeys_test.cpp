// Journeys the landed app cannot do yet, kept as named placeholders so that they are built
// when their pages land.
#include <gtest/gtest.h>

namespace meridale::e2e {
namespace {

// A second process on the shared cloud folder (AppProcess::Options::cloudFolder) signed in
// with the same e-mail account; the verification link has to be applied from the outbox.
TEST(PendingJourney, DISABLED_ASecondDeviceSeesAndDeletesTheSamePlace) {
  GTEST_SKIP() << "not built yet: e-mail registration and verification steps";
}

// Needs the set-reminder sheet, which is still being built; the fake notification server of
// the desktop session records what arrives.
TEST(PendingJourney, DISABLED_AReminderArrivesAndItsTapOpensThePlace) {
  GTEST_SKIP() << "the set-reminder sheet has not landed";
}

// The control socket's "cloud" request switches the embedded server off and on.
TEST(PendingJourney, DISABLED_ARenameMadeOfflineReachesTheCloudLater) {
  GTEST_SKIP() << "not built yet: the entity page's rename steps";
}

// German and Arabic titles need the translations, which are not written yet.
TEST(PendingJourney, DISABLED_TheLanguageChangesAtOnceAndOutlivesARelaunch) {
  GTEST_SKIP() << "the translations have not landed";
}

}  // namespace
}  // namespace meridale::e2e

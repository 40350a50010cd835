/*
 * Loads a user's seen sign posts once, answers from memory whether one should show, and writes new
 * ones back. initialized starts loadInfo and lets callers share its completer; markSignAsShown
 * changes the loaded list, then saves a copy in the background. dispose returns the manager to its
 * unloaded state, and a generation number and a shared alive flag keep a load still running from
 * touching newer state or a destroyed manager.
 */
#include "app/services/onboarding/onboarding_manager.h"

#include <cstdio>

#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/exception_text.h"
#include "packages/tamsel/service_locator.h"
#include "packages/vell_logger/standard_output.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/document_store.h"

namespace meridale {

namespace {

void printLine(const char* line) { debugPrint(line); }

constexpr const char* kNoUserWarning =
    "No signed-in user; sign posts stay hidden and nothing is stored.";

}  // namespace

OnboardingManager::OnboardingManager(DocumentStore& documents, CurrentUid currentUid)
    : m_documents(documents), m_currentUid(std::move(currentUid)) {}

OnboardingManager::~OnboardingManager() { *m_alive = false; }

QCoro::Task<> OnboardingManager::initialized() {
  if (!m_firstLoad) {
    // Set before the load starts, so that another call finds it and waits instead of loading
    // again.
    m_firstLoad.emplace();
    startDetached(loadInfo(*m_firstLoad, m_generation));
  }
  // A copy, because dispose may clear the member while this coroutine waits.
  const Completer<void> load = *m_firstLoad;
  co_await load.future();
}

QCoro::Task<> OnboardingManager::loadInfo(Completer<void> done, int generation) {
  // Shares the flag itself, which therefore outlives the manager.
  const auto alive = m_alive;
  printLine("Loading onboarding info");
  const auto uid = m_currentUid();
  if (!uid) {
    VellLogger::warning<OnboardingManager>(kNoUserWarning, {.method = "_loadInfo"});
    done.complete();
    co_return;
  }
  std::optional<OnboardingInfo> loaded;
  std::exception_ptr failure;
  try {
    auto read = m_documents.get(kCollection, *uid);
    const DocumentSnapshot snapshot = co_await std::move(read);
    loaded = snapshot.exists ? OnboardingInfo::fromJson(snapshot.data) : OnboardingInfo();
  } catch (...) {
    failure = std::current_exception();
  }
  // The flag is tested first: once the manager is gone, m_generation may not be read.
  if (*alive && m_generation == generation) {
    if (failure) {
      VellLogger::error<OnboardingManager>("Error loading onboarding info",
                                           {.error = LogError(exceptionText(failure)),
                                            .stackTrace = StackTrace::current(),
                                            .method = "_loadInfo"});
      m_loadFailed = true;
    } else {
      m_info = std::move(loaded);
    }
  }
  // Reached after a failure or an outdated load too, so that nobody waits forever.
  done.complete();
}

bool OnboardingManager::shouldShowSign(const QString& id) const {
  if (m_loadFailed) return false;
  if (!m_currentUid()) return false;
  if (!m_info) return true;
  return !m_info->contains(id);
}

void OnboardingManager::markSignAsShown(const QString& id) {
  VellLogger::debug<OnboardingManager>(("Marking sign " + id + " as shown.").toStdString());
  if (!m_info) return;
  m_info->add(id);
  startDetached(saveQuietly(*m_info));
}

QCoro::Task<> OnboardingManager::saveQuietly(OnboardingInfo info) {
  // The id is already in the list in memory; a failed write only means it may show again on
  // another device.
  try {
    co_await save(std::move(info));
  } catch (const std::exception& error) {
    VellLogger::error<OnboardingManager>("Error saving onboarding info",
                                         {.error = LogError(error), .method = "save"});
  }
}

QCoro::Task<> OnboardingManager::save(OnboardingInfo info) {
  printLine("Saving onboarding info");
  const auto uid = m_currentUid();
  if (!uid) {
    VellLogger::warning<OnboardingManager>(kNoUserWarning, {.method = "save"});
    co_return;
  }
  // Set before the write is awaited, so the list in memory holds even if the write fails.
  m_info = info;
  auto write = m_documents.set(kCollection, *uid, info.toJson(), true);
  co_await std::move(write);
}

void OnboardingManager::dispose() {
  m_info.reset();
  m_firstLoad.reset();
  m_loadFailed = false;
  // A load begun in generation 0 now finds 1 and drops its result.
  ++m_generation;
}

SignPostOnboarding* onboardingFromLocator(ServiceLocator& locator) {
  return &locator.get<OnboardingManager>();
}

}  // namespace meridale

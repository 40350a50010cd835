/*
 * Turns log calls and Qt messages into entries and hands them to a crash reporting delegate and a
 * printer. Direct calls are built into entries by coreLog(); Qt messages arrive through
 * qtMessageHandler() and handleLogRecord(). Both paths meet in handleEntry(), which runs the
 * interceptors, the sanitizers, the delegate and the printer in that order. Settings, hooks and
 * caches are kept per thread, so each thread configures and starts its own logger, while the Qt
 * handler is installed once for the process. Exceptions from hooks, delegate or printer are caught
 * here and do not reach the code that logs.
 */
#include "packages/vell_logger/vell_logger.h"

#include <QScopedValueRollback>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <mutex>

#include "packages/vell_logger/log_printer_presets.h"
#include "packages/vell_logger/lru_cache.h"
#include "packages/vell_logger/record_logger.h"
#include "packages/vell_logger/vell_logger_testing.h"

namespace meridale {

namespace {

// Severity rises with the number. hasEligibleSink() relies on this when it compares a level with
// kWarningLevel.
constexpr int kDebugLevel = 500;
constexpr int kInfoLevel = 800;
constexpr int kWarningLevel = 900;
constexpr int kErrorLevel = 1000;
constexpr int kFatalLevel = 1200;
// Records of Qt's unnamed category log under the generic name.
constexpr std::string_view kQtDefaultCategory = "default";
constexpr std::string_view kGenericName = "dynamic";

// One instance exists per thread, so its fields need no lock. The two caches are optional so that
// a reset can drop them; they are made again on first use.
struct LoggerState {
  bool initialized = false;
  LogMode mode = LogMode::enabled;
  bool captureStackTrace = true;
  std::unique_ptr<LogPrinter> printer;
  std::shared_ptr<CrashReportingDelegate> delegate;
  std::vector<EntryHook> interceptors;
  std::vector<EntryHook> sanitizers;
  std::optional<LruCache<std::shared_ptr<RecordLogger>>> loggers;
  std::optional<LruCache<std::shared_ptr<ScopedLogger>>> scopedLoggers;
  bool bridgeSubscribed = false;
  int bridgeSubscriptions = 0;
  bool inBridge = false;
  // Set while an entry goes through the hooks, the crash reporter and the printer: an entry
  // any of them logs is dropped rather than sent round again.
  bool inDispatch = false;

  ~LoggerState();
};

// Qt may deliver messages after this thread's state has gone (during exit); the flag is
// trivially destructible, so it can still be read then.
thread_local bool tStateAlive = false;
// Calls after the state is gone (from destructors at exit) do nothing instead of reviving it.
thread_local bool tStateDestroyed = false;
thread_local LoggerState tState;

// This body runs before the members are destroyed. A Qt message from a dying printer or delegate
// therefore already finds the flag cleared and goes to the previous handler.
LoggerState::~LoggerState() {
  tStateAlive = false;
  tStateDestroyed = true;
}

// Sets the flag on each access because qtMessageHandler() touches tState only when it is set. A
// thread that never used the logger is thus left to the previous handler.
LoggerState& state() {
  tStateAlive = true;
  return tState;
}

// Qt's handler is process-wide; it serves every worker through that worker's own state.
std::atomic<QtMessageHandler> gPreviousHandler{nullptr};
std::once_flag gHandlerInstalled;

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

// Decides before an entry is built whether anyone would take it. In silent mode a reported warning
// (900) passes if a delegate is set, while an info (800) does not. The lower bound has to match
// dispatchCrashReport(), which ignores levels below warning.
bool hasEligibleSink(const LoggerState& s, int level, bool report, bool suppressPrinter) {
  if (s.mode == LogMode::disabled) return false;
  if (s.mode == LogMode::enabled && !suppressPrinter && s.printer) return true;
  return report && s.delegate && level >= kWarningLevel;
}

// Calls under the same type name share one RecordLogger while it stays in the cache.
std::shared_ptr<RecordLogger> recordLogger(LoggerState& s, std::string_view name) {
  if (!s.loggers) s.loggers.emplace();
  return s.loggers->putIfAbsent(name,
                                [&] { return std::make_shared<RecordLogger>(std::string(name)); });
}

// Copies a replaced entry's message into its LogMessage when they differ.
LogEntry synchronised(LogEntry entry) {
  // If a hook turned "secret" into "redacted" in the entry only, the LogMessage inside gets
  // "redacted" too. Entries from Qt have no LogMessage and pass unchanged.
  if (const LogMessage* message = entry.logMessage(); message && message->message != entry.message)
    return entry.copyWith(message->copyWith(entry.message));
  return entry;
}

// Goes by the level the entry has after the hooks, so a hook that changes the level also changes
// where the report goes.
void dispatchCrashReport(const LoggerState& s, const LogEntry& entry) {
  switch (entry.level) {
    case LogLevel::trace:
    case LogLevel::debug:
    case LogLevel::info:
      return;
    case LogLevel::warning:
      // The local copy keeps the delegate alive during the call, even if the call itself sets
      // another one.
      if (auto delegate = s.delegate)
        fireDelegateSafely([&] { return delegate->log(entry.message); });
      return;
    case LogLevel::error:
    case LogLevel::fatal:
      if (auto delegate = s.delegate)
        fireDelegateSafely([&] {
          // An entry without an error value is reported with its message as the error, so the
          // delegate gets a text in any case.
          return delegate->recordError(entry.error.value_or(LogError(entry.message)),
                                       entry.stackTrace, entry.level == LogLevel::fatal,
                                       entry.message);
        });
      return;
  }
}

// What a hook that throws does to the entry.
enum class OnHookFailure { skipHook, dropEntry };

// Passes the entry through the hooks in order; returns false when one drops it.
bool runHooks(const std::vector<EntryHook>& hooks, LogEntry& entry, OnHookFailure onFailure) {
  for (const auto& hook : hooks) {
    try {
      // The entry is replaced only once the hook has returned, so one that throws leaves it as the
      // earlier hooks made it.
      auto next = hook(entry);
      if (!next) return false;
      entry = synchronised(std::move(*next));
    } catch (...) {
      if (onFailure == OnHookFailure::dropEntry) return false;
    }
  }
  return true;
}

// Works on its own copy of the entry, which the hooks may replace. The sanitizers come after the
// interceptors so that they also see what those put in, and both come before the first sink.
void handleEntry(LoggerState& s, LogEntry entry, bool report, bool suppressPrinter) {
  if (s.inDispatch) return;
  // Restores the flag on every way out, early returns included; left set, it would mute this
  // thread's logger for good.
  const QScopedValueRollback dispatching(s.inDispatch, true);
  // A failing interceptor is skipped; an entry a sanitizer failed on may be unsafe to show.
  if (!runHooks(s.interceptors, entry, OnHookFailure::skipHook)) return;
  if (!runHooks(s.sanitizers, entry, OnHookFailure::dropEntry)) return;
  if (report) dispatchCrashReport(s, entry);
  // Silent mode ends here and not earlier, because the delegate still had to be served.
  if (s.mode == LogMode::silent || suppressPrinter) return;
  if (s.printer) {
    try {
      s.printer->log(entry);
    } catch (...) {
      // Printing is best effort; the crash report has gone already.
    }
  }
}

// Borrows its arguments through views and pointers, so whatever they refer to must live until
// coreLog() returns. A null pointer or an empty view means the value was not given.
struct CoreArgs {
  std::string_view typeName;
  int level = kInfoLevel;
  std::string_view message;
  const nlohmann::ordered_json* context = nullptr;
  std::string_view method;
  const std::optional<nlohmann::ordered_json>* data = nullptr;
  const std::optional<LogError>* error = nullptr;
  const std::optional<StackTrace>* stackTrace = nullptr;
  std::string_view scopeTag;
  bool report = false;
  bool suppressPrinter = false;
};

void coreLog(LoggerState& s, const CoreArgs& a) {
  // Comes first so that a call without a sink costs no stack capture and no copies.
  if (!hasEligibleSink(s, a.level, a.report, a.suppressPrinter)) return;
  try {
    const auto logger = recordLogger(s, a.typeName);
    if (!logger->accepts(a.level)) return;
    std::optional<StackTrace> trace;
    // The stack is captured only if the call names no method.
    if (s.captureStackTrace && a.method.empty()) trace = StackTrace::current();
    const LogTime now = std::chrono::system_clock::now();

    LogMessage message;
    message.message = std::string(a.message);
    if (a.data) message.data = *a.data;
    message.type = std::string(a.typeName);
    if (!a.method.empty()) message.method = std::string(a.method);
    message.callerStackTrace = std::move(trace);
    if (a.context) message.context = *a.context;
    message.time = now;
    if (!a.scopeTag.empty()) message.scopeTag = std::string(a.scopeTag);
    message.reportToCrashReporting = a.report;

    LogEntry entry;
    entry.level = fromLoggingLevel(a.level);
    entry.message = message.message;
    entry.loggerName = logger->name();
    entry.time = now;
    if (a.error) entry.error = *a.error;
    if (a.stackTrace) entry.stackTrace = *a.stackTrace;
    entry.scopeTag = message.scopeTag;
    // The move comes last, after the text and the scope tag have been copied out of the message.
    entry.object = std::move(message);
    handleEntry(s, std::move(entry), a.report, a.suppressPrinter);
  } catch (...) {
    // Logging never fails towards its caller.
  }
}

int recordLevelOf(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return kDebugLevel;
    case QtInfoMsg:
      return kInfoLevel;
    case QtWarningMsg:
      return kWarningLevel;
    case QtCriticalMsg:
      return kErrorLevel;
    case QtFatalMsg:
      return kFatalLevel;
  }
  // Reached only by a value outside the enumerators above, which then counts as info.
  return kInfoLevel;
}

// Returns whether the record went on to the printer.
bool handleLogRecord(LoggerState& s, QtMsgType type, const QMessageLogContext& context,
                     const QString& text) {
  if (s.mode == LogMode::disabled) return false;
  const int level = recordLevelOf(type);
  if (!hasEligibleSink(s, level, false, false)) return false;
  try {
    LogEntry entry;
    entry.level = fromLoggingLevel(level);
    entry.message = text.toStdString();
    // The category pointer may be null; it then counts as empty, and the entry is named "dynamic"
    // like those from Qt's default category. A category such as "BoxStore" keeps its name.
    const std::string_view category = context.category ? context.category : "";
    entry.loggerName =
        std::string(category.empty() || category == kQtDefaultCategory ? kGenericName : category);
    entry.time = std::chrono::system_clock::now();
    handleEntry(s, std::move(entry), false, false);
    return true;
  } catch (...) {
    // A record that cannot be converted is dropped.
    return false;
  }
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The alive flag must be tested first, as reading tState after its destruction would be
  // undefined. With inBridge set, a Qt message raised during handling skips this branch instead of
  // entering it again.
  if (tStateAlive && tState.bridgeSubscribed && !tState.inBridge) {
    tState.inBridge = true;
    const bool printed = handleLogRecord(tState, type, context, text);
    tState.inBridge = false;
    // Qt aborts after a fatal message; one that was not printed still tells why on stderr.
    if (printed || type != QtFatalMsg) return;
  }
  // Workers whose logger never started, and messages raised while printing, go to the
  // handler that was there before (Qt's default one unless someone replaced it).
  if (const QtMessageHandler previous = gPreviousHandler.load()) previous(type, context, text);
}

// Takes the task by value, so the coroutine owns it until it ends. An exception thrown after the
// logging call has returned is caught here.
QCoro::Task<> ignoreFailure(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

}  // namespace

// Does not wait for the report to finish. The catch here covers a delegate that throws before it
// returns a task; later failures end in ignoreFailure().
void fireDelegateSafely(const std::function<QCoro::Task<>()>& fire) {
  try {
    ignoreFailure(fire());
  } catch (...) {
  }
}

// May be called again to change mode and capture. Each call empties the hook lists, so hooks have
// to be added afterwards; printer and delegate stay.
void VellLogger::init(LogMode mode, bool captureStackTrace) {
  LoggerState& s = state();
  s.mode = mode;
  s.captureStackTrace = captureStackTrace;
  // If no printer can be built the pointer stays null: nothing is printed, crash reports still go
  // out, and the next init() tries again.
  if (!s.printer) {
    try {
      s.printer = LogPrinterPresets::automatic();
    } catch (...) {
    }
  }
  s.interceptors.clear();
  s.sanitizers.clear();
  if (!s.loggers) s.loggers.emplace();
  if (s.initialized) return;
  s.initialized = true;
  // Qt's categories already accept every level of our own categories; its rules
  // (QT_LOGGING_RULES) stay in force as the per-logger thresholds.
  std::call_once(gHandlerInstalled,
                 [] { gPreviousHandler = qInstallMessageHandler(qtMessageHandler); });
  // Belongs to this thread, unlike the handler: a thread takes part in the bridge only after its
  // own init().
  s.bridgeSubscribed = true;
  ++s.bridgeSubscriptions;
}

// Starts the logger on first use and tells whether the call can have any effect. In silent mode
// only calls that may be reported get through.
bool VellLogger::enterGate(bool crashReportable) {
  if (tStateDestroyed) return false;
  LoggerState& s = state();
  if (s.mode == LogMode::disabled) return false;
  if (!s.initialized) init();
  return crashReportable || s.mode != LogMode::silent;
}

void VellLogger::logCall(int recordLevel, std::string_view typeName, std::string_view message,
                         const LogArgs& args, bool report) {
  CoreArgs a;
  a.typeName = typeName;
  a.level = recordLevel;
  a.message = message;
  a.method = args.method;
  a.data = &args.data;
  a.report = report;
  coreLog(state(), a);
}

void VellLogger::logError(std::string_view typeName, std::string_view message,
                          const ErrorLogArgs& args) {
  CoreArgs a;
  a.typeName = typeName;
  a.level = kErrorLevel;
  a.message = message;
  a.method = args.method;
  a.data = &args.data;
  a.error = &args.error;
  a.stackTrace = &args.stackTrace;
  // A skipped error can still be printed, but in silent mode it finds no sink and is dropped by
  // coreLog().
  a.report = !args.skipCrashReporting;
  coreLog(state(), a);
}

void VellLogger::logStopwatch(std::string_view typeName, std::string_view message,
                              std::chrono::microseconds elapsed) {
  // Integer division cuts off the rest: 1999 microseconds become "(1ms)" and 999 become "(0ms)".
  // The text must be a named local, since CoreArgs only views it.
  const std::string text =
      std::string(message) + " (" + std::to_string(elapsed.count() / 1000) + "ms)";
  CoreArgs a;
  a.typeName = typeName;
  a.level = kInfoLevel;
  a.message = text;
  coreLog(state(), a);
}

// Only looks up or creates the logger; init() is left to the first message logged through it.
std::shared_ptr<ScopedLogger> VellLogger::scopedLogger(std::string_view typeName,
                                                       std::string_view tag) {
  LoggerState& s = state();
  LoggerOptions options;
  options.tag = std::string(tag);
  if (!s.scopedLoggers) s.scopedLoggers.emplace();
  return s.scopedLoggers->putIfAbsent(options.cacheKey(typeName), [&] {
    return std::make_shared<ScopedLogger>(std::string(typeName), options);
  });
}

void VellLogger::logScoped(std::string_view typeName, LogLevel level, std::string message,
                           const nlohmann::ordered_json* context,
                           const std::optional<nlohmann::ordered_json>* data,
                           std::string_view scopeTag, const std::optional<LogError>* error,
                           const std::optional<StackTrace>* stackTrace, bool report) {
  // Makes the same checks as enterGate() in the same order, with report in the role of
  // crashReportable. The silent test must follow init(), which sets the mode.
  if (tStateDestroyed) return;
  LoggerState& s = state();
  if (s.mode == LogMode::disabled) return;
  if (!s.initialized) init();
  if (s.mode == LogMode::silent && !report) return;
  CoreArgs a;
  a.typeName = typeName;
  a.level = recordLevel(level);
  a.message = message;
  a.context = context;
  a.data = data;
  a.error = error;
  a.stackTrace = stackTrace;
  a.scopeTag = scopeTag;
  a.report = report;
  coreLog(s, a);
}

std::shared_ptr<CrashReportingDelegate> VellLogger::crashReportingDelegate() {
  return state().delegate;
}

void VellLogger::setCrashReportingDelegate(std::shared_ptr<CrashReportingDelegate> delegate) {
  state().delegate = std::move(delegate);
}

LogMode VellLogger::mode() { return state().mode; }

// Acts on the calling thread alone. The process-wide Qt handler stays installed, but with the
// subscription cleared this thread's Qt messages go to the previous handler until the next init().
void VellLoggerTesting::reset() {
  LoggerState& s = state();
  s.initialized = false;
  s.mode = LogMode::enabled;
  s.captureStackTrace = true;
  s.printer.reset();
  s.delegate.reset();
  s.interceptors.clear();
  s.sanitizers.clear();
  s.loggers.reset();
  s.scopedLoggers.reset();
  s.bridgeSubscribed = false;
  s.bridgeSubscriptions = 0;
}

void VellLoggerTesting::setPrinter(std::unique_ptr<LogPrinter> printer) {
  state().printer = std::move(printer);
}

const LogPrinter* VellLoggerTesting::printer() { return state().printer.get(); }

bool VellLoggerTesting::captureStackTrace() { return state().captureStackTrace; }

// Returns the live list, so changes apply from the next entry on and last until init() or reset()
// clears it.
std::vector<EntryHook>& VellLoggerTesting::interceptors() { return state().interceptors; }

std::vector<EntryHook>& VellLoggerTesting::sanitizers() { return state().sanitizers; }

std::vector<std::string> VellLoggerTesting::loggerCacheKeys() {
  LoggerState& s = state();
  return s.loggers ? s.loggers->keys() : std::vector<std::string>{};
}

int VellLoggerTesting::bridgeSubscriptions() { return state().bridgeSubscriptions; }

}  // namespace meridale

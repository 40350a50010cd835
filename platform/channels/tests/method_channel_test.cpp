/*
 * Checks that a MethodChannel passes a call to its installed handler and brings the handler's
 * result or exception back to the caller, and that a call without a handler fails as a missing
 * one. Both tests run the coroutines to their end with QCoro::waitFor. Calls expected to fail go
 * through failureOf first, so the tests compare a text instead of catching an exception.
 */
#include "platform/channels/method_channel.h"

#include <gtest/gtest.h>

namespace meridale {
namespace {

// The parameters are taken by value because the coroutine's frame then owns them; the references
// the handler lambda receives need not outlive its return.
QCoro::Task<QVariant> answer(QString method, QVariant arguments) {
  if (method == QStringLiteral("double")) co_return arguments.toInt() * 2;
  if (method == QStringLiteral("fail")) {
    throw ChannelError(QStringLiteral("bad"), QStringLiteral("no"));
  }
  throw MissingHandlerError(QStringLiteral("test/methods"), method);
}

// QCoro::waitFor never returns when the awaited task throws, so the failure is caught in here
// and named: "ChannelError code message", "MissingHandlerError" or "" for success.
QCoro::Task<QString> failureOf(QCoro::Task<QVariant> task) {
  try {
    co_await task;
  } catch (const ChannelError& e) {
    co_return QStringLiteral("ChannelError ") + e.code() + QLatin1Char(' ') + e.message();
  } catch (const MissingHandlerError&) {
    co_return QStringLiteral("MissingHandlerError");
  }
  co_return QString();
}

TEST(MethodChannelTest, HandlerAnswersAndFails) {
  MethodChannel channel(QStringLiteral("test/methods"));
  channel.setMethodCallHandler(
      [](const QString& method, const QVariant& arguments) { return answer(method, arguments); });

  EXPECT_EQ(QCoro::waitFor(channel.invokeMethod(QStringLiteral("double"), 21)).toInt(), 42);
  EXPECT_EQ(QCoro::waitFor(failureOf(channel.invokeMethod(QStringLiteral("fail")))),
            QStringLiteral("ChannelError bad no"));
  // "other" reaches the last throw in answer, so a handler can decline a method and the caller
  // sees the same failure as with no handler.
  EXPECT_EQ(QCoro::waitFor(failureOf(channel.invokeMethod(QStringLiteral("other")))),
            QStringLiteral("MissingHandlerError"));
}

TEST(MethodChannelTest, WithoutHandlerTheCallIsMissing) {
  MethodChannel channel(QStringLiteral("test/methods"));
  EXPECT_EQ(QCoro::waitFor(failureOf(channel.invokeMethod(QStringLiteral("any")))),
            QStringLiteral("MissingHandlerError"));
}

}  // namespace
}  // namespace meridale

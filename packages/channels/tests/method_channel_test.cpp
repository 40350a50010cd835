/*
 * Checks that a method channel returns its handler's answer and passes on what the handler throws,
 * and that a call without a handler ends as a missing one. A coroutine plays the handler, and a
 * helper turns the way a task failed into text that can be compared.
 */
#include "packages/channels/method_channel.h"

#include <gtest/gtest.h>

#include "tests/support/run_task.h"

namespace meridale {
namespace {

// Takes its parameters by value so that the coroutine frame owns them.
QCoro::Task<QVariant> answer(QString method, QVariant arguments) {
  if (method == QStringLiteral("double")) co_return arguments.toInt() * 2;
  if (method == QStringLiteral("fail")) {
    throw ChannelError(QStringLiteral("bad"), QStringLiteral("no"));
  }
  throw MissingHandlerError(QStringLiteral("test/methods"), method);
}

// Names how a call ended: "ChannelError code message", "MissingHandlerError" or "" for success.
QString failureName(QCoro::Task<QVariant> task) {
  const auto failure = test::failureOf(std::move(task));
  if (!failure) return {};
  try {
    // Rethrowing lets the catch clauses tell the types apart. Neither exception derives from the
    // other, so their order does not matter.
    std::rethrow_exception(failure);
  } catch (const ChannelError& e) {
    return QStringLiteral("ChannelError ") + e.code() + QLatin1Char(' ') + e.message();
  } catch (const MissingHandlerError&) {
    return QStringLiteral("MissingHandlerError");
  }
}

TEST(MethodChannelTest, HandlerAnswersAndFails) {
  MethodChannel channel(QStringLiteral("test/methods"));
  channel.setMethodCallHandler(
      [](const QString& method, const QVariant& arguments) { return answer(method, arguments); });

  EXPECT_EQ(QCoro::waitFor(channel.invokeMethod(QStringLiteral("double"), 21)).toInt(), 42);
  EXPECT_EQ(failureName(channel.invokeMethod(QStringLiteral("fail"))),
            QStringLiteral("ChannelError bad no"));
  EXPECT_EQ(failureName(channel.invokeMethod(QStringLiteral("other"))),
            QStringLiteral("MissingHandlerError"));
}

TEST(MethodChannelTest, WithoutHandlerTheCallIsMissing) {
  MethodChannel channel(QStringLiteral("test/methods"));
  // invokeMethod is a coroutine, so its exception is held in the returned task instead of leaving
  // the call itself.
  EXPECT_EQ(failureName(channel.invokeMethod(QStringLiteral("any"))),
            QStringLiteral("MissingHandlerError"));
}

}  // namespace
}  // namespace meridale

/*
 * Checks that handlers connected through the mixin run until they are cancelled together or their
 * host is destroyed. Renaming a QObject serves as the event, and handlers record what they saw in
 * locals of the test.
 */
#include "packages/tamsel/stream_subscription_mixin.h"

#include <gtest/gtest.h>

using namespace meridale;

namespace {

class Host : public StreamSubscriptionMixin {};

}  // namespace

TEST(StreamSubscriptionMixin, CancelSubscriptionsStopsEveryHandler) {
  QObject sender;
  QObject context;
  Host host;
  QStringList seen;
  host.listenTo(&sender, &QObject::objectNameChanged, &context,
                [&](const QString& name) { seen << "a:" + name; });
  host.listenTo(&sender, &QObject::objectNameChanged, &context,
                [&](const QString& name) { seen << "b:" + name; });
  sender.setObjectName("one");
  host.cancelSubscriptions();
  sender.setObjectName("two");
  EXPECT_EQ(seen, QStringList({"a:one", "b:one"}));

  // A cancelled host can be used again; the new handler sees "three".
  host.listenTo(&sender, &QObject::objectNameChanged, &context,
                [&](const QString& name) { seen << "c:" + name; });
  sender.setObjectName("three");
  EXPECT_EQ(seen.last(), "c:three");
  host.cancelSubscriptions();
  host.cancelSubscriptions();  // nothing left: does nothing
}

TEST(StreamSubscriptionMixin, DestroyingTheHostReleasesItsSubscriptions) {
  QObject sender;
  int calls = 0;
  {
    Host host;
    // The sender is also the context and outlives the host, so neither of them can end this
    // connection.
    host.listenTo(&sender, &QObject::objectNameChanged, &sender, [&] { ++calls; });
  }
  sender.setObjectName("after");
  EXPECT_EQ(calls, 0);
}

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {
namespace {

QTimer* nearestTimer(const QWidget* from) { return AncestorLookup::nearest<QTimer>(from); }

TEST(AncestorLookupTest, FindsWhatTheNearestAncestorProvides) {
  QTimer outer, inner, crowded;
  QWidget root;
  AncestorLookup::provide(&root, &outer);
  auto* middle = new QWidget(&root);
  auto* leaf = new QWidget(middle);
  EXPECT_EQ(nearestTimer(leaf), &outer);
  // Provided later, nearer: it wins below, but not on the widget itself unless asked.
  AncestorLookup::provide(middle, &inner);
  EXPECT_EQ(nearestTimer(leaf), &inner);
  EXPECT_EQ(nearestTimer(middle), &outer);
  EXPECT_EQ(AncestorLookup::find<QTimer>(middle), &inner);
  // Provided once a widget already holds many children.
  auto* many = new QWidget(&root);
  for (int i = 0; i < 12; ++i) new QWidget(many);
  auto* last = new QWidget(many);
  AncestorLookup::provide(many, &crowded);
  EXPECT_EQ(nearestTimer(last), &crowded);
  // An ancestor that is itself of the type asked for.
  EXPECT_EQ(AncestorLookup::nearest<QWidget>(leaf), middle);
  EXPECT_EQ(AncestorLookup::nearest<QObject>(leaf), middle);
  // A pop-over climbs to its opener.
  QWidget floating;
  AncestorLookup::setLogicalParent(&floating, leaf);
  EXPECT_EQ(nearestTimer(new QWidget(&floating)), &inner);
}

// Looks up the nearest timer as it goes.
class Seeker : public QWidget {
 public:
  Seeker(QWidget* parent, QTimer** found) : QWidget(parent), m_found(found) {}
  ~Seeker() override { *m_found = nearestTimer(this); }

 private:
  QTimer** m_found;
};

TEST(AncestorLookupTest, AChildGoingWithItsProviderStillFindsIt) {
  QTimer timer;
  QTimer* found = nullptr;
  {
    QWidget owner;
    AncestorLookup::provide(&owner, &timer);
    new Seeker(&owner, &found);
  }
  EXPECT_EQ(found, &timer);
}

}  // namespace
}  // namespace meridale

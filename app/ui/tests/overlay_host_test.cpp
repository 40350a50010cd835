#include <gtest/gtest.h>

#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/overlay/overlay_host.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "tests/support/accessibility_audit.h"

namespace meridale {
namespace {

class Swatch : public QWidget {
 public:
  Swatch(QColor color, QWidget* parent = nullptr) : QWidget(parent), m_color(color) {}
  int presses = 0;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }
  void mousePressEvent(QMouseEvent*) override { ++presses; }

 private:
  QColor m_color;
};

struct OverlayFixture : ::testing::Test {
  OverlayFixture() {
    window.resize(300, 200);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new Swatch(Qt::white);
    layout->addWidget(page);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  Swatch* page;
};

TEST_F(OverlayFixture, PopoverIsInGrabAndPassesPointerOutside) {
  auto* host = OverlayHost::of(page);
  EXPECT_EQ(OverlayHost::of(&window), host);
  auto* popover = new Swatch(Qt::red);
  popover->setGeometry(20, 20, 50, 40);
  host->insert(popover, {.logicalParent = page});

  const QImage shot = window.grab().toImage();
  EXPECT_EQ(shot.pixelColor(30, 30), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(200, 150), QColor(Qt::white));
  EXPECT_EQ(AncestorLookup::parentOf(popover), page);

  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_EQ(page->presses, 1);
  EXPECT_EQ(popover->presses, 1);

  host->remove(popover);
  EXPECT_TRUE(host->entries().isEmpty());
  EXPECT_TRUE(host->isHidden());
}

TEST_F(OverlayFixture, ZOrderAndInputCapture) {
  auto* host = OverlayHost::of(page);
  auto* top = new Swatch(Qt::blue);
  auto* bottom = new Swatch(Qt::green);
  top->setGeometry(0, 0, 100, 100);
  bottom->setGeometry(50, 50, 100, 100);
  host->insert(top, {.z = 2});
  host->insert(bottom, {.z = 1});
  EXPECT_EQ(host->entries(), (QList<QWidget*>{bottom, top}));
  EXPECT_EQ(window.grab().toImage().pixelColor(75, 75), QColor(Qt::blue));

  // A capturing entry (a barrier) keeps the pointer from the page everywhere.
  auto* barrier = new QWidget;
  barrier->setGeometry(0, 0, 10, 10);
  host->insert(barrier, {.captureInput = true});
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(250, 180));
  EXPECT_EQ(page->presses, 0);
  delete barrier;
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(250, 180));
  EXPECT_EQ(page->presses, 1);
}

// Inserting an entry that is already in the layer (to restack it) keeps it alive.
TEST_F(OverlayFixture, ReinsertingAnEntryKeepsIt) {
  auto* host = OverlayHost::of(page);
  QPointer<Swatch> popover = new Swatch(Qt::red);
  popover->setGeometry(20, 20, 50, 40);
  host->insert(popover, {.z = 1});
  host->insert(popover, {.z = 5});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(popover.isNull());
  EXPECT_EQ(host->entries(), QList<QWidget*>{popover.data()});
  EXPECT_TRUE(popover->isVisible());
}

// While an entry keeps the keys (it takes all pointer input, or holds the focus) a reader finds
// only it and what lies above it; the page and the entries under it come back when it goes.
TEST(OverlayReaderTest, ReadersFindOnlyTheLayerThatKeepsTheKeys) {
  test::AccessibilityOn on;
  QWidget window;
  window.resize(300, 200);
  // As the app's window does: its layer is made before it shows.
  auto* host = OverlayHost::of(&window);
  // The menu bar sits inside the page, as the app's does.
  auto* page = new QWidget(&window);
  page->resize(300, 200);
  auto* behind = new QPushButton("behind", page);
  (new QMenuBar(page))->addMenu("File");
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const auto entry = [host](const QString& name, int z, bool capture) {
    auto* box = new QWidget;
    box->setGeometry(0, 0, 80, 40);
    new QPushButton(name, box);
    host->insert(box, {.captureInput = capture, .z = z});
    return box;
  };
  const auto read = [&window] {
    QStringList names;
    for (const test::AccessibleControl& control : test::interactiveObjects(&window))
      names << control.name;
    names.sort();
    return names;
  };

  entry("hint", 0, false);
  QWidget* popover = entry("inside", 1, false);
  EXPECT_EQ(read(), (QStringList{"File", "behind", "hint", "inside"})) << "nothing keeps the keys";
  popover->findChild<QPushButton*>()->setFocus();
  // The window's menu bar stays in use over every layer.
  EXPECT_EQ(read(), (QStringList{"File", "inside"})) << "the pop-over holds the focus";
  behind->setFocus();
  host->remove(popover);
  EXPECT_EQ(read(), (QStringList{"File", "behind", "hint"}));

  QWidget* modal = entry("modal", 2, true);
  entry("snack", 3, false);
  EXPECT_EQ(read(), (QStringList{"File", "modal", "snack"}))
      << "a modal covers the page that holds the focus";
  host->remove(modal);
  EXPECT_EQ(read(), (QStringList{"File", "behind", "hint", "snack"}));
}

}  // namespace
}  // namespace meridale

/*
 * Follows a picture from its address to the painted widget: which addresses are fetched, how bytes
 * are decoded, what the cache keeps and what the widget shows meanwhile. Most cache and widget
 * tests use a fake network that holds its answers until answerAll, so the state in flight can be
 * looked at first, and its request list proves when memory was used instead. The widget tests
 * share one cache and one hand-moved clock, which widgets find through their root.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include "app/services/cloud_storage/tests/many_scans_jpeg.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/images/universal_image.h"
#include "app/ui/kit/shape_defaults.h"
#include "app/ui/tests/fake_image_network.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

// The left half is red and the right half blue, so a painted result shows which columns were kept.
// Integer division gives the odd column to blue: a width of 5 has 2 red and 3 blue.
QImage halves(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  for (int y = 0; y < height; ++y)
    for (int x = width / 2; x < width; ++x) image.setPixelColor(x, y, Qt::blue);
  return image;
}

TEST(IsFetchedImageTest, HttpHttpsAndFileAddressesInAnyCaseAreFetched) {
  const struct {
    const char* path;
    bool remote;
  } cases[] = {{"http://a", true},        {"https://a", true},        {"HTTPS://a", true},
               {"Http://a", true},        {"httpfoo.png", false},     {"assets/x.png", false},
               {"ftp://a", false},        {"assets/http://a", false}, {"", false},
               {"file:///s/e.png", true}, {"FILE:///s/e.png", true},  {"files/e.png", false}};
  for (const auto& c : cases) EXPECT_EQ(isFetchedImage(c.path), c.remote) << c.path;
}

TEST(ShapeDefaultsTest, SuperellipseDefaultsToCornersOfSixteenWithoutBorder) {
  const Decoration plain = RoundedSuperellipseBorderExt::call();
  EXPECT_EQ(plain.shape, Decoration::Shape::roundedSuperellipse);
  EXPECT_EQ(plain.radii, (CornerRadii{16, 16, 16, 16}));
  EXPECT_FALSE(plain.border);
  EXPECT_EQ(plain.color, QColor(Qt::transparent));
  const Decoration::Border side{Qt::red, 2};
  const Decoration given = RoundedSuperellipseBorderExt::call(CornerRadii{1, 2, 3, 4}, side);
  EXPECT_EQ(given.radii, (CornerRadii{1, 2, 3, 4}));
  EXPECT_EQ(given.border, side);
  // This default is written down in two places, which are compared here so that they cannot drift
  // apart.
  EXPECT_EQ(QString(Defaults::tagClockMode), *SettingsBox::kTagClockMode.defaultValue);
}

TEST(ImageCacheTest, OneRequestPerAddressAlsoWhileInFlight) {
  test::FakeImageNetwork network;
  network.serve("http://a/p.png", halves(400, 200));
  ImageCache cache(network.loader());
  QObject context;
  std::vector<QSize> sizes;
  const auto record = [&](const ImageResult& r) {
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    sizes.push_back(r.image.size());
  };
  // A width of 0 asks for the full 400 × 200. A width of 100 is a quarter of that, so the height
  // becomes 200 / 4 = 50. Both callers wait for one request, yet each gets its own size.
  cache.fetch("http://a/p.png", 0, &context, record);
  cache.fetch("http://a/p.png", 100, &context, record);
  EXPECT_TRUE(sizes.empty());
  network.answerAll();
  // The decode width bounds the kept pixels; the aspect stays.
  EXPECT_EQ(sizes, (std::vector<QSize>{{400, 200}, {100, 50}}));
  cache.fetch("http://a/p.png", 100, &context, record);  // answered at once, from memory
  EXPECT_EQ(sizes.size(), 3u);
  // No caller has asked for a width of 50 before, yet memory answers it: 200 × 50 / 400 = 25.
  EXPECT_EQ(cache.cached("http://a/p.png", 50).size(), QSize(50, 25));
  EXPECT_EQ(network.requests.size(), 1u);
  EXPECT_EQ(test::runTask(UniversalImageProvider::cached("http://a/p.png", &cache)).size(),
            QSize(400, 200));
  EXPECT_EQ(network.requests.size(), 1u);
}

TEST(ImageCacheTest, FailuresReachTheCallerAndAreNotKept) {
  test::FakeImageNetwork network;
  ImageCache cache(network.loader());
  QObject context;
  QString error;
  // Nothing is served at this address yet, so the fake network answers with a 404.
  cache.fetch("http://a/missing.png", 0, &context, [&](const ImageResult& r) { error = r.error; });
  network.answerAll();
  EXPECT_EQ(error, "404 Not Found");
  // Bytes that are no picture fail too.
  network.serve("http://a/missing.png", QImage());
  cache.fetch("http://a/missing.png", 0, &context, [&](const ImageResult& r) { error = r.error; });
  network.answerAll();
  EXPECT_TRUE(error.startsWith("Not a readable picture")) << error.toStdString();
  // Two requests for one address: the first failure was not kept, so the second fetch asked again.
  EXPECT_EQ(network.requests.size(), 2u);
  // A caller gone before the answer is not called.
  bool called = false;
  auto gone = std::make_unique<QObject>();
  cache.fetch("http://a/other.png", 0, gone.get(), [&](const ImageResult&) { called = true; });
  // The context goes while the request is in flight. Its callback writes to variables of the
  // caller, which is why it must not run after that.
  gone.reset();
  network.answerAll();
  EXPECT_FALSE(called);
}

// A small file with thousands of scans would keep the window busy for minutes.
TEST(ImageCacheTest, JpegsWithManyScansAreRefused) {
  // An ordinary progressive JPEG also has several scans, so the limit must let it pass and refuse
  // the one with 2000.
  EXPECT_TRUE(decodeImage(test::progressiveJpeg({64, 48}), 32).ok());
  EXPECT_FALSE(decodeImage(test::manyScansJpeg({64, 48}, 2000), 0).ok());
  ImageCache cache([](QString) -> QCoro::Task<QByteArray> {
    co_return test::manyScansJpeg({64, 48}, 2000);
  });
  QObject context;
  QString error;
  cache.fetch("http://a/avatar.jpg", 0, &context, [&](const ImageResult& r) { error = r.error; });
  // The answer may need turns of the event loop, so the test runs it until the error text arrives,
  // for at most 5 seconds.
  QTest::qWaitFor([&] { return !error.isEmpty(); }, 5000);
  EXPECT_TRUE(error.startsWith("Not a readable picture")) << error.toStdString();
}

TEST(ImageCacheTest, ALoadAwaitedWhenTheCacheGoesEndsWithAnError) {
  test::FakeImageNetwork network;
  auto cache = std::make_unique<ImageCache>(network.loader());
  auto load = cache->load("http://a/slow.png");
  // The load is still waiting for its request here. It has to end with an error, since nothing
  // would be left to finish it.
  cache.reset();
  const auto failure = test::failureOf(std::move(load));
  const auto error = test::failureAs<ImageLoadError>(failure);
  ASSERT_TRUE(error) << test::whatOf(failure);
  EXPECT_TRUE(QString(error->what()).startsWith("The image cache closed")) << error->what();
  network.answerAll();  // the late answer finds no cache and is dropped
}

// A picture address read from the cloud must not show any other file of this machine.
TEST(ImageCacheTest, FileAddressesLoadOnlyFromTheLocalPictureFolder) {
  QTemporaryDir home;
  QDir(home.path()).mkpath("files/u1");
  const QString inside = home.filePath("files/u1/a.png");
  const QString outside = home.filePath("secret.png");
  ASSERT_TRUE(halves(8, 8).save(inside));
  ASSERT_TRUE(halves(8, 8).save(outside));
  ImageCache cache;
  // Turns a refusal into false; an exception of another type would still fail the test. The query
  // after the file name must not be taken as part of the path, or the allowed file would not load.
  const auto load = [&](const QString& file) {
    try {
      return !test::runTask(cache.load(QUrl::fromLocalFile(file).toString() + "?v=1")).isNull();
    } catch (const ImageLoadError&) {
      return false;
    }
  };
  EXPECT_FALSE(load(inside)) << "no folder allowed yet";
  cache.setLocalPictureFolder(home.filePath("files"));
  // The same address was refused a moment ago, so that refusal must not have been remembered.
  EXPECT_TRUE(load(inside));
  // This file exists and holds a readable picture, so the refusal can come only from its folder.
  // The next path begins with the allowed folder as text but leads out of it through the two dots.
  EXPECT_FALSE(load(outside));
  EXPECT_FALSE(load(home.filePath("files/../secret.png")));
}

// Members are destroyed in reverse order, so root goes first, with the pictures in its layout,
// while the clock and the cache they look up still exist. The network comes before the cache
// because the cache is built from its loader.
struct UniversalImageFixture : ::testing::Test {
  UniversalImageFixture() : cache(network.loader()) {
    AncestorLookup::provide(&root, &clock);
    AncestorLookup::provide(&root, &cache);
    new QVBoxLayout(&root);
    root.layout()->setContentsMargins(0, 0, 0, 0);
  }
  UniversalImage* add(UniversalImage::Options options) {
    auto* image = new UniversalImage(std::move(options));
    // A fixed size keeps the layout from stretching the box whose pixels are checked.
    image->setFixedSize(image->sizeHint());
    root.layout()->addWidget(image);
    return image;
  }
  void show() {
    root.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
  }
  test::FakeImageNetwork network;
  ImageCache cache;
  ManualAnimationClock clock;
  QWidget root;
};

UniversalImage::Options networkImage(QString url) {
  UniversalImage::Options o;
  o.type = UniversalImageType::network;
  o.url = std::move(url);
  o.width = 10;
  o.height = 20;
  o.placeholderBuilder = [](QWidget*) { return new QLabel("…"); };
  o.errorBuilder = [](QWidget*, const QString& error) {
    auto* label = new QLabel(error);
    // The name lets a test tell this view from the placeholder, which is a label as well.
    label->setObjectName("error");
    return label;
  };
  return o;
}

TEST_F(UniversalImageFixture, NetworkPictureFadesInOverItsPlaceholderAndCovers) {
  network.serve("http://a/p.png", halves(40, 20));
  UniversalImage* first = add(networkImage("http://a/p.png"));
  UniversalImage* second = add(networkImage("http://a/p.png"));
  show();
  ASSERT_TRUE(first->standIn());
  EXPECT_TRUE(first->image().isNull());
  network.answerAll();
  EXPECT_EQ(network.requests.size(), 1u);
  // The fade must still be running after 50 ms and be over after 50 + 60 = 110 ms.
  clock.advance(50);
  EXPECT_TRUE(first->standIn());  // still fading out
  clock.advance(60);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first->standIn());
  EXPECT_FALSE(second->standIn());
  // 40 × 20 in a 10 × 20 box: full height, the middle 10 columns, half red, half blue.
  const QImage shot = first->grab().toImage();
  // The box shows source columns 15 to 24 and the colours meet at 20. So x = 1 is column 16, red,
  // and x = 8 is column 23, blue.
  EXPECT_EQ(shot.pixelColor(1, 10), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(8, 10), QColor(Qt::blue));
  // Shown again later, the picture comes from memory at once: no placeholder, no fade.
  UniversalImage* later = add(networkImage("http://a/p.png"));
  // The root is already shown, so a child added now stays hidden until it is shown itself or the
  // event loop runs.
  later->show();
  EXPECT_FALSE(later->standIn());
  EXPECT_FALSE(later->image().isNull());
  EXPECT_EQ(network.requests.size(), 1u);
}

TEST_F(UniversalImageFixture, FailedLoadShowsTheErrorView) {
  UniversalImage* image = add(networkImage("http://a/missing.png"));
  show();
  network.answerAll();
  ASSERT_TRUE(image->standIn());
  EXPECT_EQ(image->standIn()->objectName(), "error");
  EXPECT_EQ(image->error(), "404 Not Found");
  EXPECT_TRUE(image->image().isNull());
}

TEST_F(UniversalImageFixture, AssetsLoadFromTheResourcesAtTheirDecodeWidth) {
  UniversalImage::Options o;
  o.type = UniversalImageType::asset;
  o.assetPath = "assets/red_blue.png";
  o.width = o.height = 20;
  o.cacheWidth = 20;
  UniversalImage* asset = add(o);
  // add takes its options by value, so changing this object does not touch the first picture.
  o.assetPath = "assets/none.png";
  o.errorBuilder = [](QWidget*, const QString&) { return new QLabel("x"); };
  UniversalImage* missing = add(o);
  show();
  // The decode width of 20 gives a 20 × 10 picture: the height follows the picture's shape, not
  // the 20 × 20 box. It is there right after showing, with no answer to wait for.
  EXPECT_EQ(asset->image().size(), QSize(20, 10));
  EXPECT_FALSE(asset->standIn());
  EXPECT_TRUE(missing->image().isNull());
  EXPECT_FALSE(missing->error().isEmpty());
  EXPECT_TRUE(missing->standIn());
  EXPECT_TRUE(network.requests.empty());
}

}  // namespace
}  // namespace meridale

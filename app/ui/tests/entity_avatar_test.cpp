#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <set>

#include "app/ui/entity/entity_avatar.h"
#include "app/ui/tests/fake_image_network.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/entity_flavours.h"
#include "app/ui/theme/material_icon.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/color_tamsel.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

constexpr double kRadius = 24;
constexpr int kCell = 56;

Entity entityWith(EntityOptions options) {
  return Entity("e1", "u1", {{"u1", Role::admin}}, std::make_shared<TimezoneModel>("Europe/Paris"),
                std::move(options));
}

QImage solid(QColor color) {
  QImage image(400, 400, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// How many pixels of the avatar's middle square are close to `ink`.
int inked(const QImage& shot, QPoint centre, QColor ink) {
  int count = 0;
  for (int y = centre.y() - 12; y < centre.y() + 12; ++y)
    for (int x = centre.x() - 12; x < centre.x() + 12; ++x) {
      const QColor px = shot.pixelColor(x, y);
      if (std::abs(px.red() - ink.red()) + std::abs(px.green() - ink.green()) +
              std::abs(px.blue() - ink.blue()) <
          40)
        ++count;
    }
  return count;
}

bool near(QColor a, QColor b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

struct EntityAvatarFixture : ::testing::Test {
  static void SetUpTestSuite() { ZoneDatabase::load(); }
  EntityAvatarFixture() : cache(network.loader()) {
    AncestorLookup::provide(&root, &cache);
    root.setAutoFillBackground(true);
    QPalette palette = root.palette();
    palette.setColor(QPalette::Window, QColor(0x0A0A0A));
    root.setPalette(palette);
    layout = new QHBoxLayout(&root);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(8);
  }
  EntityAvatar* add(EntityOptions options, double radius = kRadius) {
    auto* avatar = new EntityAvatar(entityWith(std::move(options)), radius);
    avatar->setFixedSize(kCell - 8, kCell - 8);
    layout->addWidget(avatar);
    return avatar;
  }
  QImage shoot() {
    root.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    network.answerAll();
    return root.grab().toImage();
  }
  // Centre of the n-th avatar in the root's coordinates.
  static QPoint centre(int n) { return {4 + n * kCell + (kCell - 8) / 2, 4 + (kCell - 8) / 2}; }

  test::FakeImageNetwork network;
  ImageCache cache;
  QWidget root;
  QHBoxLayout* layout;
};

TEST_F(EntityAvatarFixture, ShowsIconOnColourOrPicture) {
  network.serve("http://x/me.png", solid(QColor(0x33CC33)));
  EntityAvatar* coloured = add({.name = "Ann", .colorKey = "peacock", .iconKey = "work"});
  add({.name = "Ann", .colorKey = "no-such-colour", .iconKey = "work"});
  EntityAvatar* photo = add({.name = "Ann",
                             .colorKey = "peacock",
                             .photoUrl = "http://x/me.png",
                             .photoSource = PhotoSource::custom});
  EntityAvatar* iconSource = add({.name = "Ann",
                                  .colorKey = "peacock",
                                  .iconKey = "work",
                                  .photoUrl = "http://x/me.png",
                                  .photoSource = PhotoSource::icon});
  EntityAvatar* place = add({.name = "  ", .colorKey = "basil"});
  const QImage shot = shoot();
  test::saveScreenshot(shot, "entity_avatar");

  // Peacock: the gradient runs from the lightened colour at the top to the colour at the
  // bottom, both at 0.75 opacity over the page; the work glyph is white.
  const QColor peacock = withOpacity(EntityFlavours::colorForKey("peacock")->primary(), 0.75);
  const QColor page(0x0A0A0A);
  const auto over = [&](QColor c) {
    const double a = c.alphaF();
    return QColor::fromRgbF(c.redF() * a + page.redF() * (1 - a),
                            c.greenF() * a + page.greenF() * (1 - a),
                            c.blueF() * a + page.blueF() * (1 - a));
  };
  EXPECT_TRUE(near(shot.pixelColor(centre(0) + QPoint(0, -21)),
                   over(ColorTamsel::shade(peacock, 200)), 16));
  EXPECT_TRUE(near(shot.pixelColor(centre(0) + QPoint(0, 21)), over(peacock), 16));
  EXPECT_GT(inked(shot, centre(0), Qt::white), 40);
  EXPECT_EQ(coloured->glyph(), QString("work"));
  // An unknown colour: a white gradient with a black glyph.
  EXPECT_TRUE(near(shot.pixelColor(centre(1) + QPoint(0, -21)), Qt::white, 16));
  EXPECT_TRUE(
      near(shot.pixelColor(centre(1) + QPoint(0, 21)), over(withOpacity(Qt::white, .75)), 16));
  EXPECT_GT(inked(shot, centre(1), Qt::black), 40);
  // The custom photo fills the circle, decoded at four times the radius, under a white border.
  EXPECT_EQ(photo->picture().width(), 96);
  EXPECT_TRUE(near(shot.pixelColor(centre(2)), QColor(0x33CC33)));
  EXPECT_TRUE(near(shot.pixelColor(centre(2) + QPoint(-20, 0)), QColor(0x33CC33)));
  const QColor rim = shot.pixelColor(centre(2) + QPoint(0, -24));
  EXPECT_GT(rim.lightness(), QColor(0x33CC33).lightness());
  EXPECT_TRUE(near(shot.pixelColor(centre(2) + QPoint(-23, -23)), page));  // outside the circle
  // Photo source icon: the stored address is not used.
  EXPECT_FALSE(iconSource->pictureAddress());
  EXPECT_GT(inked(shot, centre(3), Qt::white), 40);
  EXPECT_EQ(network.requests, std::vector<QString>{"http://x/me.png"});
  // No icon key and a blank name: the place glyph.
  EXPECT_EQ(place->glyph(), QString(EntityFlavours::kPlaceGlyph));
}

// The avatar as it was painted straight onto what lies behind it, step by step, `scale` times
// its size.
QImage paintedDirectly(const EntityAvatar& avatar, const QString& colorKey, qreal scale,
                       QColor behind) {
  QImage image((QSizeF(avatar.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(behind);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);
  const double r = avatar.radius();
  const QRectF circle(QRectF(avatar.rect()).center() - QPointF(r, r), QSizeF(2 * r, 2 * r));
  const QColor color = withOpacity(EntityFlavours::colorForKey(colorKey)->primary(), 0.75);
  QLinearGradient gradient(circle.topLeft(), circle.bottomLeft());
  gradient.setColorAt(0, ColorTamsel::shade(color, 200));
  gradient.setColorAt(1, color);
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  p.drawEllipse(circle);
  const auto border = [&] {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 0.5));
    p.drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
  };
  border();
  const QColor ink =
      getContrastingColor(EntityFlavours::colorForKey(colorKey)->primary()).value_or(Qt::white);
  MaterialIcon::paint(p, *avatar.glyph(),
                      QRectF(circle.center() - QPointF(r / 2, r / 2), QSizeF(r, r)), ink);
  border();
  return image;
}

int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
  return largest;
}

TEST(EntityAvatarTest, KeptFaceLooksAsPaintedStraightOnTheSky) {
  ZoneDatabase::load();
  // A font glyph and one of our drawings, at odd and even sizes, over a light and a dark sky,
  // painted twice (the second from the kept face), and painted scaled, which draws straight.
  const struct {
    const char* key;
    const char* glyph;
    const char* colour;
    double radius;
    QColor behind;
  } cases[] = {{"work", "work", "peacock", 24, QColor(0x1B2A4A)},
               {"face2", "face_2", "basil", 24, QColor(0xF4E9C8)},
               {"work", "work", "tomato", 15.5, QColor(0xF4E9C8)},
               {"face5", "face_5", "grape", 15.5, QColor(0x1B2A4A)}};
  for (const auto& c : cases) {
    EntityAvatar avatar(entityWith({.name = "Ann", .colorKey = c.colour, .iconKey = c.key}),
                        c.radius);
    ASSERT_EQ(avatar.glyph(), QString(c.glyph));
    avatar.resize(avatar.sizeHint() + QSize(1, 0));
    for (const qreal scale : {1.0, 2.0, 1.0})
      for (int paint = 0; paint < 2; ++paint) {
        QImage shown((QSizeF(avatar.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(scale);
        shown.fill(c.behind);
        avatar.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_LE(largestDifference(shown, paintedDirectly(avatar, c.colour, scale, c.behind)), 2)
            << c.glyph << " radius " << c.radius << " scale " << scale << " paint " << paint;
      }
  }
}

TEST(EntityAvatarTest, IconSeedIsFnv1aOfTheUtf8Name) {
  // The published FNV-1a test vectors: the same in every process and build.
  EXPECT_EQ(EntityAvatar::iconSeed(std::nullopt), 0x811c9dc5u);
  EXPECT_EQ(EntityAvatar::iconSeed(std::string("a")), 0xe40c292cu);
  EXPECT_EQ(EntityAvatar::iconSeed(std::string("foobar")), 0xbf9cf968u);
}

TEST(EntityAvatarTest, OneNameGivesOneGlyphEverywhere) {
  ZoneDatabase::load();
  const auto glyphOf = [](const char* name) {
    return EntityAvatar(entityWith({.name = name}), kRadius).glyph();
  };
  EXPECT_EQ(glyphOf("Ann"), glyphOf("Ann"));
  // Pinned, so a change of hash or generator that would reshuffle saved entities' icons
  // fails here rather than in front of the user.
  EXPECT_EQ(glyphOf("Ann"), QString("cake"));
  std::set<QString> glyphs;
  for (const char* name : {"Ann", "Bob", "Chloé", "Dmitri", "Eve", "Farah", "Grace", "Hiro"})
    glyphs.insert(*glyphOf(name));
  EXPECT_GT(glyphs.size(), 2u);
}

}  // namespace
}  // namespace meridale

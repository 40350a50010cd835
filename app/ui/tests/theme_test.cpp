/*
 * Checks the look of the app: fonts and letter spacing per script, the colours and density of both
 * themes, theme lookup through the widget tree, and the icons and colours of entities. The spacing
 * tests change a label's text and read its font back, since the fit depends on the current text.
 * Colour tests compare fixed roles exactly and generated ones in HCT with a tolerance. The last
 * two tests paint into images, save them, and then sample pixels, so the drawing is checked
 * without anyone looking at it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextLayout>

#include "app/settings_boxes/settings_box.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/entity_flavours.h"
#include "app/ui/theme/hct.h"
#include "app/ui/theme/letter_spacing.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/color_tamsel.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

TEST(LetterSpacingTest, ALightArabicLabelTakesTheRegularWeightAndAJoiningFace) {
  // The light faces have no Arabic letters: their fallback was a monospaced face.
  QLabel label;
  QFont light("Inter");
  light.setPixelSize(12);
  light.setWeight(QFont::Light);
  label.setFont(light);
  label.setText(QString::fromUtf8("يُرجى السماح بالإشعارات"));
  fitFontToScript(&label);
  EXPECT_EQ(label.font().weight(), QFont::Normal);
  // The label's font names just the requested family. Laying the text out reveals the faces that
  // really supply the glyphs after fallback, and the runs exist once the layout has ended.
  QTextLayout layout(label.text(), label.font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns())
    EXPECT_FALSE(run.rawFont().familyName().contains("Mono"))
        << run.rawFont().familyName().toStdString();

  label.setText("Please allow notifications");
  fitFontToScript(&label);
  // The label's font was at Normal just before this call, so the Light weight first asked for has
  // to survive the Arabic text.
  EXPECT_EQ(label.font().weight(), QFont::Light);
}

TEST(LetterSpacingTest, JoinedScriptsKeepTheirNaturalSpacing) {
  struct Case {
    const char* text;
    bool spaced;
  };
  // Latin, Cyrillic, kana, digits and empty text may be spaced. Arabic, Syriac, Devanagari and
  // Bengali may not, as gaps would break their joined letters, and one Arabic word is enough to
  // rule out spacing for a mixed text.
  for (const Case& c :
       {Case{"WELCOME TO", true}, Case{"ДОБРО ПОЖАЛОВАТЬ", true}, Case{"ようこそ", true},
        Case{"12:30", true}, Case{"", true}, Case{"مرحبا بك في", false}, Case{"ܫܠܡܐ", false},
        Case{"स्वागत है", false}, Case{"স্বাগতম", false}, Case{"MERIDALE ميريديل", false}})
    EXPECT_EQ(takesLetterSpacing(QString::fromUtf8(c.text)), c.spaced) << c.text;

  // A label that turns to Arabic loses the spacing, and gets it back in English.
  QLabel label;
  setSpacedText(&label, "WELCOME", 1.5);
  EXPECT_EQ(label.font().letterSpacing(), 1.5);
  setSpacedText(&label, QString::fromUtf8("مرحبا"), 1.5);
  EXPECT_EQ(label.font().letterSpacing(), 0);
  EXPECT_EQ(label.text(), QString::fromUtf8("مرحبا"));
  setSpacedText(&label, "WELCOME", 1.5);
  EXPECT_EQ(label.font().letterSpacing(), 1.5);

  // A spaced text style, as section headings have, spares an Arabic heading too.
  const AppTheme::TextStyle heading{11, 600, 1.5, 1.0, QColor()};
  // The style asks for 1.5, and the label already holds its text when the style is applied, so the
  // script is known at that moment.
  QLabel arabic(QString::fromUtf8("الأذونات"));
  applyTextStyle(&arabic, heading, "Inter");
  EXPECT_EQ(arabic.font().letterSpacing(), 0);
  QLabel english("PERMISSIONS");
  applyTextStyle(&english, heading, "Inter");
  EXPECT_EQ(english.font().letterSpacing(), 1.5);
}

// A label whose text changes after its style was set: as it paints (a grab paints it), Arabic and
// Hindi lose the style's spacing and a Latin text gets it back, also from a style set while it was
// Arabic.
TEST(LetterSpacingTest, LabelsDropTheirStylesSpacingForJoinedTextsAsTheyPaint) {
  LabelSpacingFilter filter;
  // Installed on the application, the filter sees the events of every widget in it. Qt drops it
  // when it is destroyed at the end of the test.
  qApp->installEventFilter(&filter);
  const AppTheme theme = getLightTheme(0);
  QWidget window;
  auto* label = new QLabel("Allow notifications", &window);
  applyTextStyle(label, theme.bodyMedium, theme.fontFamily);
  window.show();
  struct Step {
    const char* text;
    double spacing;
  };
  for (const Step& step : {Step{"يُرجى السماح بالإشعارات", 0}, Step{"Allow", 0.25}, Step{"सूचनाएँ", 0},
                           Step{"Reminders", 0.25}}) {
    label->setText(QString::fromUtf8(step.text));
    // Changing the text leaves the old spacing in place until a paint. The grab forces that paint,
    // so the font can be checked right after it.
    label->grab();
    EXPECT_EQ(label->font().letterSpacing(), step.spacing) << step.text;
  }
  label->setText(QString::fromUtf8("التذكيرات"));
  applyTextStyle(label, theme.labelMedium, theme.fontFamily);
  // No grab is needed here, because applying a style looks at the text at once. The style's own
  // spacing must still be remembered: the Latin text below gets labelMedium's value, not the
  // earlier bodyMedium's.
  EXPECT_EQ(label->font().letterSpacing(), 0);
  label->setText("REMINDERS");
  label->grab();
  EXPECT_EQ(label->font().letterSpacing(), theme.labelMedium.letterSpacing);
}

// Screenshots go to the temporary root, or to MERIDALE_SCREENSHOT_DIR for a look by eye.
TEST(ThemeTest, DarkThemeKeepsItsExplicitRolesAndDensity) {
  // One density argument sets both axes.
  const AppTheme dark = getDarkTheme(-4);
  EXPECT_TRUE(dark.colors.dark);
  EXPECT_EQ(dark.horizontalDensity, -4);
  EXPECT_EQ(dark.verticalDensity, -4);
  EXPECT_EQ(getDarkTheme(0).verticalDensity, 0);
  EXPECT_EQ(dark.colors.surface, QColor(0x111111));
  EXPECT_EQ(dark.colors.surfaceContainer, QColor(0x202020));
  EXPECT_EQ(dark.colors.primaryContainer, QColor(0x2B4678));
  EXPECT_EQ(dark.colors.inversePrimary, QColor(0x006874));
  EXPECT_EQ(dark.colors.onPrimary, QColor(0x121212));
  EXPECT_EQ(dark.pageBackground, QColor(0x0A0A0A));
  EXPECT_EQ(dark.divider, withOpacity(Qt::white, 0.10));
  EXPECT_EQ(dark.fontFamily, "Inter");
  // The P3 orange seen in sRGB: strongly red, some green, little blue.
  EXPECT_GT(dark.colors.primary.red(), 240);
  EXPECT_LT(dark.colors.primary.blue(), 60);
  // Generated surfaces: neutral (chroma 2) tones of the seed hue, raised by contrast 1.
  const Hct high = Hct::fromArgb(dark.colors.surfaceContainerHighest.rgb());
  // The tolerance covers the rounding of a generated tone to 8-bit colour channels. The chroma
  // bound of 3.5 leaves similar room above the intended 2.
  EXPECT_NEAR(high.tone(), 30, 0.6);
  EXPECT_LT(high.chroma(), 3.5);
  EXPECT_NEAR(Hct::fromArgb(dark.colors.surfaceBright.rgb()).tone(), 34, 0.6);
}

TEST(ThemeTest, BothThemesTakeTheVisualDensitySetting) {
  QTemporaryDir dir(meridale::test::tempRoot() + "/theme-XXXXXX");
  BoxStore store(dir.path());
  SettingsBox settings(*test::runTask(store.openBox(SettingsBox::kBoxName)));
  // Nothing has been stored yet, so this pass checks that a missing setting means density 0.
  for (const AppTheme& theme : {getDarkTheme(settings), getLightTheme(settings)}) {
    EXPECT_EQ(theme.horizontalDensity, 0);
    EXPECT_EQ(theme.verticalDensity, 0);
  }
  test::runTask(settings.set(SettingsBox::kVisualDensity, -4));
  // The themes are built again after the change, since a theme is a plain value holding the
  // density it was made with.
  for (const AppTheme& theme : {getDarkTheme(settings), getLightTheme(settings)}) {
    EXPECT_EQ(theme.horizontalDensity, -4);
    EXPECT_EQ(theme.verticalDensity, -4);
  }
}

TEST(ThemeTest, LightThemeGeneratesNeutralRolesFromItsSeed) {
  const AppTheme light = getLightTheme(2);
  EXPECT_EQ(light.horizontalDensity, 2);
  EXPECT_EQ(light.colors.primary, QColor(0xFF9544));
  EXPECT_EQ(light.colors.onPrimary, QColor(0x121212));
  // The seed is the light primary written with its alpha byte, because this call takes ARGB.
  const double seedHue = Hct::fromArgb(0xffff9544).hue();
  const struct {
    QColor role;
    double tone, chroma;
  } roles[] = {{light.colors.surface, 98, 2},
               {light.colors.onSurface, 10, 2},
               {light.colors.secondary, 40, 8},
               {light.colors.tertiary, 40, 16},
               {light.colors.primaryContainer, 90, 12}};
  for (const auto& r : roles) {
    const Hct hct = Hct::fromArgb(r.role.rgb());
    SCOPED_TRACE(r.role.name().toStdString());
    EXPECT_NEAR(hct.tone(), r.tone, 0.6);
    EXPECT_NEAR(hct.chroma(), r.chroma, 1.5);
    // Hue is checked from chroma 8 upwards, which skips surface and onSurface. At chroma 2 a
    // colour is almost grey, and rounding one channel can swing its hue by far more than 3
    // degrees.
    if (r.chroma >= 8) {
      EXPECT_NEAR(hct.hue(), seedHue, 3.0);
    }
  }
  EXPECT_EQ(light.textField.paddingH, 16);
  EXPECT_EQ(light.textField.fill, withOpacity(light.colors.onSurface, 0.05));
}

TEST(ThemeTest, WidgetsFindTheThemeProvidedAboveThem) {
  QWidget root;
  // An unnamed widget sits between the two, so the lookup has to climb past a parent that provides
  // nothing.
  auto* inner = new QWidget(new QWidget(&root));
  EXPECT_TRUE(ThemeProvider::themeOf(inner).colors.dark);  // nothing provided: dark
  ThemeProvider provider(getLightTheme(0));
  AncestorLookup::provide(&root, &provider);
  EXPECT_FALSE(ThemeProvider::colorSchemeOf(inner).dark);
  // The search starts at the widget itself, so the root finds the theme provided on it.
  EXPECT_FALSE(ThemeProvider::themeOf(&root).colors.dark);
}

TEST(EntityFlavoursTest, IconsAndContrast) {
  QRandomGenerator random(7);
  // A known key wins over the name. A blank name counts as no name and gives the place icon.
  EXPECT_EQ(getIcon(QString("travel"), QString("Ann"), random), QString("flight"));
  EXPECT_EQ(getIcon(std::nullopt, QString("  "), random), QString("place"));
  EXPECT_EQ(getIcon(std::nullopt, std::nullopt, random), QString("place"));
  // Here the blank name yields no key at all: the place icon is a fallback added by getIcon. An
  // unknown key, as on the next line, gets no icon and no fallback either.
  EXPECT_EQ(getEffectiveIconKey(std::nullopt, QString("  "), random), std::nullopt);
  EXPECT_EQ(getIcon(QString("from-a-newer-version"), std::nullopt, random), std::nullopt);
  // The same seed gives the same icon for one name.
  QRandomGenerator a(qHash(QString("Ann"))), b(qHash(QString("Ann")));
  // Each call gets its own generator from the same seed, since drawing from a shared one would
  // advance it and could change the second pick.
  const auto first = getIcon(std::nullopt, QString("Ann"), a);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, getIcon(std::nullopt, QString("Ann"), b));
  for (const auto& flavour : EntityFlavours::kIconKeys)
    EXPECT_TRUE(MaterialIcon::exists(flavour.glyph)) << flavour.glyph;
  EXPECT_TRUE(MaterialIcon::exists(EntityFlavours::kPlaceGlyph));

  // Black goes on the light yellow and on mid grey, white on the darker teal. No colour in gives
  // no colour out.
  EXPECT_EQ(getContrastingColor(QColor(0xFFEB3B)), QColor(Qt::black));
  EXPECT_EQ(getContrastingColor(QColor(0x009688)), QColor(Qt::white));
  EXPECT_EQ(getContrastingColor(QColor(0x9E9E9E)), QColor(Qt::black));
  EXPECT_EQ(getContrastingColor(std::nullopt), std::nullopt);
  EXPECT_EQ(EntityFlavours::colorForKey("peacock")->primary(), QColor(0x009688));
  EXPECT_EQ(EntityFlavours::colorForKey("nope"), nullptr);
}

TEST(ThemeScreenshotTest, KeyRolesOfBothThemes) {
  const AppTheme themes[] = {getDarkTheme(0), getLightTheme(0)};
  // Nine roles of 40 pixels fill the width of 360, and two rows of 60 fill the height of 120, dark
  // above light.
  QImage image(360, 120, QImage::Format_ARGB32);
  QPainter p(&image);
  for (int row = 0; row < 2; ++row) {
    const ColorScheme& c = themes[row].colors;
    const QColor roles[] = {c.primary,   c.onPrimary, c.surface, c.onSurface, c.surfaceContainer,
                            c.secondary, c.tertiary,  c.error,   c.outline};
    for (int i = 0; i < 9; ++i) p.fillRect(i * 40, row * 60, 40, 60, roles[i]);
  }
  // The painter has to let go of the image before it is saved and sampled.
  p.end();
  test::saveScreenshot(image, "theme_roles");
  // Column is x / 40 and row is y / 60, so (100, 30) falls in column 2 of the dark row, its
  // surface. Reordering the roles above moves these sample points.
  EXPECT_EQ(image.pixelColor(100, 30), QColor(0x111111));  // dark surface
  EXPECT_EQ(image.pixelColor(20, 90), QColor(0xFF9544));   // light primary
  EXPECT_EQ(image.pixelColor(300, 30), QColor(0xFFB4AB));  // dark error
  EXPECT_GT(image.pixelColor(100, 90).lightness(), 240);   // light surface
}

TEST(ThemeScreenshotTest, AvatarCircleInEveryEntityColour) {
  constexpr int kRadius = 24;
  const auto& colours = EntityFlavours::kColorKeys;
  // Each colour gets a cell 2 * (24 + 4) = 56 pixels wide, with its circle centred 28 in, so
  // neighbouring circles stay 8 pixels apart.
  QImage image(int(colours.size()) * 2 * (kRadius + 4), 2 * (kRadius + 4), QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < int(colours.size()); ++i) {
    const QPointF centre(i * 2 * (kRadius + 4) + kRadius + 4, kRadius + 4);
    // The fill is partly transparent over black, so the circle comes out darker than the primary
    // from which the icon's contrasting colour is chosen.
    const QColor colour = withOpacity(colours[i].primary(), 0.75);
    QLinearGradient gradient(centre - QPointF(0, kRadius), centre + QPointF(0, kRadius));
    gradient.setColorAt(0, ColorTamsel::shade(colour, 200));
    gradient.setColorAt(1, colour);
    p.setBrush(gradient);
    p.setPen(QPen(Qt::white, 0.5));
    p.drawEllipse(centre, kRadius, kRadius);
    // Icons are picked by the colour's index, so there must be at least as many icon keys as
    // colours.
    const QString glyph = EntityFlavours::kIconKeys[i].glyph;
    const QRectF box(centre - QPointF(kRadius / 2.0, kRadius / 2.0), QSizeF(kRadius, kRadius));
    EXPECT_TRUE(MaterialIcon::paint(p, glyph, box, *getContrastingColor(colours[i].primary())));
  }
  p.end();
  test::saveScreenshot(image, "entity_avatars");
  // Each circle holds icon pixels in its contrasting colour near the middle.
  for (int i = 0; i < int(colours.size()); ++i) {
    // Dereferencing is fine because a real colour goes in; the empty result belongs to an empty
    // input.
    const QColor ink = *getContrastingColor(colours[i].primary());
    const int cx = i * 2 * (kRadius + 4) + kRadius + 4, cy = kRadius + 4;
    int inked = 0;
    // Scans the 24 by 24 pixel square the icon was painted into, 576 pixels, around the same
    // centre as in the drawing loop. The two formulas have to change together.
    for (int y = cy - kRadius / 2; y < cy + kRadius / 2; ++y)
      for (int x = cx - kRadius / 2; x < cx + kRadius / 2; ++x) {
        const QColor px = image.pixelColor(x, y);
        // Lightness alone is compared, and the margin of 30 also lets in softened edge pixels.
        // More than 20 matches are asked for, so a few stray ones can't pass for an icon.
        if (std::abs(px.lightness() - ink.lightness()) < 30) ++inked;
      }
    EXPECT_GT(inked, 20) << colours[i].key;
  }
}

}  // namespace
}  // namespace meridale

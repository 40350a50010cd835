/*
 * Exercises how the Linux reader finds, normalises and refuses a zone name, and then the
 * replaceable provider behind LocalTimezone. A test sets the tz field or puts files into a
 * temporary etc folder, and provider() builds a reader over exactly those sources. Accepted zones
 * are checked by field or by text form, refusals by their complete reason. One test also changes
 * the TZ variable of the process, because a fixed offset is taken from the C library's clock.
 */
#include "packages/local_timezone/linux_provider.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <filesystem>

#include "packages/local_timezone/local_timezone.h"
#include "packages/local_timezone/local_timezone_exception.h"
#include "tests/support/scoped_environment.h"

namespace meridale {
namespace {

// A temporary root standing in for /etc and /usr/share/zoneinfo.
class LinuxProviderTest : public ::testing::Test {
 protected:
  LinuxProvider provider() const {
    LinuxProvider::Sources sources;
    // The lambda reads tz when it is called and captures the fixture, so the returned provider
    // must not outlive the test.
    sources.tzVariable = [this] { return tz; };
    sources.localtimePath = path("etc/localtime");
    sources.timezonePath = path("etc/timezone");
    sources.zoneinfoDir = path("usr/share/zoneinfo");
    return LinuxProvider(sources);
  }

  std::string path(const char* relative) const {
    return QDir(root.path()).filePath(QString::fromUtf8(relative)).toStdString();
  }

  // The target need not exist, but the link itself must not exist yet, or create_symlink throws.
  void linkLocaltime(const std::string& target) const {
    std::filesystem::create_symlink(target, path("etc/localtime"));
  }

  // Opening with WriteOnly truncates, so a second call replaces the earlier content. A failed
  // assertion here leaves only this helper, not the calling test.
  void writeFile(const char* relative, const QByteArray& bytes) const {
    QFile file(QString::fromStdString(path(relative)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Returns the reason of the expected exception. If a zone is resolved instead, the test is
  // marked as failed and an empty string comes back; an exception of another type passes through
  // to the test.
  std::string refusal() const {
    try {
      provider().resolve();
    } catch (const LocalTimezoneUnavailableException& e) {
      EXPECT_EQ(e.platform(), "linux");
      return e.reason();
    }
    ADD_FAILURE() << "the zone was not refused";
    return {};
  }

  // Creates only etc; the zoneinfo folder stays absent, so these tests do not depend on real zone
  // files under the root.
  void SetUp() override { ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("etc"))); }

  QTemporaryDir root;
  // Left empty, it stands for an unset TZ variable.
  std::optional<std::string> tz;
};

struct NamedCase {
  const char* reported;
  const char* name;
  const char* canonicalId;
};

// The name keeps the reported spelling while canonicalId follows the alias, as with Europe/Kiev
// and Europe/Kyiv. A leading colon is dropped even from raw, so ":US/Eastern" is expected as
// "US/Eastern".
TEST_F(LinuxProviderTest, NamesAreCanonicalised) {
  const NamedCase cases[] = {
      {"Europe/Kiev", "Europe/Kiev", "Europe/Kyiv"},
      {"GMT", "GMT", "Etc/GMT"},
      {"UTC", "UTC", "Etc/UTC"},
      {"Etc/GMT-3", "Etc/GMT-3", "Etc/GMT-3"},
      {"America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires",
       "America/Argentina/Buenos_Aires"},
      {":US/Eastern", "US/Eastern", "America/New_York"},
  };
  for (const auto& c : cases) {
    tz = c.reported;
    const auto zone = provider().resolve();
    const auto* named = dynamic_cast<const NamedLocalTimezone*>(zone.get());
    ASSERT_NE(named, nullptr) << c.reported;
    EXPECT_EQ(named->name(), c.name) << c.reported;
    EXPECT_EQ(named->raw(), c.name) << c.reported;
    EXPECT_EQ(named->canonicalId(), c.canonicalId) << c.reported;
  }
}

// The expected text has no raw part, which shows that raw also holds the relative name and not the
// absolute path given in TZ.
TEST_F(LinuxProviderTest, TzPathBelowZoneinfoIsMadeRelative) {
  tz = ":" + path("usr/share/zoneinfo") + "/Asia/Calcutta";
  const auto zone = provider().resolve();
  EXPECT_EQ(zone->toString(), "NamedLocalTimezone(Asia/Kolkata, name: Asia/Calcutta)");
}

TEST_F(LinuxProviderTest, FixedOffsetNameTakesTheSystemOffset) {
  tz = "GMT+0530";
  // Declared outside the block so that the result can still be examined after the scoped TZ value
  // has ended.
  ResolvedLocalTimezonePtr zone;
  {
    // The C library's clock runs three hours east of UTC while the name says five and a half.
    const test::ScopedEnvironment clock("TZ", "XYZ-3");
    // Has to resolve while the scoped TZ value is in force. POSIX offsets count westward, so
    // "XYZ-3" means three hours ahead of UTC.
    zone = provider().resolve();
  }
  tzset();  // the later tests read the machine's own zone again
  const auto* offset = dynamic_cast<const OffsetLocalTimezone*>(zone.get());
  ASSERT_NE(offset, nullptr);
  EXPECT_EQ(offset->raw(), "GMT+0530");
  EXPECT_EQ(offset->prefix(), "GMT");
  // From the clock, not from the digits of the name.
  EXPECT_EQ(offset->offset(), std::chrono::hours(3));
}

struct RefusedCase {
  std::string reported;
  std::string reason;
};

// "UTC+01:00" and "+0100" would fail the shape rule too, yet the offset reason is expected, so
// that check has to come first. The other names each break a rule of isPlausibleZoneName: a ".."
// piece, an empty piece, a leading "-", a leading digit, a comma and a non-ASCII byte. The invalid
// byte 0xFF appears in the reason as U+FFFD, encoded in three bytes.
TEST_F(LinuxProviderTest, UnusableNamesAreRefusedWithTheirReason) {
  const std::string offsetLike = ", which is not a zone name and not a fixed offset";
  const std::string badShape = ", which is not shaped like a zone name";
  const RefusedCase cases[] = {
      // Offset-like comes before the map, which does have a key GMT+0.
      {"GMT+0", "TZ gave \"GMT+0\"" + offsetLike},
      {"GMT+5", "TZ gave \"GMT+5\"" + offsetLike},
      {"UTC+01:00", "TZ gave \"UTC+01:00\"" + offsetLike},
      {"+0100", "TZ gave \"+0100\"" + offsetLike},
      {"America/../Paris", "TZ gave \"America/../Paris\"" + badShape},
      {"Europe//Paris", "TZ gave \"Europe//Paris\"" + badShape},
      {"Europe/-x", "TZ gave \"Europe/-x\"" + badShape},
      {"1Zone", "TZ gave \"1Zone\"" + badShape},
      {"EST5EDT,M3.2.0,M11.1.0", "TZ gave \"EST5EDT,M3.2.0,M11.1.0\"" + badShape},
      {"Europe/Par\xffis", "TZ gave \"Europe/Par\xef\xbf\xbdis\"" + badShape},
  };
  for (const auto& c : cases) {
    tz = c.reported;
    EXPECT_EQ(refusal(), c.reason) << c.reported;
  }
}

TEST_F(LinuxProviderTest, LinkComesBeforeTheTimezoneFile) {
  linkLocaltime("/usr/share/zoneinfo/Europe/Kiev");
  writeFile("etc/timezone", "Asia/Tokyo\n");
  EXPECT_EQ(provider().resolve()->raw(), "Europe/Kiev");

  // With all three sources present, TZ wins over both the link and the file.
  tz = "Europe/Paris";
  EXPECT_EQ(provider().resolve()->raw(), "Europe/Paris");
}

// Nothing exists at the target under the temporary root, so the name has to come from the text of
// the link.
TEST_F(LinuxProviderTest, RelativeLinkTargetIsRead) {
  linkLocaltime("../usr/share/zoneinfo/America/Sao_Paulo");
  EXPECT_EQ(provider().resolve()->raw(), "America/Sao_Paulo");
}

// Only the first line counts, and the spaces around the name are trimmed.
TEST_F(LinuxProviderTest, TimezoneFileIsReadWhenTheLinkGivesNoName) {
  writeFile("etc/localtime", "TZif");  // a copied zone file, not a link
  writeFile("etc/timezone", "  Asia/Tokyo \nEurope/Paris\n");
  EXPECT_EQ(provider().resolve()->raw(), "Asia/Tokyo");
}

// The target has no zoneinfo/ part, so its "Europe/Paris" ending must not be taken for a zone. The
// file also lacks a final newline, which has to be accepted.
TEST_F(LinuxProviderTest, LinkOutsideZoneinfoFallsThrough) {
  linkLocaltime("/opt/zones/Europe/Paris");
  writeFile("etc/timezone", "Europe/Rome");
  EXPECT_EQ(provider().resolve()->raw(), "Europe/Rome");
}

// The reason quotes the name as found after zoneinfo/, with posix/ still in front, and gives the
// link as its source.
TEST_F(LinuxProviderTest, BadNameFromTheLinkNamesTheLink) {
  linkLocaltime("/usr/share/zoneinfo/posix/../Europe/Paris");
  EXPECT_EQ(refusal(), "the link " + path("etc/localtime") +
                           " gave \"posix/../Europe/Paris\", which is not shaped like a zone name");
}

// TZ=":/etc/localtime" is a common setting that only names the file the C library reads; the
// zone name is still the one its link gives.
TEST_F(LinuxProviderTest, TzNamingTheLocaltimeFileReadsItsLink) {
  linkLocaltime("/usr/share/zoneinfo/Europe/Berlin");
  tz = ":" + path("etc/localtime");
  EXPECT_EQ(provider().resolve()->raw(), "Europe/Berlin");
}

// Debian ships posix/ and right/ copies of every zone; a link into them names the same zone.
TEST_F(LinuxProviderTest, PosixAndRightZoneFoldersGiveThePlainZoneName) {
  for (const char* folder : {"posix", "right"}) {
    // Clears the link of the previous pass, since create_symlink fails on an existing path; on the
    // first pass there is nothing to remove and that is no error.
    std::filesystem::remove(path("etc/localtime"));
    linkLocaltime(std::string("/usr/share/zoneinfo/") + folder + "/Europe/Berlin");
    const auto zone = provider().resolve();
    const auto* named = dynamic_cast<const NamedLocalTimezone*>(zone.get());
    ASSERT_NE(named, nullptr) << folder;
    EXPECT_EQ(named->canonicalId(), "Europe/Berlin") << folder;
  }
}

// A lone colon carries no name and is reported like an unset TZ. With neither link nor file
// present, the reason lists all three sources.
TEST_F(LinuxProviderTest, NoSourceIsUnavailable) {
  tz = ":";
  EXPECT_EQ(refusal(), "TZ is unset, " + path("etc/localtime") +
                           " is no link below zoneinfo/ and " + path("etc/timezone") +
                           " names no zone");
}

// The newline is not counted: 4095 letters plus a newline are accepted, 4096 letters are refused.
// The accepted name is no real zone, so a well-shaped unknown name is passed on as it stands.
TEST_F(LinuxProviderTest, TimezoneLineIsBoundedTo4095Bytes) {
  writeFile("etc/timezone", QByteArray(4095, 'A') + "\n");
  EXPECT_EQ(provider().resolve()->raw(), std::string(4095, 'A'));

  writeFile("etc/timezone", QByteArray(4096, 'A'));
  EXPECT_EQ(refusal(), "the first line of " + path("etc/timezone") + " is longer than 4095 bytes");
}

TEST_F(LinuxProviderTest, ExceptionTextNamesTypePlatformAndReason) {
  tz = "GMT+0";
  try {
    provider().resolve();
    FAIL();
  } catch (const LocalTimezoneUnavailableException& e) {
    EXPECT_STREQ(e.what(),
                 "LocalTimezoneUnavailableException: No IANA timezone could be resolved on linux: "
                 "TZ gave \"GMT+0\", which is not a zone name and not a fixed offset");
  }
}

class FixedProvider : public Provider {
 public:
  ResolvedLocalTimezonePtr resolve() const override {
    return std::make_shared<NamedLocalTimezone>("Asia/Tokyo", "Asia/Tokyo", "Asia/Tokyo");
  }
};

TEST(LocalTimezoneTest, AsksTheInjectedProvider) {
  LocalTimezone::setProvider(std::make_shared<FixedProvider>());
  EXPECT_EQ(LocalTimezone::getTimeZone()->raw(), "Asia/Tokyo");
  // The provider is shared by the whole process, so the fake has to be taken out again for later
  // tests.
  LocalTimezone::setProvider(nullptr);
}

}  // namespace
}  // namespace meridale

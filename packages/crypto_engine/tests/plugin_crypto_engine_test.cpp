/*
 * Checks the plugin loader from outside: one test looks for libcrypto among the process's mapped
 * libraries before and after the first use, the other reads the error from an empty plugin folder.
 */
#include "packages/crypto_engine/plugin_crypto_engine.h"

#include <gtest/gtest.h>
#include <link.h>

#include <QTemporaryDir>
#include <string>

namespace meridale {
namespace {

// Whether the process has libcrypto mapped: this binary links none, so only the plugin brings it.
bool libcryptoLoaded() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        // Searches within the name, which is usually a full path with a version suffix.
        if (std::string(info->dlpi_name).find("libcrypto.so") != std::string::npos)
          *static_cast<bool*>(data) = true;
        // Zero continues the walk; another value would end it.
        return 0;
      },
      &found);
  return found;
}

TEST(PluginCryptoEngineTest, LibcryptoLoadsAtTheFirstUseOnly) {
  // An assertion that ends the test, because with libcrypto already mapped the later checks would
  // prove nothing.
  ASSERT_FALSE(libcryptoLoaded());
  PluginCryptoEngine plugin(MERIDALE_PLUGIN_DIR);
  EXPECT_FALSE(libcryptoLoaded()) << "made, not used yet";
  const CryptoEngine& engine = plugin.engine();
  EXPECT_TRUE(libcryptoLoaded());
  // The published PBKDF2-HMAC-SHA256 vector, through the plugin.
  EXPECT_EQ(engine.pbkdf2Sha256("passwd", "salt", 1).toHex(),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
  EXPECT_EQ(&plugin.engine(), &engine) << "loaded once";
  EXPECT_FALSE(engine.defaultCertificateStores().isEmpty());
}

TEST(PluginCryptoEngineTest, AMissingPluginIsNamedInTheError) {
  QTemporaryDir empty;
  PluginCryptoEngine plugin(empty.path());
  try {
    plugin.engine();
    // Reached only if nothing was thrown; without it the test would then pass silently.
    FAIL() << "no plugin, no engine";
  } catch (const std::runtime_error& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find(PluginCryptoEngine::kPluginMissing), std::string::npos) << what;
    EXPECT_NE(what.find("libmeridale_crypto.so"), std::string::npos) << what;
  }
}

}  // namespace
}  // namespace meridale

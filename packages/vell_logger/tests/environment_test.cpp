/*
 * Checks how environment variables and the state of standard output lead to a log printer.
 * Detection is tested first, with an environment map and a substitute output in place of the real
 * process state, then the presets that turn the detected result into a printer with its decorators
 * and line length.
 */
#include <gtest/gtest.h>

#include "packages/vell_logger/aws_json_printer.h"
#include "packages/vell_logger/azure_json_printer.h"
#include "packages/vell_logger/environment_detector.h"
#include "packages/vell_logger/gcp_json_printer.h"
#include "packages/vell_logger/log_printer_presets.h"

namespace meridale {
namespace {

// Answers with fixed values; a single flag serves for both terminal and ANSI support.
class FakeOutput : public StandardOutputProbe {
 public:
  FakeOutput(bool terminal, std::optional<int> columns = std::nullopt)
      : m_terminal(terminal), m_columns(columns) {}
  bool isTerminal() const override { return m_terminal; }
  bool supportsAnsiEscapes() const override { return m_terminal; }
  std::optional<int> columns() const override { return m_columns; }

 private:
  bool m_terminal;
  std::optional<int> m_columns;
};

// The inherited `supportsAnsiEscapes` calls `isTerminal`, so it throws here too.
class FailingOutput : public StandardOutputProbe {
 public:
  bool isTerminal() const override { throw std::runtime_error("no stdout"); }
};

TEST(EnvironmentDetectorTest, FirstKindWithAPresentVariableWins) {
  const FakeOutput tty(true, 80);
  struct Case {
    EnvironmentMap env;
    std::string expected;
  };
  // Each of the first three rows sets variables of two kinds to pin the order: GCP before CI, AWS
  // before Azure, Azure before CI. Empty values show that presence counts, not content. TERM alone
  // selects no special kind and leaves the human one.
  const Case cases[] = {
      {{{"CI", ""}, {"K_SERVICE", "svc"}}, "GcpEnvironment"},
      {{{"ECS_CONTAINER_METADATA_URI", ""}, {"WEBSITE_SITE_NAME", "x"}}, "AwsEnvironment"},
      {{{"CONTAINER_APP_NAME", "x"}, {"TRAVIS", "true"}}, "AzureEnvironment"},
      {{{"CODEBUILD_BUILD_ID", ""}}, "CiEnvironment"},
      {{{"TERM", "xterm"}},
       "HumanEnvironment(TerminalCapabilities(ansi: true, tty: true, width: 80))"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toString(EnvironmentDetector::detect(c.env, tty)), c.expected);
}

TEST(EnvironmentDetectorTest, Capabilities) {
  struct Case {
    const char* name;
    EnvironmentMap env;
    bool terminal;
    TerminalCapabilities expected;
  };
  // Expected values read ansi, tty, width. A terminal without a non-empty TERM gets no ANSI, the
  // IDE console gets ANSI without being a terminal, and the width is filled in only for a
  // terminal.
  const Case cases[] = {
      {"terminal without TERM", {}, true, {false, true, 100}},
      {"terminal with empty TERM", {{"TERM", ""}}, true, {false, true, 100}},
      {"IDE console",
       {{"__CFBundleIdentifier", "com.JetBrains.intellij"}},
       false,
       {true, false, {}}},
      {"plain pipe", {{"TERM", "xterm"}}, false, {false, false, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The output offers 100 columns in every row, so a missing width in the result comes from the
    // detector, not from the probe.
    EXPECT_EQ(EnvironmentDetector::detectCapabilities(c.env, FakeOutput(c.terminal, 100)),
              c.expected);
  }
  // An exception from the probe must not escape; it ends as no capabilities at all.
  EXPECT_EQ(EnvironmentDetector::detectCapabilities({}, FailingOutput()),
            (TerminalCapabilities{false, false, {}}));
}

// Which decorators a preset chose, in order, as letters: T(imestamp) E(moji) B(ox) A(nsi) P(refix).
std::string decoratorsOf(const ComposablePrinter& printer) {
  // The letters follow the printer's decorator order, so comparing the text checks order as well
  // as presence.
  std::string out;
  for (const auto& d : printer.decorators()) {
    if (dynamic_cast<const TimestampDecorator*>(d.get())) out += 'T';
    if (dynamic_cast<const EmojiDecorator*>(d.get())) out += 'E';
    if (dynamic_cast<const BoxDecorator*>(d.get())) out += 'B';
    if (dynamic_cast<const AnsiColorDecorator*>(d.get())) out += 'A';
    if (dynamic_cast<const PrefixDecorator*>(d.get())) out += 'P';
  }
  return out;
}

TEST(LogPrinterPresetsTest, HumanPresetFitsTheTerminal) {
  struct Case {
    TerminalCapabilities capabilities;
    std::string decorators;
    int lineLength;
  };
  // Widths are held between 40 and 1024, so 30 becomes 40 and 2000 becomes 1024; an unknown width
  // gives 120. The box needs both ANSI and a terminal. Without ANSI the timestamp takes its place,
  // and the 80 columns are not used.
  const Case cases[] = {
      {{true, true, 30}, "EBAP", 40},  {{true, true, 2000}, "EBAP", 1024},
      {{true, true, {}}, "EBAP", 120}, {{true, false, {}}, "EAP", 120},
      {{false, true, 80}, "TEP", 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capabilities.toString());
    const auto printer = LogPrinterPresets::human(c.capabilities);
    EXPECT_EQ(decoratorsOf(*printer), c.decorators);
    EXPECT_EQ(printer->style().lineLength, c.lineLength);
  }
  EXPECT_EQ(decoratorsOf(*LogPrinterPresets::ci()), "TP");
}

TEST(LogPrinterPresetsTest, EnvironmentPicksThePrinter) {
  // The temporary printer lives until the end of the full expression, so the cast pointer is valid
  // while it is tested.
  EXPECT_TRUE(
      dynamic_cast<ComposablePrinter*>(LogPrinterPresets::forEnvironment(CiEnvironment{}).get()));
  EXPECT_TRUE(
      dynamic_cast<GcpJsonPrinter*>(LogPrinterPresets::forEnvironment(GcpEnvironment{}).get()));
  EXPECT_TRUE(
      dynamic_cast<AwsJsonPrinter*>(LogPrinterPresets::forEnvironment(AwsEnvironment{}).get()));
  EXPECT_TRUE(
      dynamic_cast<AzureJsonPrinter*>(LogPrinterPresets::forEnvironment(AzureEnvironment{}).get()));
}

}  // namespace
}  // namespace meridale

/*
 * Runs a table of sender settings through mailSenderAddress and checks that each gives either the
 * bare address or no value.
 */
#include <gtest/gtest.h>

#include "server/mail_sender.h"

namespace meridale {
namespace {

TEST(MailSenderTest, TakesThePlainAddressOrRefusesTheSetting) {
  struct Case {
    const char* setting;
    const char* address;  // none: refused
  };
  // A line break kept in a mail header would start another one, here Bcc, so that row must be
  // refused whole.
  const Case cases[] = {
      {"no-reply@example.com", "no-reply@example.com"},
      {"Meridale <no-reply@example.com>", "no-reply@example.com"},
      {"  \"Meridale, Inc.\" < no-reply@mail.example.com >  ", "no-reply@mail.example.com"},
      {"Meridale no-reply@example.com", nullptr},
      {"Meridale <no-reply@example.com", nullptr},
      {"<>", nullptr},
      {"no-reply", nullptr},
      {"no-reply@localhost", "no-reply@localhost"},
      {"a@b@example.com", nullptr},
      {"no-reply@example.com\r\nBcc: x@example.com", nullptr},
      {"", nullptr},
  };
  for (const Case& row : cases) {
    const auto address = mailSenderAddress(QString::fromUtf8(row.setting));
    // The refusal message dereferences address only when the check fails, which is just when it
    // holds a value.
    if (row.address)
      EXPECT_EQ(address, QString::fromUtf8(row.address)) << row.setting;
    else
      EXPECT_FALSE(address) << row.setting << " -> " << address->toStdString();
  }
}

}  // namespace
}  // namespace meridale

/*
 * Checks the input rules behind the sign-in fields with no auth and no shown window: which
 * addresses pass, what the typing filter takes out and how validators are chained. The filter and
 * the address check are separate steps, so a space that the filter leaves in must still fail the
 * check.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "app/ui/auth/auth_fields.h"
#include "app/ui/auth/validators.h"
#include "app/ui/formatted_input/deny_input_formatter.h"

namespace meridale {
namespace {

TEST(EmailAddressCheck, FollowsTheMailAddressForms) {
  const QString local64(64, 'a');
  // The parts add up to 2 + 63 + 1 + 63 + 1 + 63 + 1 + 56 + 4 = 254 characters. With one more in
  // front, the address is refused for its total length alone, as its labels stay within 63.
  const QString long254 = "a@" + QString(63, 'b') + "." + QString(63, 'c') + "." +
                          QString(63, 'd') + "." + QString(56, 'e') + ".org";
  ASSERT_EQ(long254.size(), 254);
  struct Case {
    QString address;
    bool valid;
  };
  const Case cases[] = {
      {"ann@example.org", true},
      {local64 + "@example.org", true},
      {local64 + "a@example.org", false},
      {long254, true},
      {"a" + long254, false},
      {"a@b", false},
      {"a@1.2", false},
      {"a@example.123", false},
      {"x@[IPv6:::1]", true},
      {"x@[192.168.0.1]", true},
      {"x@[IPv6:nonsense]", false},
      {"x@[300.1.1.1]", false},
      {"\"john doe\"@example.org", true},
      {"\"a\\\"b\"@example.org", true},
      {"\"unterminated@example.org", false},
      {"a..b@example.org", false},
      {".a@example.org", false},
      {"a.@example.org", false},
      {"a b@example.org", false},
      {"@example.org", false},
      {"a@-example.org", false},
      {"a@example-.org", false},
      {"a@ex_ample.org", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isValidEmailAddress(c.address), c.valid) << c.address.toStdString();
}

TEST(EmailInputFilter, DropsSpacesNextToWordCharactersOnly) {
  const DenyInputFormatter filter{
      QRegularExpression(QString::fromLatin1(EmailInput::kFilterPattern))};
  EXPECT_EQ(filter.filter("a b@c.d"), "ab@c.d");
  EXPECT_EQ(filter.filter(" ann@example.org "), "ann@example.org");
  EXPECT_EQ(filter.filter(". ."), ". .");
  EXPECT_EQ(filter.filter("a\tb"), "ab");
  EXPECT_FALSE(isValidEmailAddress(filter.filter("a. .b@c.d"))) << "the kept space fails the check";

  // The caret stays after the same character.
  const TextEditingValue typed = filter.formatEditUpdate({"ab", 1, 1}, {"a b", 2, 2});
  // The caret stood at 2, behind the typed space; one character before it was dropped, which
  // leaves it at 1.
  EXPECT_EQ(typed.text, "ab");
  EXPECT_EQ(typed.selectionStart, 1);
}

TEST(Validators, RunInOrderAndMatchTheConfirmationExactly) {
  QLineEdit password;
  // The order decides the message: an empty confirmation also differs from "secret1", yet reads
  // "required" because NotEmpty comes first. The password is read when the check runs, so one
  // function serves all the cases below.
  const ValidateFn confirm =
      Validator::validateAll({std::make_shared<NotEmpty>("required"),
                              std::make_shared<ConfirmPasswordValidator>("mismatch", &password)});
  struct Case {
    QString password;
    std::optional<QString> confirmation;
    std::optional<QString> message;
  };
  // Three spaces count as filled in and are not trimmed, so they fail against "secret1" but match
  // a password of three spaces.
  const Case cases[] = {
      {"secret1", std::nullopt, "required"}, {"secret1", "", "required"},
      {"secret1", "Secret1", "mismatch"},    {"secret1", "secret1 ", "mismatch"},
      {"secret1", "   ", "mismatch"},        {"   ", "   ", std::nullopt},
      {"secret1", "secret1", std::nullopt},
  };
  for (const Case& c : cases) {
    password.setText(c.password);
    EXPECT_EQ(confirm(c.confirmation), c.message)
        << c.password.toStdString() << " / " << c.confirmation.value_or("<none>").toStdString();
  }
  // With no validators in the list, nothing can object, so the value passes.
  EXPECT_EQ(CompositeValidator({}).validate("x"), std::nullopt);
}

}  // namespace
}  // namespace meridale

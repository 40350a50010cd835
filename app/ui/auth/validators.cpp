/*
 * Checks form input and yields either the message to show or nothing. isValidEmailAddress cuts the
 * text at its "@" and passes the two halves to small syntax checks, which work on views into the
 * caller's string instead of copies. The validator classes put a message on such checks, and
 * validateAll joins several of them into a single callable.
 */
#include "app/ui/auth/validators.h"

#include <QHostAddress>
#include <QLineEdit>
#include <QRegularExpression>

namespace meridale {

namespace {

constexpr int kMaxAddressLength = 254;
constexpr int kMaxLocalPartLength = 64;
constexpr int kMaxLabelLength = 63;

bool isAtext(QChar c) {
  // isLetterOrNumber accepts letters of other scripts too, so anything outside ASCII has to be
  // turned away first.
  if (c.unicode() > 0x7f) return false;
  return c.isLetterOrNumber() || QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(c);
}

bool isDotAtom(QStringView text) {
  if (text.isEmpty()) return false;
  // split keeps empty parts, so ".a", "a." and "a..b" each yield an empty atom and fail.
  for (const QStringView atom : text.split(u'.')) {
    if (atom.isEmpty()) return false;
    for (QChar c : atom)
      if (!isAtext(c)) return false;
  }
  return true;
}

bool isQuotedString(QStringView text) {
  if (text.size() < 2 || !text.startsWith(u'"') || !text.endsWith(u'"')) return false;
  const QStringView inner = text.mid(1, text.size() - 2);
  for (qsizetype i = 0; i < inner.size(); ++i) {
    const char16_t c = inner[i].unicode();
    if (c < 0x20 || c > 0x7e) return false;
    if (c == u'"') return false;
    // A backslash consumes the character after it, which lets an escaped quote through. A
    // backslash at the very end fails, because it would escape the closing quote.
    if (c == u'\\' && ++i >= inner.size()) return false;
  }
  return true;
}

bool isIpv4(QStringView text) {
  static const QRegularExpression kQuad(QStringLiteral(
      "^((25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)\\.){3}(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)$"));
  return kQuad.match(text.toString()).hasMatch();
}

bool isAddressLiteral(QStringView literal) {
  constexpr QStringView kIpv6Tag = u"IPv6:";
  if (literal.startsWith(kIpv6Tag, Qt::CaseInsensitive)) {
    QHostAddress address;
    return address.setAddress(literal.mid(kIpv6Tag.size()).toString()) &&
           address.protocol() == QAbstractSocket::IPv6Protocol;
  }
  return isIpv4(literal);
}

bool isLabel(QStringView label) {
  if (label.isEmpty() || label.size() > kMaxLabelLength) return false;
  if (label.startsWith(u'-') || label.endsWith(u'-')) return false;
  for (QChar c : label)
    if (c.unicode() > 0x7f || !(c.isLetterOrNumber() || c == u'-')) return false;
  return true;
}

bool isDomain(QStringView domain) {
  if (domain.startsWith(u'[') && domain.endsWith(u']'))
    return isAddressLiteral(domain.mid(1, domain.size() - 2));
  const auto labels = domain.split(u'.');
  if (labels.size() < 2) return false;
  for (const QStringView label : labels)
    if (!isLabel(label)) return false;
  const QStringView last = labels.back();
  // One non-digit in the last label is enough: "example.c0m" passes, "example.123" fails.
  return std::any_of(last.begin(), last.end(), [](QChar c) { return !c.isDigit(); });
}

}  // namespace

ValidateFn Validator::validateAll(std::vector<std::shared_ptr<const Validator>> validators) {
  // The lambda shares ownership of the composite, so the validators live as long as any copy of
  // the returned function. An empty list passes every value.
  auto all = std::make_shared<CompositeValidator>(std::move(validators));
  return [all](const std::optional<QString>& value) { return all->validate(value); };
}

std::optional<QString> Validator::validateChildren(const std::optional<QString>& value) const {
  for (const auto& child : m_children)
    if (auto message = child->validate(value)) return message;
  return std::nullopt;
}

std::optional<QString> NotEmpty::validate(const std::optional<QString>& value) const {
  if (!value || value->isEmpty()) return message();
  return std::nullopt;
}

std::optional<QString> EmailAddressValidator::validate(const std::optional<QString>& value) const {
  if (!value || !isValidEmailAddress(*value)) return message();
  return std::nullopt;
}

std::optional<QString> ConfirmPasswordValidator::validate(
    const std::optional<QString>& value) const {
  // The field is read at each check, so later edits to the password count. An absent value is
  // compared as empty text.
  const QString password = m_password ? m_password->text() : QString();
  if (value.value_or(QString()) != password) return message();
  return std::nullopt;
}

bool isValidEmailAddress(const QString& address) {
  if (address.isEmpty() || address.toUtf8().size() > kMaxAddressLength) return false;
  // The last "@" is the separator because a quoted local part may contain one: "a@b"@example.com
  // splits into "a@b" and example.com. The test below covers both a missing "@" (-1) and an empty
  // local part (0).
  const qsizetype at = address.lastIndexOf(u'@');
  if (at <= 0) return false;
  const QStringView local = QStringView(address).left(at);
  const QStringView domain = QStringView(address).mid(at + 1);
  if (local.size() > kMaxLocalPartLength) return false;
  if (!isDotAtom(local) && !isQuotedString(local)) return false;
  return isDomain(domain);
}

}  // namespace meridale

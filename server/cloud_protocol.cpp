/*
 * Turns request bytes into a checked JSON map, and error codes into a JSON body and an HTTP
 * status. decodeMessage comes first, then textOf and integerOf read members of the map it
 * returned. Each refusal is thrown as a ProtocolError, so a caller that catches DocumentStoreError
 * gets its code and message. No state is kept between calls.
 */
#include "server/cloud_protocol.h"

#include "packages/tamsel/bounded_json.h"

namespace meridale::cloud_protocol {

using nlohmann::ordered_json;

namespace {

ProtocolError invalid(const std::string& message) {
  return ProtocolError(DocumentStoreError::kInvalidArgument, message);
}

}  // namespace

ordered_json decodeMessage(const QByteArray& bytes) {
  // Checked before parsing, so an oversized body costs no parse; exactly 1,114,112 bytes still
  // passes.
  if (bytes.size() > kMaxMessageBytes) throw invalid("The request is larger than allowed.");
  ordered_json json;
  try {
    json = parseBoundedJson(std::string_view(bytes.constData(), bytes.size()), kMaxMessageDepth);
  } catch (const JsonTooDeepError&) {
    throw invalid("The request nests deeper than allowed.");
  } catch (const std::exception&) {
    throw invalid("The request is not valid JSON.");
  }
  if (!json.is_object()) throw invalid("The request must be a map.");
  return json;
}

std::string textOf(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  // A null member is refused like a missing one, while an empty string passes.
  if (found == json.end() || !found->is_string())
    throw invalid(std::string("The request needs a text \"") + key + "\".");
  return found->get<std::string>();
}

long long integerOf(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  // The test is on the parsed type, not the value: 3 passes, but 3.0 is a float and "3" a string,
  // so both are refused.
  if (found == json.end() || !found->is_number_integer())
    throw invalid(std::string("The request needs a whole number \"") + key + "\".");
  return found->get<long long>();
}

ordered_json errorBody(const std::string& code, const std::string& message) {
  return {{"error", {{"code", code}, {"message", message}}}};
}

int httpStatusFor(const std::string& code) {
  if (code == DocumentStoreError::kInvalidArgument || code == "invalid-email" ||
      code == "weak-password" || code == "invalid-action-code" || code == "expired-action-code" ||
      code == "email-already-in-use" || code == "provider-already-linked" ||
      code == "no-such-provider" || code == "missing-email" || code == "unverified-email" ||
      code == "account-exists-with-different-credential" || code == "credential-already-in-use")
    return 400;
  // CloudServer::answerOn records a by-source answer with status 401 as a failed sign-in, which
  // makes that source's later requests wait behind others.
  if (code == "unauthenticated" || code == "INVALID_LOGIN_CREDENTIALS" ||
      code == "invalid-credential" || code == "wrong-password" || code == "user-mismatch" ||
      code == "user-not-found")
    return 401;
  if (code == DocumentStoreError::kPermissionDenied || code == "requires-recent-login") return 403;
  if (code == DocumentStoreError::kNotFound) return 404;
  if (code == "too-many-requests" || code == "sign-in-locked" || code == "mail-limit-reached" ||
      code == DocumentStoreError::kResourceExhausted)
    return 429;
  if (code == DocumentStoreError::kUnavailable) return 503;
  // Codes match exactly, case included; one not listed above ends here.
  return 500;
}

}  // namespace meridale::cloud_protocol

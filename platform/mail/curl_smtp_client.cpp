/*
 * Sends one message over SMTP with a libcurl handle made for that call and freed on every way out.
 * libcurl pulls the payload through readUpload, which walks an Upload that refers to the caller's
 * string, so the transfer must outlive the call. A failed transfer is sorted by the server's last
 * reply code into a lasting or a passing error.
 */
#include "platform/mail/curl_smtp_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace meridale {

namespace {

struct Upload {
  const std::string& data;
  std::size_t offset = 0;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const std::size_t left = upload->data.size() - upload->offset;
  // libcurl's buffer may be smaller than what is left, so the message can go in several pieces;
  // once nothing is left, the 0 returned ends the upload.
  const std::size_t n = std::min(left, size * count);
  std::memcpy(buffer, upload->data.data() + upload->offset, n);
  upload->offset += n;
  return n;
}

}  // namespace

void CurlSmtpClient::send(const SmtpTransfer& transfer) {
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
  if (!curl) throw MailError("The SMTP client could not start.");
  Upload upload{transfer.payload};
  curl_slist* recipients = curl_slist_append(nullptr, transfer.recipient.c_str());
  // libcurl keeps only the pointer to this list, so it must live until the transfer is done.
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> held(recipients,
                                                                         curl_slist_free_all);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, transfer.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // With CURLUSESSL_TRY the mail still goes, unencrypted, when the server offers no TLS.
  curl_easy_setopt(c, CURLOPT_USE_SSL, transfer.requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY);
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, transfer.envelopeFrom.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  // Keeps libcurl from using signals for its time-outs, which is needed when sending from worker
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(transfer.timeout.count()));
  if (!transfer.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, transfer.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, transfer.password.c_str());
  }
  const CURLcode result = curl_easy_perform(c);
  if (result == CURLE_OK) return;
  // The last reply the server gave: 5xx is its lasting word on this mail.
  long reply = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
  const std::string reason = std::string("The mail server did not take the message: ") +
                             curl_easy_strerror(result) +
                             (reply > 0 ? " (reply " + std::to_string(reply) + ")" : "");
  // A reply of 550 ends here; 451, or 0 when no reply came, falls through to MailError.
  if (reply >= 500 && reply < 600) throw MailRefusedForGood(reason);
  throw MailError(reason);
}

}  // namespace meridale

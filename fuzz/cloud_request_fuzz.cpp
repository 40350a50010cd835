// The cloud server's request decoder: any bytes a client sends, as an HTTP body or a WebSocket
// message, must end in a decoded request or a clear refusal, never a crash or a hang.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "platform/cloud_rules/document_write.h"
#include "server/cloud_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace meridale;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    const auto message = cloud_protocol::decodeMessage(bytes);
    if (const auto query = message.find("query"); query != message.end())
      (void)DocumentQuery::fromJson(*query).toJson();
    if (const auto write = message.find("write"); write != message.end()) {
      const auto decoded = DocumentWrite::fromJson(*write);
      (void)judgeWrite(std::string("fuzz-user"), decoded, std::nullopt);
      (void)judgeWrite(std::string("fuzz-user"), decoded, message.value("stored", nullptr));
    }
  } catch (const DocumentStoreError&) {
  }
  return 0;
}

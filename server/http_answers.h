#pragma once

#include <QByteArray>
#include <QHttpServerResponse>
#include <nlohmann/json.hpp>
#include <string>

#include "server/cloud_protocol.h"

namespace meridale {

inline QHttpServerResponse jsonResponse(const nlohmann::ordered_json& body, int status = 200) {
  return QHttpServerResponse("application/json", QByteArray::fromStdString(body.dump()),
                             static_cast<QHttpServerResponse::StatusCode>(status));
}

inline QHttpServerResponse errorResponse(const std::string& code, const std::string& message) {
  return jsonResponse(cloud_protocol::errorBody(code, message),
                      cloud_protocol::httpStatusFor(code));
}

}  // namespace meridale

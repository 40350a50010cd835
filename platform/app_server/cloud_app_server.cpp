/*
 * Builds the app endpoint's address as text, leaving the joining to cloudEndpoint.
 */
#include "platform/app_server/cloud_app_server.h"

#include "packages/core/cloud_request.h"

namespace meridale {

QString cloudAppServerAddress(const QUrl& cloud) {
  return cloudEndpoint(cloud, "/v1/app").toString();
}

}  // namespace meridale

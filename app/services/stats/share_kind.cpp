/*
 * Turns share types, methods and tag lists into the fixed strings that describe a share.
 */
#include "app/services/stats/share_kind.h"

namespace meridale {

const char* shareContentTypeName(ShareContentType type) {
  switch (type) {
    case ShareContentType::entityText:
      return "entity_text";
    case ShareContentType::entityCardImage:
      return "entity_card_image";
    case ShareContentType::bulkTagEntityText:
      return "bulk_tag_entity_text";
    case ShareContentType::bulkTagCardImage:
      return "bulk_tag_card_image";
  }
  // Reached only by a value outside the four enumerators; each of those returns in the switch.
  return "entity_text";
}

const char* shareMethodName(ShareMethod method) {
  return method == ShareMethod::copy ? "copy" : "share";
}

std::string shareItemIdOfTags(const std::vector<std::string>& tagNames) {
  std::string joined;
  for (const std::string& name : tagNames) {
    // The comma goes before every name but the first: "work" and "home" give "work,home", and no
    // tags give an empty string.
    if (!joined.empty()) joined += ',';
    joined += name;
  }
  return joined;
}

}  // namespace meridale

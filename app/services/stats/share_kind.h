#pragma once

#include <string>
#include <vector>

namespace meridale {

/// What was shared: an entity's text or card image, or a tag group's.
enum class ShareContentType { entityText, entityCardImage, bulkTagEntityText, bulkTagCardImage };
/// How it left: to the clipboard ("copy") or through the share sheet ("share").
enum class ShareMethod { copy, share };

/// "entity_text", "entity_card_image", "bulk_tag_entity_text" or "bulk_tag_card_image".
const char* shareContentTypeName(ShareContentType type);
/// "copy" or "share".
const char* shareMethodName(ShareMethod method);
/// The item identifier of a tag group: its tag names joined with ",".
std::string shareItemIdOfTags(const std::vector<std::string>& tagNames);

}  // namespace meridale

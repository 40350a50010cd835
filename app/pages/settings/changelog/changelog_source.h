#pragma once

#include <QCoro/QCoroTask>
#include <QDebug>
#include <QString>
#include <string>

#include "packages/core/changelog.h"
#include "platform/document_store/document_query.h"

namespace meridale {

class DocumentStore;

/// The cloud collection of the release notes, one document per version.
inline constexpr const char* kChangelogsCollection = "changelogs";
/// The failure of a read whose version has no document.
inline constexpr const char* kChangelogNotFound = "Changelog not found";

/// Every changelog, newest first.
DocumentQuery changelogsQuery();

/// The changelog stored under `version`; fails with a std::runtime_error of "Changelog not
/// found" when there is none, and with the store's error when the read fails.
QCoro::Task<Changelog> fetchChangelog(DocumentStore& documents, std::string version);

/// "Changelog(v…, date)", for the operation states' diagnostics.
QDebug operator<<(QDebug debug, const Changelog& changelog);

}  // namespace meridale

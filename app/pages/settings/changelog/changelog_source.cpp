/*
 * Builds the query for the list and reads single changelogs from the document store, turning a
 * missing document into an exception and a found one into a Changelog.
 */
#include "app/pages/settings/changelog/changelog_source.h"

#include <stdexcept>

#include "platform/document_store/document_store.h"

namespace meridale {

DocumentQuery changelogsQuery() {
  return DocumentQuery(kChangelogsCollection).orderedBy("date", true);
}

QCoro::Task<Changelog> fetchChangelog(DocumentStore& documents, std::string version) {
  QCoro::Task<DocumentSnapshot> reading = documents.get(kChangelogsCollection, std::move(version));
  const DocumentSnapshot snapshot = co_await std::move(reading);
  if (!snapshot.exists) throw std::runtime_error(kChangelogNotFound);
  co_return Changelog::fromJson(snapshot.data);
}

QDebug operator<<(QDebug debug, const Changelog& changelog) {
  // Restores the caller's stream settings on return, since nospace() below changes them.
  QDebugStateSaver saver(debug);
  debug.nospace() << "Changelog(v" << changelog.version.c_str() << ", "
                  << changelog.date.toString(Qt::ISODate) << ")";
  return debug;
}

}  // namespace meridale

#pragma once

#include <QString>

namespace meridale {

// The user's local data is theirs alone: its folders 0700, its files 0600, whatever the umask.

/// Creates the folder `path` (and missing parents) and makes it, not its parents, owner-only;
/// false when it is missing or stays open to others.
bool makeOwnerOnlyFolder(const QString& path);
/// Makes the file at `path` owner-only when it exists; false when it stays open to others.
bool makeOwnerOnlyFile(const QString& path);
/// Makes the open file `fd` owner-only; false when it cannot.
bool makeOwnerOnly(int fd);

}  // namespace meridale

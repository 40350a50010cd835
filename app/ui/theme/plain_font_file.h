#pragma once

#include <QString>
#include <QStringList>

namespace meridale {

/// Of the files that hold one font, the plain one (TrueType, OpenType) when web copies (WOFF,
/// WOFF2) are listed beside it; empty when there are none of either. FreeType unpacks a
/// compressed copy each time it opens it, about 20 ms for the icon font on a loaded machine;
/// the plain file is only mapped.
QString plainFileBesideWebCopies(const QStringList& files);

/// Debian installs some fonts three times (TrueType, WOFF, WOFF2), and Qt's font list keeps the
/// copy that fontconfig lists last. Registers `family`'s plain file again, which Qt then opens
/// for the family, when fontconfig lists web copies of it. Called once, before the family's
/// first use.
void preferPlainFontFile(const QString& family);

}  // namespace meridale
